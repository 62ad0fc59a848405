/*
 * Holds the camera library and calls its VEKCAM_ exports through Call. Call uses Entry to look
 * each export up on its first call and caches the pointer beside a bound flag. A missing export
 * makes a void call do nothing and any other call answer a zero value. Free is also run by the
 * destructor.
 */
#include "shell/CVekCameraLibrary.h"

#include "shell/ShellLibraries.h"

#include <type_traits>

std::unique_ptr<CVekCameraLibrary> CVekCameraLibrary::Load(std::string_view dllName)
{
    auto library = LoadShellLibrary(dllName);
    if (!library.Ok())
        return nullptr;
    return std::unique_ptr<CVekCameraLibrary>(new CVekCameraLibrary(std::move(library.Value())));
}

CVekCameraLibrary::CVekCameraLibrary(Platform::Library library)
    : m_library(std::move(library))
{
}

CVekCameraLibrary::~CVekCameraLibrary()
{
    Free();
}

template <typename F>
F CVekCameraLibrary::Entry(F& cached, bool& bound, const char* name)
{
    // The flag, not the pointer, marks the lookup as done, so a missing export is searched for
    // only once.
    if (!bound && m_library.IsLoaded()) {
        cached = reinterpret_cast<F>(FindShellFunction(m_library, name));
        bound = true;
    }
    return cached;
}

template <typename R, typename... P, typename... A>
R CVekCameraLibrary::Call(R (*&cached)(P...), bool& bound, const char* name, A... arguments)
{
    auto entry = Entry(cached, bound, name);
    // A void export has no value to pass on, so it is only called when present; R{} would not
    // compile for void.
    if constexpr (std::is_void_v<R>) {
        if (entry != nullptr)
            entry(arguments...);
    } else {
        return entry != nullptr ? entry(arguments...) : R{};
    }
}

// For example, VEKCAM_CALL(SetFlashState, state) becomes Call(m_SetFlashState,
// m_SetFlashStateBound, "VEKCAM_SetFlashState", state); __VA_OPT__ drops the comma when there are
// no arguments.
#define VEKCAM_CALL(name, ...) Call(m_##name, m_##name##Bound, "VEKCAM_" #name __VA_OPT__(, ) __VA_ARGS__)

int CVekCameraLibrary::Initialize(int resolution, uintptr_t window, uint32_t message, const CameraRect& preview)
{
    // The rectangle goes to the library by address, valid only during this call.
    return VEKCAM_CALL(Initialize, resolution, window, message, &preview);
}
int CVekCameraLibrary::IsRunning() { return VEKCAM_CALL(IsRunning); }
void CVekCameraLibrary::StartCapture() { VEKCAM_CALL(StartCapture); }
void CVekCameraLibrary::StopCapture() { VEKCAM_CALL(StopCapture); }
void CVekCameraLibrary::SnapPicture(const wchar_t* file) { VEKCAM_CALL(SnapPicture, file); }
int CVekCameraLibrary::OnDirectShowEvent() { return VEKCAM_CALL(OnDirectShowEvent); }
void CVekCameraLibrary::SetFlashState(int state) { VEKCAM_CALL(SetFlashState, state); }
int CVekCameraLibrary::GetFlashState() { return VEKCAM_CALL(GetFlashState); }
void CVekCameraLibrary::SetAutoFocus(int on) { VEKCAM_CALL(SetAutoFocus, on); }
void CVekCameraLibrary::SetBrightness(int value) { VEKCAM_CALL(SetBrightness, value); }

#undef VEKCAM_CALL

void CVekCameraLibrary::Free()
{
    if (!m_library.IsLoaded())
        return;
    // Looked up afresh: the library's threads end before its code is unloaded.
    if (auto uninitialize = reinterpret_cast<void (*)()>(FindShellFunction(m_library, "VEKCAM_UnInitialize")))
        uninitialize();
    m_library.Unload();
#define VEKCAM_FORGET_ENTRY(name, result, params) \
    m_##name = nullptr;                           \
    m_##name##Bound = true;
    // Each cached entry is cleared and marked bound, so Entry never looks into the unloaded
    // library and every later call does nothing.
    VEKCAM_EXPORTS(VEKCAM_FORGET_ENTRY)
#undef VEKCAM_FORGET_ENTRY
}

/*
 * Implements the camera object on top of CVekCamera through the Camera* functions; the constructor
 * installs a path resolver for the script's aliases. OnNotify filters Enter, snaps a picture when
 * none exists and accepts according to the mode. Accepting uninitializes the camera, saves to the
 * target, then begins the input and ends it with the resume. BeginInput and OnEndInput also
 * uninitialize the camera, so the library is freed on whichever path ends the input. The
 * destructor destroys the camera.
 */
#include "display/TVekScrObjDxCamera.h"

#include "interpreter/TVekInterpreter.h"
#include "platform/Clock.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

namespace {

// Compared with the low 16 bits of a character notification's data.
constexpr wchar_t kCameraEnter = 13;

// Names with the running script's path aliases ("<RAM>\...") as full
// terminal paths; unchanged without a script.
std::wstring ResolveWithScriptAliases(std::wstring_view name)
{
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    // Without a running interpreter the name is returned unchanged.
    return interpreter != nullptr ? interpreter->GetPathAliases().GetFullPath(name, false) : std::wstring(name);
}

} // namespace

TVekScrObjDxCamera::TVekScrObjDxCamera(TVekScreen& owner, int32_t x, int32_t y, std::wstring target,
    CVekCamera::Mode mode)
    : TVekScrBlockObject(owner, x, y, kKindCamera)
    , m_target(std::move(target))
    , m_mode(mode)
{
    m_focusable = true;
    CameraObjectInit(m_camera, this);
    // The camera library resolves its path names through this function.
    m_camera.ResolvePath = ResolveWithScriptAliases;
}

TVekScrObjDxCamera::~TVekScrObjDxCamera()
{
    CameraDestroy(m_camera);
}

int32_t TVekScrObjDxCamera::Start(int32_t resolution, std::wstring_view extension, int32_t flash, bool autoFocus,
    bool iconColumn, bool enabled, const Gfx::Rect& rect, Ui::WindowHandle parent)
{
    // The mode given at construction is passed on.
    return CameraCreate(m_camera, resolution, extension, flash, autoFocus, m_mode, iconColumn, enabled, rect, parent);
}

Platform::WindowHandle TVekScrObjDxCamera::GetInputWindow() const
{
    return m_camera.GetHandle();
}

void TVekScrObjDxCamera::SetFocus()
{
    // Until Start has made the window, the handle is None and nothing is focused.
    if (m_camera.GetHandle() != Ui::WindowHandle::None)
        (void)Ui::SetFocus(m_camera.GetHandle());
}

void TVekScrObjDxCamera::Show(bool shown)
{
    if (m_camera.GetHandle() == Ui::WindowHandle::None)
        return;
    (void)Ui::ShowWindow(m_camera.GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
    // m_focusOnShow starts true, so the first show focuses the camera even when it is not waiting.
    // Once cleared, later shows focus it only while it waits.
    if (shown && (TakesFocusWhenShown() || m_focusOnShow)) {
        m_focusOnShow = false;
        SetFocus();
    }
}

void TVekScrObjDxCamera::SnapPicture()
{
    CameraSnapPicture(m_camera);
    // The tick is noted after the snap, for the Enter filter in OnNotify.
    m_keyTime = Platform::GetTickCount();
}

int32_t TVekScrObjDxCamera::OnNotify(uint32_t code, uintptr_t data)
{
    const bool enter = code == CVekCamera::kNotifyCharacter && static_cast<wchar_t>(data & 0xFFFF) == kCameraEnter;
    if (enter) {
        // The trigger's own press may come back as an Enter: ignored.
        if (m_keyTime && Platform::GetTickCount() - *m_keyTime < kEnterKeyDelayMs) {
            m_keyTime.reset();
            return 1;
        }
        // The snap returns before the accepting code, so in preview mode the first Enter only
        // takes a picture. This happens even when the object is not blocking or its input has
        // begun.
        if (!m_camera.HasPicture(0)) {
            CameraSnapPicture(m_camera);
            return 1;
        }
    }
    // After the input has begun, or when not blocking, only the Enter handling above applies.
    if (!IsBlocking() || IsInputBegun())
        return 1;
    const bool choosing = m_mode == CVekCamera::Mode::Preview || m_mode == CVekCamera::Mode::Bracketing;
    // In preview and bracketing an Enter accepts; in the other modes the picture-taken
    // notification does.
    if (choosing ? enter : code == CVekCamera::kNotifyPictureTaken)
        Accept();
    return 1;
}

void TVekScrObjDxCamera::Accept()
{
    CameraUninitialize(m_camera);
    (void)CameraSavePicture(m_camera, m_target);
    // BeginInput lets go of the active input before EndInput(true) hands "BSK|+1" to the
    // interpreter.
    BeginInput();
    EndInput(true);
}

void TVekScrObjDxCamera::BeginInput()
{
    // A hot key or the time-out ends the camera's input as well.
    if (IsBlocking() && !IsInputBegun())
        CameraUninitialize(m_camera);
    TVekScrBlockObject::BeginInput();
}

void TVekScrObjDxCamera::OnEndInput()
{
    // Runs on every EndInput, with or without the resume.
    CameraUninitialize(m_camera);
}

void TVekScrObjDxCamera::DescribeState(Ui::DumpWriter& writer) const
{
    TVekScrBlockObject::DescribeState(writer);
    // An empty target is dumped as "none".
    if (m_target.empty())
        writer.Field("target", "none");
    else
        writer.TextField("target", m_target);
}

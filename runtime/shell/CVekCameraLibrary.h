// The camera library record: the camera library "VekDSCamera.dll" loaded for
// one camera window, and its VEKCAM_ exports (platform/terminal/CameraApi.h),
// each bound by name when it is first called and kept.
//
// A missing export makes its call do nothing and answer 0 (so a library
// without VEKCAM_Initialize counts as initialised, as it always has).
// Freeing the record calls VEKCAM_UnInitialize when the library has it, then
// unloads the library: the library's threads have ended before its code goes.
//
// Owned by the camera object (screen/CVekCamera.h); made, called and freed on
// the user-interface thread.
#pragma once

#include "platform/Library.h"
#include "platform/terminal/CameraApi.h"

#include <cstdint>
#include <memory>
#include <string_view>

class CVekCameraLibrary {
public:
    static constexpr char kFileName[] = "VekDSCamera.dll";

    // The record of the library of that name; null when it cannot be loaded.
    [[nodiscard]] static std::unique_ptr<CVekCameraLibrary> Load(std::string_view dllName = kFileName);
    // Frees the library (Free).
    ~CVekCameraLibrary();
    CVekCameraLibrary(const CVekCameraLibrary&) = delete;
    CVekCameraLibrary& operator=(const CVekCameraLibrary&) = delete;

    int Initialize(int resolution, uintptr_t window, uint32_t message, const CameraRect& preview);
    int IsRunning();
    void StartCapture();
    void StopCapture();
    void SnapPicture(const wchar_t* file);
    int OnDirectShowEvent();
    void SetFlashState(int state);
    int GetFlashState();
    void SetAutoFocus(int on);
    void SetBrightness(int value);

    // VEKCAM_UnInitialize when exported, then the library unloaded; every
    // call after it does nothing. Again: nothing.
    void Free();
    [[nodiscard]] bool IsLoaded() const { return m_library.IsLoaded(); }

private:
    explicit CVekCameraLibrary(Platform::Library library);

    // The export, bound on first use (null when missing or freed).
    template <typename F>
    F Entry(F& cached, bool& bound, const char* name);
    // Calls the export with the arguments: its result, or a zero result
    // (nothing) when it is missing.
    template <typename R, typename... P, typename... A>
    R Call(R (*&cached)(P...), bool& bound, const char* name, A... arguments);

    Platform::Library m_library;
#define VEKCAM_CACHED_ENTRY(name, result, params) \
    result(*m_##name) params = nullptr;           \
    bool m_##name##Bound = false;
    VEKCAM_EXPORTS(VEKCAM_CACHED_ENTRY)
#undef VEKCAM_CACHED_ENTRY
};

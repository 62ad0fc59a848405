// The camera library's exports as the runtime binds them (VEKCAM_ names, the
// library "VekDSCamera.dll"): one table that the runtime's camera window
// (runtime/shell/CVekCameraLibrary.h) and the simulated terminal's stand-in
// camera (standins/VekDSCamera.cpp) share.
//
// The library previews into the window it is given and writes a snapped
// picture to the file the runtime names. It tells of its capture events by
// posting the message it was given at its initialisation to that window; the
// runtime then asks VEKCAM_OnDirectShowEvent, which answers
// kCameraPictureWritten once the snapped picture is in its file.
//
// VEKCAM_EXPORTS lists every export: X(name, result, parameters).
#pragma once

#include <cstdint>

// The preview rectangle inside the camera window (right and bottom exclusive).
struct CameraRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

inline constexpr int kCameraPictureWritten = 0x101; // VEKCAM_OnDirectShowEvent: the snapped picture is written

// Flash states (VEKCAM_SetFlashState, VEKCAM_GetFlashState).
inline constexpr int kCameraFlashOff = 0;
inline constexpr int kCameraFlashOn = 1;
inline constexpr int kCameraFlashAutomatic = 2;

// clang-format off
#define VEKCAM_EXPORTS(X)                                                                                     \
    /* 0 or more: the preview runs in the window (resolution, window, message, preview rectangle) */          \
    X(Initialize, int, (int resolution, uintptr_t window, uint32_t message, const CameraRect* preview))       \
    X(UnInitialize, void, ())                                                                                 \
    X(IsRunning, int, ())                                                                                     \
    X(StartCapture, void, ())                                                                                 \
    X(StopCapture, void, ())                                                                                  \
    /* the full terminal path of the picture file to write; done once kCameraPictureWritten is reported */   \
    X(SnapPicture, void, (const wchar_t* file))                                                               \
    X(OnDirectShowEvent, int, ())                                                                             \
    X(SetFlashState, void, (int state))                                                                       \
    X(GetFlashState, int, ())                                                                                 \
    X(SetAutoFocus, void, (int on))                                                                           \
    X(SetBrightness, void, (int value))
// clang-format on

// VekDSCamera: the camera library of the simulated terminal ("VekDSCamera.dll",
// loaded by the runtime's camera window; the VEKCAM_ exports of
// platform/terminal/CameraApi.h).
//
// It previews nothing: "the preview runs" is a state between StartCapture
// and StopCapture. A snap takes the next picture a tester gave the camera
// (the root's folder "\Camera", `veksim camera FILE`,
// platform/terminal/CameraControl.h) and writes it to the file the runtime
// named: the picture's own bytes when the file's extension is of its format
// (".jpg"/".jpeg" a JPEG, ".png" a PNG), else the picture converted to that
// format. A snap given before any picture waits for the next one; a watcher
// thread of the library takes it. Once the file is written the watcher posts
// the message given at the initialisation to the window, and
// VEKCAM_OnDirectShowEvent answers kCameraPictureWritten (0x101) once for
// each picture written, 0 otherwise.
//
// Flash, auto-focus and brightness are kept; the state, with the brightness
// of the last snaps, is published for `veksim camera`.
#include "StandIn.h"

#include "platform/ReplaceFile.h"
#include "platform/Text.h"
#include "platform/terminal/CameraApi.h"
#include "platform/terminal/CameraControl.h"
#include "platform/ui/gfx/ImageDecoders.h"
#include "platform/ui/gfx/ImageEncoders.h"
#include "platform/ui/gfx/PngCodec.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

namespace {

using Platform::CameraControl;
using Platform::SimulatorControl;

constexpr size_t kSnapsRemembered = 16; // brightness values of the last snaps in the state
constexpr int kJpegQuality = 90;        // of a picture converted to JPEG

// The format a file name's extension asks for; none for any other (the
// picture is then written as it came).
std::optional<CameraControl::Format> FormatOfName(const std::wstring& file)
{
    std::wstring lower = file;
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    auto endsWith = [&](std::wstring_view ending) {
        return lower.size() >= ending.size() && lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0;
    };
    if (endsWith(L".jpg") || endsWith(L".jpeg"))
        return CameraControl::Format::Jpeg;
    if (endsWith(L".png"))
        return CameraControl::Format::Png;
    return std::nullopt;
}

// The bytes the file gets: the picture's own, or it converted; none when it
// does not decode or encode.
std::optional<std::string> BytesFor(const CameraControl::Picture& picture, const std::wstring& file)
{
    const std::optional<CameraControl::Format> wanted = FormatOfName(file);
    if (!wanted || *wanted == picture.PictureFormat)
        return picture.Bytes;
    auto decoded = Gfx::DecodeImage(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(picture.Bytes.data()), picture.Bytes.size()));
    if (!decoded.Ok())
        return std::nullopt;
    auto encoded = *wanted == CameraControl::Format::Jpeg ? Gfx::EncodeJpeg(decoded.Value(), kJpegQuality)
                                                          : Gfx::EncodePng(decoded.Value().ToSurface());
    if (!encoded.Ok())
        return std::nullopt;
    return std::string(encoded.Value().begin(), encoded.Value().end());
}

class Camera {
public:
    ~Camera() { UnInitialize(); }

    int Initialize(int resolution, uintptr_t window, uint32_t message, const CameraRect* preview)
    {
        if (window == 0 || preview == nullptr)
            return -1;
        UnInitialize(); // a second initialisation starts over
        std::lock_guard guard(m_lock);
        m_control = StandIn::Simulator();
        if (!m_control)
            return -1;
        m_stop = false;
        m_window = window;
        m_resolution = resolution;
        m_preview = *preview;
        m_initialized = true;
        m_watcher = std::thread([this, message] { Watch(message); });
        PublishLocked();
        return 0;
    }

    void UnInitialize()
    {
        if (m_control)
            (void)StandIn::StopWatcher(m_lock, m_stop, m_control, m_watcher);
        std::lock_guard guard(m_lock);
        if (!m_initialized)
            return;
        m_initialized = false;
        m_running = false;
        m_pending.clear();
        m_written = 0;
        PublishLocked();
    }

    int IsRunning()
    {
        std::lock_guard guard(m_lock);
        return m_running ? 1 : 0;
    }

    void SetRunning(bool running)
    {
        std::lock_guard guard(m_lock);
        m_running = m_initialized && running;
        PublishLocked();
    }

    void Snap(const wchar_t* file)
    {
        std::shared_ptr<SimulatorControl> control;
        {
            std::lock_guard guard(m_lock);
            if (!m_initialized || file == nullptr || *file == L'\0')
                return;
            m_pending = file;
            m_snapBrightness.push_back(m_brightness);
            if (m_snapBrightness.size() > kSnapsRemembered)
                m_snapBrightness.pop_front();
            PublishLocked();
            control = m_control;
        }
        control->Wake(); // a picture given before the snap is taken now
    }

    int TakeEvent()
    {
        std::lock_guard guard(m_lock);
        if (m_written == 0)
            return 0;
        --m_written;
        return kCameraPictureWritten;
    }

    // A setting kept for the state.
    void Set(int Camera::*setting, int value)
    {
        std::lock_guard guard(m_lock);
        this->*setting = value;
        PublishLocked();
    }
    int Get(int Camera::*setting)
    {
        std::lock_guard guard(m_lock);
        return this->*setting;
    }

    int m_flash = kCameraFlashAutomatic;
    int m_autoFocus = 1;
    int m_brightness = 0;

private:
    void Watch(uint32_t message)
    {
        StandIn::WatchSimulator(m_lock, m_stop, *m_control, message, [this]() -> uintptr_t {
            if (m_pending.empty())
                return 0;
            std::optional<CameraControl::Picture> picture = CameraControl::TakeNextPicture();
            if (!picture)
                return 0;
            const std::optional<std::string> bytes = BytesFor(*picture, m_pending);
            const bool written = bytes && Platform::ReplaceTerminalFile(m_pending, *bytes).Ok();
            m_pending.clear(); // the picture is spent either way
            if (!written) {
                ++m_failures;
                PublishLocked();
                return 0;
            }
            ++m_written;
            ++m_pictures;
            PublishLocked();
            return m_window;
        }, [] {});
    }

    void PublishLocked() const
    {
        std::string snaps;
        for (int value : m_snapBrightness)
            snaps += (snaps.empty() ? "" : " ") + std::to_string(value);
        char text[2048];
        std::snprintf(text, sizeof text,
            "initialized %d\nrunning %d\nresolution %d\npreview %d,%d,%d,%d\nflash %d\nautofocus %d\n"
            "brightness %d\nsnapping %s\npictures %u\nfailed %u\nsnap-brightness %s\n",
            m_initialized ? 1 : 0, m_running ? 1 : 0, m_resolution, m_preview.Left, m_preview.Top,
            m_preview.Right, m_preview.Bottom, m_flash, m_autoFocus, m_brightness,
            m_pending.empty() ? "none" : Platform::WideToUtf8(m_pending).c_str(), m_pictures, m_failures,
            snaps.empty() ? "none" : snaps.c_str());
        (void)CameraControl::PublishState(text);
    }

    std::mutex m_lock; // guards everything below and the settings above
    bool m_stop = false;
    std::shared_ptr<SimulatorControl> m_control;
    std::thread m_watcher;
    bool m_initialized = false;
    bool m_running = false;
    uintptr_t m_window = 0;
    int m_resolution = 0;
    CameraRect m_preview;
    std::wstring m_pending;   // the file of the snap waiting for a picture; empty when none
    uint32_t m_written = 0;   // pictures written and not yet reported
    uint32_t m_pictures = 0;
    uint32_t m_failures = 0;  // pictures that could not be written
    std::deque<int> m_snapBrightness;
};

Camera& TheCamera()
{
    static Camera camera;
    return camera;
}

} // namespace

STANDIN_EXPORT int VEKCAM_Initialize(int resolution, uintptr_t window, uint32_t message, const CameraRect* preview)
{
    return TheCamera().Initialize(resolution, window, message, preview);
}

STANDIN_EXPORT void VEKCAM_UnInitialize()
{
    TheCamera().UnInitialize();
}

STANDIN_EXPORT int VEKCAM_IsRunning()
{
    return TheCamera().IsRunning();
}

STANDIN_EXPORT void VEKCAM_StartCapture()
{
    TheCamera().SetRunning(true);
}

STANDIN_EXPORT void VEKCAM_StopCapture()
{
    TheCamera().SetRunning(false);
}

STANDIN_EXPORT void VEKCAM_SnapPicture(const wchar_t* file)
{
    TheCamera().Snap(file);
}

STANDIN_EXPORT int VEKCAM_OnDirectShowEvent()
{
    return TheCamera().TakeEvent();
}

STANDIN_EXPORT void VEKCAM_SetFlashState(int state)
{
    TheCamera().Set(&Camera::m_flash, state);
}

STANDIN_EXPORT int VEKCAM_GetFlashState()
{
    return TheCamera().Get(&Camera::m_flash);
}

STANDIN_EXPORT void VEKCAM_SetAutoFocus(int on)
{
    TheCamera().Set(&Camera::m_autoFocus, on);
}

STANDIN_EXPORT void VEKCAM_SetBrightness(int value)
{
    TheCamera().Set(&Camera::m_brightness, value);
}

// VekImager: the scanner library of a simulated terminal whose scanner is an
// imager ("VekImager.dll", loaded as a script loads any scanner library).
// It reads no bar codes (the bar-code exports it lacks answer the runtime's
// defaults); it takes pictures.
//
// A read of a picture: the runtime gives the capture (VEKSCAN_SetCaptureParameters:
// the file, its format 0 BMP, 1 JPG, 2 TIF, 3 PNG, the reserved value, the
// left and top offsets, width and height of the part of the imager's
// 640 x 480 frame to keep, the quality), then submits the read with the
// window to tell (VEKSCAN_SubmitReadImage_2). While the read is pending, a
// watcher thread takes the picture a tester shows the imager (veksim imager
// take NAME, platform/terminal/ImagerControl.h): it is laid over the whole
// frame (stretched), the capture's part is cut out and written to the file
// in its format, and message 0x504 is posted to the window. One picture per
// read. The lamp, aimer, brightness, contrast, threshold and focus settings
// are kept and published with the rest of the state (veksim imager status).
#include "StandIn.h"

#include "platform/MessageQueue.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"
#include "platform/terminal/ImagerControl.h"
#include "platform/ui/gfx/BmpCodec.h"
#include "platform/ui/gfx/ImageDecoders.h"
#include "platform/ui/gfx/ImageEncoders.h"
#include "platform/ui/gfx/Painter.h"
#include "platform/ui/gfx/PngCodec.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>
#include <string>
#include <thread>

namespace {

using Platform::SimulatorControl;

constexpr uint32_t kPictureMessage = 0x504;
constexpr int32_t kFrameWidth = 640;
constexpr int32_t kFrameHeight = 480;

struct Capture {
    std::wstring File;
    int Format = 0;
    Gfx::Rect Part{0, 0, kFrameWidth, kFrameHeight};
    int Quality = 100;
};

// The bytes of a picture in a capture format; none for a format it has no
// writer for.
std::optional<std::string> EncodeCapture(const Gfx::Dib& picture, int format, int quality)
{
    std::vector<uint8_t> bytes;
    switch (format) {
    case 0: bytes = Gfx::EncodeBmp(picture); break;
    case 1: {
        auto jpeg = Gfx::EncodeJpeg(picture, quality);
        if (!jpeg.Ok())
            return std::nullopt;
        bytes = std::move(jpeg.Value());
        break;
    }
    case 2: bytes = Gfx::EncodeTiff(picture); break;
    case 3: {
        auto png = Gfx::EncodePng(picture.ToSurface());
        if (!png.Ok())
            return std::nullopt;
        bytes = std::move(png.Value());
        break;
    }
    default: return std::nullopt;
    }
    return std::string(bytes.begin(), bytes.end());
}

// A 24-bit copy of a part of a surface.
Gfx::Dib CopyPart(const Gfx::Surface& surface, const Gfx::Rect& part)
{
    Gfx::Surface cut = Gfx::Surface::Create(part.Width(), part.Height(), Gfx::kWhite);
    Gfx::Painter painter(cut);
    painter.Blit({0, 0}, surface, part);
    auto dib = Gfx::Dib::Create(part.Width(), part.Height(), 24);
    if (!dib.Ok())
        return {};
    dib.Value().CopyFromSurface(cut);
    return std::move(dib.Value());
}

class Imager {
public:
    ~Imager() { Stop(); }

    int Initialize()
    {
        std::lock_guard guard(m_lock);
        if (m_watcher.joinable())
            return 1;
        m_control = StandIn::Simulator();
        if (!m_control)
            return 0;
        m_stop = false;
        m_watcher = std::thread([this] { Watch(); });
        PublishLocked();
        return 1;
    }

    void Stop()
    {
        (void)StandIn::StopWatcher(m_lock, m_stop, m_control, m_watcher);
        std::lock_guard guard(m_lock);
        m_reading = false;
    }

    int SetCapture(const wchar_t* file, int format, int left, int top, int width, int height, int quality)
    {
        if (file == nullptr || *file == L'\0' || format < 0 || format > 3 || left < 0 || top < 0 || width <= 0
            || height <= 0 || width > kFrameWidth - left || height > kFrameHeight - top)
            return 0;
        std::lock_guard guard(m_lock);
        m_capture = Capture{file, format, Gfx::Rect{left, top, left + width, top + height}, quality};
        m_hasCapture = true;
        PublishLocked();
        return 1;
    }

    int Submit(uintptr_t window)
    {
        std::shared_ptr<SimulatorControl> control;
        {
            std::lock_guard guard(m_lock);
            if (!m_watcher.joinable() || !m_hasCapture || window == 0)
                return 0;
            m_window = window;
            m_reading = true;
            PublishLocked();
            control = m_control;
        }
        control->Wake(); // a picture shown before the read is taken now
        return 1;
    }

    int Cancel()
    {
        std::lock_guard guard(m_lock);
        m_reading = false;
        PublishLocked();
        return 1;
    }

    // A setting kept for the state; 1.
    int Set(int Imager::*setting, int value)
    {
        std::lock_guard guard(m_lock);
        this->*setting = value;
        PublishLocked();
        return 1;
    }

    int HasPicture()
    {
        std::lock_guard guard(m_lock);
        return m_last.IsEmpty() ? 0 : 1;
    }

    int Save(const wchar_t* file, int format, int quality)
    {
        std::lock_guard guard(m_lock);
        if (file == nullptr || m_last.IsEmpty())
            return 0;
        return Write(file, m_last, format, quality) ? 1 : 0;
    }

    int Crop(int left, int top, int right, int bottom)
    {
        std::lock_guard guard(m_lock);
        if (m_last.IsEmpty() || left < 0 || top < 0 || right <= left || bottom <= top || right > m_last.GetWidth()
            || bottom > m_last.GetHeight())
            return 0;
        m_last = CopyPart(m_last.ToSurface(), Gfx::Rect{left, top, right, bottom});
        return m_last.IsEmpty() ? 0 : 1;
    }

    int Scale(int percent)
    {
        std::lock_guard guard(m_lock);
        if (m_last.IsEmpty() || percent <= 0 || percent > 400)
            return 0;
        const int32_t width = std::max<int32_t>(1, m_last.GetWidth() * percent / 100);
        const int32_t height = std::max<int32_t>(1, m_last.GetHeight() * percent / 100);
        Gfx::Surface scaled = Gfx::Surface::Create(width, height, Gfx::kWhite);
        Gfx::Painter painter(scaled);
        painter.DrawDib(Gfx::Rect{0, 0, width, height}, m_last, Gfx::Rect{});
        m_last = CopyPart(scaled, Gfx::Rect{0, 0, width, height});
        return m_last.IsEmpty() ? 0 : 1;
    }

    int ShowSettings()
    {
        // The simulated terminal has no settings dialog: the request is counted.
        std::lock_guard guard(m_lock);
        ++m_settingsShown;
        PublishLocked();
        return 1;
    }

    int m_lamp = 0;
    int m_aimer = 0;
    int m_brightness = 0;
    int m_contrast = 0;
    int m_threshold = 0;
    int m_focus = 0;

private:
    static bool Write(const std::wstring& file, const Gfx::Dib& picture, int format, int quality)
    {
        const std::optional<std::string> bytes = EncodeCapture(picture, format, quality);
        return bytes && Platform::ReplaceTerminalFile(file, *bytes).Ok();
    }

    // Guarded by m_lock: takes the picture into the capture's file; false
    // when the picture cannot be read or the file not written.
    bool TakeLocked(const std::wstring& source)
    {
        auto host = Platform::ToHostPath(source);
        if (!host.Ok())
            return false;
        auto loaded = Gfx::LoadImageFile(host.Value());
        if (!loaded.Ok())
            return false;
        Gfx::Surface frame = Gfx::Surface::Create(kFrameWidth, kFrameHeight, Gfx::kWhite);
        Gfx::Painter painter(frame);
        painter.DrawDib(Gfx::Rect{0, 0, kFrameWidth, kFrameHeight}, loaded.Value(), Gfx::Rect{});
        Gfx::Dib picture = CopyPart(frame, m_capture.Part);
        if (picture.IsEmpty() || !Write(m_capture.File, picture, m_capture.Format, m_capture.Quality))
            return false;
        m_last = std::move(picture);
        ++m_pictures;
        return true;
    }

    void Watch()
    {
        StandIn::WatchSimulator(m_lock, m_stop, *m_control, kPictureMessage, [this]() -> uintptr_t {
            if (!m_reading)
                return 0;
            std::optional<std::wstring> source = Platform::ImagerControl::TakeQueuedPicture();
            if (!source)
                return 0;
            const bool taken = TakeLocked(*source);
            if (taken)
                m_reading = false;
            else
                ++m_failures; // the read stays pending for the next picture
            PublishLocked();
            return taken ? m_window : 0;
        }, [] {});
    }

    void PublishLocked() const
    {
        char text[1024];
        std::snprintf(text, sizeof text,
            "initialized %d\nreading %d\ncapture %s\nformat %d\npart %d,%d,%dx%d\nquality %d\n"
            "lamp %d\naimer %d\nbrightness %d\ncontrast %d\nthreshold %d\nfocus %d\npictures %u\n"
            "failed %u\nsettings-shown %u\n",
            m_watcher.joinable() ? 1 : 0, m_reading ? 1 : 0,
            m_hasCapture ? Platform::WideToUtf8(m_capture.File).c_str() : "none", m_capture.Format,
            m_capture.Part.Left, m_capture.Part.Top, m_capture.Part.Width(), m_capture.Part.Height(),
            m_capture.Quality, m_lamp, m_aimer, m_brightness, m_contrast, m_threshold, m_focus, m_pictures,
            m_failures, m_settingsShown);
        (void)Platform::ImagerControl::PublishState(text);
    }

    std::mutex m_lock; // guards everything below and the settings above
    bool m_stop = false;
    std::shared_ptr<SimulatorControl> m_control;
    std::thread m_watcher;
    Capture m_capture;
    bool m_hasCapture = false;
    bool m_reading = false;
    uintptr_t m_window = 0;
    Gfx::Dib m_last; // the last picture taken
    uint32_t m_pictures = 0;
    uint32_t m_failures = 0;
    uint32_t m_settingsShown = 0;
};

Imager& TheImager()
{
    static Imager imager;
    return imager;
}

} // namespace

STANDIN_EXPORT int VEKSCAN_Initialize(int)
{
    return TheImager().Initialize();
}

STANDIN_EXPORT int VEKSCAN_Uninitialize()
{
    TheImager().Stop();
    return 1;
}

STANDIN_EXPORT int VEKSCAN_Enable()
{
    return 1;
}

STANDIN_EXPORT int VEKSCAN_Disable()
{
    return 1;
}

STANDIN_EXPORT int VEKSCAN_SetCaptureParameters(const wchar_t* file, int format, int, int left, int top, int width,
    int height, int quality)
{
    return TheImager().SetCapture(file, format, left, top, width, height, quality);
}

STANDIN_EXPORT int VEKSCAN_SubmitReadImage_2(uintptr_t window)
{
    return TheImager().Submit(window);
}

STANDIN_EXPORT int VEKSCAN_CancelReadImage()
{
    return TheImager().Cancel();
}

STANDIN_EXPORT int VEKSCAN_GetImage()
{
    return TheImager().HasPicture();
}

STANDIN_EXPORT int VEKSCAN_SetImagerLamp(int on)
{
    return TheImager().Set(&Imager::m_lamp, on);
}

STANDIN_EXPORT int VEKSCAN_SetImagerAimer(int on)
{
    return TheImager().Set(&Imager::m_aimer, on);
}

STANDIN_EXPORT int VEKSCAN_SetBrightness(int level)
{
    return TheImager().Set(&Imager::m_brightness, level);
}

STANDIN_EXPORT int VEKSCAN_SetContrast(int level)
{
    return TheImager().Set(&Imager::m_contrast, level);
}

STANDIN_EXPORT int VEKSCAN_SetThreshold(int level)
{
    return TheImager().Set(&Imager::m_threshold, level);
}

STANDIN_EXPORT int VEKSCAN_SetFocus(int mode)
{
    return TheImager().Set(&Imager::m_focus, mode);
}

STANDIN_EXPORT int VEKSCAN_SaveImage(const wchar_t* file, int format, int quality)
{
    return TheImager().Save(file, format, quality);
}

STANDIN_EXPORT int VEKSCAN_CropImage(int left, int top, int right, int bottom)
{
    return TheImager().Crop(left, top, right, bottom);
}

STANDIN_EXPORT int VEKSCAN_ScaleImage(int percent)
{
    return TheImager().Scale(percent);
}

STANDIN_EXPORT int VEKSCAN_ShowImagerSettings(uintptr_t)
{
    return TheImager().ShowSettings();
}

STANDIN_EXPORT char* GetDllVersion(char* buffer)
{
    return StandIn::CopyVersion(buffer, "1.00 simulated imager");
}

// The form background of the main window: a colour, or a picture already
// scaled to the window (its name kept so that the same description is not
// loaded twice), or plain white when a picture was asked for and could not be
// loaded. One per process, like the main window.
//
// The main window paints it on every erase; controls with a transparent
// background paint the part behind them. Its lock guards every field: the
// wallpaper instruction replaces it on the interpreter thread while the
// user-interface thread paints.
#pragma once

#include "screen/CVekBitmap.h"

#include "platform/ui/gfx/Painter.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class CFormBackground {
public:
    // How a background picture is laid into the window (the picture
    // description's mode letter): 'T' tiled, 'F' stretched, 'S' fitted, any
    // other centred; a picture that could not be loaded gives plain white.
    enum class Mode : int32_t { Center = 0, Tile = 1, Stretch = 2, Fit = 3, PlainWhite = 4 };

    [[nodiscard]] static CFormBackground& Get();

    [[nodiscard]] uint32_t GetColor() const;
    void SetColor(uint32_t colour);

    // The last picture description applied.
    [[nodiscard]] std::wstring GetName() const;
    void SetName(std::wstring name);
    // Replaces the picture: with one, a copy scaled to size by mode over the
    // background colour; without, none (plain white when mode says so).
    void SetPicture(const CVekBitmap* picture, Mode mode, Gfx::Size size);
    // Drops the picture and the plain-white flag.
    void DropPicture();
    [[nodiscard]] bool HasPicture() const;
    [[nodiscard]] bool IsPlainWhite() const;

    // Fills area (client coordinates of the main window) as the background
    // shows there, drawn with the painter's origin at offset (the area's
    // top-left in the painter's coordinates).
    void Paint(Gfx::Painter& painter, const Gfx::Rect& area, Gfx::Point offset) const;

    // Back to white without picture or name (a new main window).
    void Reset();

private:
    mutable std::mutex m_lock;
    uint32_t m_colour = 0xFFFFFF;              // guarded by m_lock
    std::unique_ptr<CVekBitmap> m_picture;     // guarded by m_lock
    bool m_plainWhite = false;                 // guarded by m_lock
    std::wstring m_name;                       // guarded by m_lock
};

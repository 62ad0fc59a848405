// CVekPictureBox: a picture on the form, optionally scaled into its box,
// framed, or animated from a sheet of frames.
//
// A still picture whose size differs from the inner rectangle (the box less
// its frame) is replaced at creation by a scaled 24-bit copy made with the
// box's scaling mode over its background colour. An animated box (cell size
// and frames per second all non-zero) is the cell's size and shows one cell
// of the sheet at a time (cells across, row after row); while enabled, timer
// 100 moves to the next every 1000 / frames-per-second ms: 1, 2, ... n, then 1 again, or
// with bounce n - 1, ... 1, 2, ...
//
// Colours: a background of kTransparent (or the colour 0xFF00FF) shows the
// form background behind the box; the frame kinds are 1 single and 2 double.
//
// Owned by its screen object; created, ticking, painting and destroyed on the
// user-interface thread.
#pragma once

#include "screen/CVekBitmap.h"
#include "screen/IVekControlOwner.h"

#include "platform/ui/Window.h"

#include <cstdint>
#include <memory>
#include <optional>

class CVekPictureBox : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekPictureBox";
    static constexpr uintptr_t kAnimationTimer = 100;
    static constexpr uint32_t kTransparentKey = 0xFF00FF;
    enum class FrameKind : int32_t { None = 0, Single = 1, Double = 2 };

    struct Look {
        std::optional<uint32_t> Background; // none: the form background shows through
        uint32_t FrameColor = 0;
        int32_t FrameWidth = 1; // pixels
        FrameKind Frame = FrameKind::None;
        CVekBitmap::ScaleMode Scaling = CVekBitmap::ScaleMode::Center;
    };
    struct Animation {
        int32_t CellWidth = 0;  // pixels; 0: a still picture
        int32_t CellHeight = 0;
        int32_t FramesPerSecond = 0;
        int32_t FirstFrame = 1;
        bool Bounce = false;
    };

    explicit CVekPictureBox(IVekControlOwner* owner = nullptr);
    ~CVekPictureBox() override;
    void SetOwner(IVekControlOwner* owner) { m_owner = owner; }

    // Takes the picture (none: a white box); an empty rectangle takes the
    // picture's size (10 x 10 without one). Created hidden.
    bool Create(std::unique_ptr<CVekBitmap> picture, bool enabled, const Look& look, const Gfx::Rect& rect,
        Ui::WindowHandle parent, uint32_t id, const Animation& animation);

    [[nodiscard]] const CVekBitmap* GetPicture() const { return m_picture.get(); }
    [[nodiscard]] int32_t GetFrame() const { return m_frame; }
    [[nodiscard]] int32_t GetFrameCount() const { return m_frameCount; }
    // Moves the animation on by one frame, as a tick does.
    void Step();

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnTimer(uintptr_t id) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    [[nodiscard]] bool IsAnimated() const { return m_frameCount > 0; }
    [[nodiscard]] bool IsTransparent() const { return !m_look.Background || *m_look.Background == kTransparentKey; }
    [[nodiscard]] int32_t FrameInset() const;

    IVekControlOwner* m_owner;
    std::unique_ptr<CVekBitmap> m_picture;
    Look m_look;
    Animation m_animation;
    int32_t m_frameCount = 0; // 0: still
    int32_t m_frame = 1;
    bool m_forward = true;
};

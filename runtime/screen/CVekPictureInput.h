// CVekPictureInput: takes a picture with the terminal's imager and shows it.
//
// Three windows: the border (CVekPictureInputBorder, a 4-pixel frame, white,
// red while the control has the focus) over the given rectangle; inside it
// the control itself; inside that the canvas (CVekPictureInputVirtualSpace)
// that shows the picture. The canvas is either the largest 4:3 rectangle of
// the control, centred (fit), or a 640 x 480 area the control scrolls
// through with its scroll bars, centred where it is smaller (scrolled).
//
// With the focus (and enabled) the control arms the imager: the scanner's
// capture settings, then a picture read told to the canvas, which hears of
// the picture with message 0x504; it then drops the picture it showed, reads
// the capture's file again and tells the owner (notification 0x504). Losing
// the focus cancels the read. Without a scanner loaded the focus only
// recolours the border and 0x504 is ignored. Characters go to the owner
// (0x600); "S" first asks the scanner for its imager settings.
//
// Owned by its screen object; created, painting and destroyed on the
// user-interface thread, which also calls the scanner.
#pragma once

#include "screen/CVekBitmap.h"
#include "screen/IVekControlOwner.h"

#include "platform/ui/Window.h"
#include "platform/ui/controls/ScrollBar.h"
#include "shell/CVekScanner.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CVekPictureInput;

class CVekPictureInputBorder : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekPictureInputBorder";
    explicit CVekPictureInputBorder(CVekPictureInput& input) : m_input(input) {}
    ~CVekPictureInputBorder() override;
    void SetColor(uint32_t color);
    [[nodiscard]] uint32_t GetColor() const { return m_color; }

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;

private:
    CVekPictureInput& m_input;
    uint32_t m_color = 0xFFFFFF;
};

class CVekPictureInputVirtualSpace : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekPictureInputVirtualSpace";
    static constexpr uint32_t kPictureTaken = 0x504;
    explicit CVekPictureInputVirtualSpace(CVekPictureInput& input) : m_input(input) {}
    ~CVekPictureInputVirtualSpace() override;
    // The picture shown: none before one was read (the default shows).
    [[nodiscard]] const CVekBitmap* GetPicture() const { return m_picture.get(); }
    // A picture was taken: the file is read again at the next paint.
    void Reload();

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnStylusDown(Gfx::Point point) override;
    void OnDoubleTap(Gfx::Point point) override;
    intptr_t OnOtherMessage(const Ui::Message& message) override;

private:
    CVekPictureInput& m_input;
    std::unique_ptr<CVekBitmap> m_picture;
    bool m_reload = false;
};

class CVekPictureInput : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekPictureInput";
    static constexpr int32_t kBorder = 4;
    static constexpr int32_t kCanvasWidth = 640;
    static constexpr int32_t kCanvasHeight = 480;
    static constexpr uint32_t kNotifyCharacter = 0x600;
    static constexpr uint32_t kNotifyPicture = 0x504;
    static constexpr uint32_t kBorderColor = 0xFFFFFF;
    static constexpr uint32_t kFocusColor = 0x0000FF; // red
    static constexpr uint32_t kEmptyColor = 0xC0C0C0;
    static constexpr int32_t kLineStep = 2;  // pixels a scroll arrow moves
    static constexpr int32_t kPageStep = 10; // pixels a page moves

    enum class CanvasMode { Fit = 1, Scrolled = 2 };
    using ScannerSource = std::function<std::shared_ptr<CVekScanner>()>;

    CVekPictureInput(IVekControlOwner* owner, ScannerSource scanner);
    ~CVekPictureInput() override;

    // Created hidden (its screen object shows it with the form): the border
    // over rect on the parent, the control and the canvas inside.
    bool Create(bool enabled, CanvasMode mode, const CVekCaptureSettings& capture, const Gfx::Rect& rect,
        Ui::WindowHandle parent, uint32_t id);

    [[nodiscard]] Ui::WindowHandle GetBorderHandle() const { return m_border.GetHandle(); }
    [[nodiscard]] const CVekCaptureSettings& GetCapture() const { return m_capture; }
    [[nodiscard]] Gfx::Rect GetCanvasRect() const { return m_canvasRect; }
    [[nodiscard]] Gfx::Point GetScrollPosition() const { return m_scroll; }
    [[nodiscard]] bool HasScrollBars() const { return m_vertical.IsCreated() || m_horizontal.IsCreated(); }
    [[nodiscard]] const CVekPictureInputVirtualSpace& GetCanvas() const { return m_canvas; }
    [[nodiscard]] IVekControlOwner* GetOwner() const { return m_owner; }
    [[nodiscard]] std::shared_ptr<CVekScanner> GetScanner() const { return m_scanner ? m_scanner() : nullptr; }
    // The border white and the read cancelled (the owner's end of input).
    void StopImager();
    [[nodiscard]] uint32_t GetBorderColor() const { return m_border.GetColor(); }
    // The top-level window above a window (the main window for a form's control).
    [[nodiscard]] static Ui::WindowHandle GetMainWindowOf(Ui::WindowHandle window);

    // The canvas of a control of that size: fitted 4:3 and centred, or the
    // scrolled 640 x 480 area; bars tells which scroll bars it needs
    // (vertical, horizontal) given their sizes.
    struct Layout {
        Gfx::Rect Canvas;
        bool Vertical = false;
        bool Horizontal = false;
        Gfx::Size Visible; // the control's area beside the bars
    };
    [[nodiscard]] static Layout LayOut(CanvasMode mode, Gfx::Size control, int32_t barSize);

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnSetFocus(Ui::WindowHandle previous) override;
    void OnKillFocus(Ui::WindowHandle next) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    intptr_t OnOtherMessage(const Ui::Message& message) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    void Scroll(bool vertical, uint16_t request, int32_t position);
    void PlaceCanvas();

    IVekControlOwner* m_owner;
    ScannerSource m_scanner;
    CanvasMode m_mode = CanvasMode::Fit;
    CVekCaptureSettings m_capture;
    Gfx::Rect m_canvasRect;   // in the control, scroll position 0
    Gfx::Point m_scroll;      // the scroll bars' positions
    Gfx::Point m_scrollMax;   // their maximum positions
    CVekPictureInputBorder m_border;
    CVekPictureInputVirtualSpace m_canvas;
    Ui::ScrollBar m_vertical;
    Ui::ScrollBar m_horizontal;
};

// CVekStatusElement: a small topmost window that shows one item of terminal
// state and redraws only when that state changes. The battery element, the
// WLAN element and the second status bar derive from it.
//
// Every 250 ms (timer 100, while shown) it asks Update whether its content
// changed; it repaints when it did, when it was marked dirty (a move, a new
// picture) or when the main window's caption changed. It paints its
// background (the form's colour while it follows the form, else its own;
// then the form's picture under it, or its own picture), then its content.
//
// Owned by the main window, which creates and shows it; painted on the
// user-interface thread. The status-element instruction moves it and gives
// it pictures from the interpreter thread: SetPicture and SetFramePicture
// take the element's lock, which guards its pictures while it paints; Move
// goes through the window system (never under that lock: a move from
// another thread waits for the window's thread); its colours and flags are
// plain stores that the next paint takes.
#pragma once

#include "screen/CVekBitmap.h"

#include "platform/ui/Window.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CVekStatusElement : public Ui::Window {
public:
    static constexpr uintptr_t kRefreshTimer = 100;
    static constexpr uint32_t kFrameKey = 0xFF00FF; // transparent colour of picture strips

    // className: the window's class (the kind of element).
    explicit CVekStatusElement(std::wstring className);
    ~CVekStatusElement() override;

    // Loads a strip of frames that replaces the built-in one; false (no
    // strip: the built-in one draws) when it does not load.
    virtual bool SetFramePicture(std::wstring_view terminalPath);
    // A hidden topmost pop-up at that rectangle.
    virtual bool Create(int32_t x, int32_t y, int32_t width, int32_t height);
    bool Move(int32_t x, int32_t y, int32_t width, int32_t height);
    // The element's own background picture (empty path: none, true); a file
    // that does not load keeps the old picture (false).
    bool SetPicture(std::wstring_view terminalPath);
    void Show();
    void Hide();
    [[nodiscard]] bool IsShown() const { return m_shown; }
    // A refresh round now (the timer's work).
    void Refresh();

    // Colours (0x00BBGGRR) and the two background flags.
    void SetUseRecordColour(bool on) { m_useRecordColour = on; }
    void SetBackgroundColour(uint32_t colour) { m_backgroundColour = colour; }
    void SetFillColour(uint32_t colour) { m_fillColour = colour; }
    void SetUseSharedPicture(bool on) { m_useSharedPicture = on; }
    void MarkDirty() { m_dirty = true; }

protected:
    // True when the content changed since it was last drawn.
    virtual bool Update() { return m_dirty; }
    virtual void DrawContent(Gfx::Painter& painter, const Gfx::Rect& area) {}
    virtual void DescribeContent(Ui::DumpWriter& writer) const {}

    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnTimer(uintptr_t id) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

    // Draws frame index of a strip of count frames side by side at (0, 0).
    static void DrawStripFrame(Gfx::Painter& painter, const CVekBitmap& strip, int32_t count, int32_t index);
    // A picture of the runtime's own resources with the strips' transparent
    // colour; empty when it does not load.
    [[nodiscard]] static CVekBitmap NewBitmap(uint32_t resource);

    mutable std::mutex m_lock;
    std::unique_ptr<CVekBitmap> m_framePicture; // guarded by m_lock
    std::atomic<bool> m_dirty{true};
    std::atomic<uint32_t> m_fillColour{0xFF0000};
    std::atomic<uint32_t> m_textColour{0};

private:
    void DrawBackground(Gfx::Painter& painter, const Gfx::Rect& area);

    std::wstring m_className;
    std::unique_ptr<CVekBitmap> m_picture; // guarded by m_lock
    std::wstring m_caption;
    uint32_t m_intervalMs = 250;
    std::atomic<bool> m_useRecordColour{true};
    std::atomic<uint32_t> m_backgroundColour{0xFFFFFF};
    std::atomic<bool> m_useSharedPicture{false};
    std::atomic<bool> m_shown{true};
};

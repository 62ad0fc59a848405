// The demonstration scene of uidemo: a window with a few shapes and a text,
// one of each standard control, and a label that shows the last key, tap or
// control event it received.
//
// Owned by the thread that builds it (the user-interface thread of uidemo,
// or a test). Each key and tap the window itself receives, and each event of
// its controls, is also reported on the report stream, one line each ("key
// down 0x41", "tap down 20,30", "command 7 0", "scroll 3", "slider 40"), so
// that a test driving the real program can see that its input arrived.
// Escape (a hot key of the window) ends the demo, whatever has the focus.
#pragma once

#include "platform/ui/Window.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace UiDemo {

// Control ids of the scene.
inline constexpr uint32_t kLabelId = 100;
inline constexpr uint32_t kNameId = 101;
inline constexpr uint32_t kEditId = 102;
inline constexpr uint32_t kButtonId = 103;
inline constexpr uint32_t kCheckId = 104;
inline constexpr uint32_t kDateId = 105;
inline constexpr uint32_t kTimeId = 106;
inline constexpr uint32_t kSliderId = 107;
inline constexpr uint32_t kScrollId = 108;

class DemoScene {
public:
    // Builds the windows over the whole screen; report may be null.
    explicit DemoScene(std::FILE* report);
    ~DemoScene();
    DemoScene(const DemoScene&) = delete;
    DemoScene& operator=(const DemoScene&) = delete;

    [[nodiscard]] bool IsCreated() const;
    [[nodiscard]] Ui::WindowHandle GetMainWindow() const;

private:
    class MainWindow;
    class Label;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<Label> m_label;
    std::vector<std::unique_ptr<Ui::Window>> m_controls;
    bool m_controlsCreated = false;
};

} // namespace UiDemo

// The demonstration scene of uidemo: a window with a few shapes and texts,
// and a label that shows the last key and tap it received.
//
// Owned by the thread that builds it (the user-interface thread of uidemo,
// or a test). Each key and tap is also reported on the report stream, one
// line each ("key down 0x41", "tap down 20,30"), so that a test driving the
// real program can see that its input arrived.
#pragma once

#include "platform/ui/Window.h"

#include <cstdio>
#include <memory>

namespace UiDemo {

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
};

} // namespace UiDemo

// Helpers of the window-system tests: a window that records its messages, a
// pump for the test thread's own queue and a second thread with windows.
#pragma once

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowCalls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace UiTest {

using Ui::Message;
using Ui::WindowHandle;

// A window that records every message it dispatches (before handling it)
// and can run an action on one of them.
class RecordingWindow : public Ui::Window {
public:
    struct Seen {
        uint32_t Number;
        uintptr_t WParam;
        intptr_t LParam;
    };

    bool CreateTopLevel(const Gfx::Rect& bounds, uint32_t style = Ui::WS_VISIBLE, std::wstring name = L"Test")
    {
        return Create({name, style, bounds, WindowHandle::None, 0, L""});
    }
    bool CreateChild(const RecordingWindow& parent, const Gfx::Rect& bounds, uint32_t id,
                     uint32_t style = Ui::WS_CHILD | Ui::WS_VISIBLE)
    {
        return Create({L"Child", style, bounds, parent.GetHandle(), id, L""});
    }

    std::vector<Seen> Messages()
    {
        std::lock_guard guard(m_lock);
        return m_seen;
    }
    // The numbers seen, leaving out paint, erase and the given ones.
    std::vector<uint32_t> Numbers(std::vector<uint32_t> skip = {})
    {
        std::vector<uint32_t> numbers;
        for (const Seen& seen : Messages()) {
            if (std::find(skip.begin(), skip.end(), seen.Number) == skip.end())
                numbers.push_back(seen.Number);
        }
        return numbers;
    }
    void Clear()
    {
        std::lock_guard guard(m_lock);
        m_seen.clear();
    }

    // Runs before the base handles the message; answering true consumes it.
    std::function<bool(const Message&)> OnMessage;
    std::function<void(Gfx::Painter&, const Gfx::Rect&)> Painting;
    std::function<bool(Gfx::Painter&)> Erasing;

protected:
    intptr_t Dispatch(const Message& message) override
    {
        {
            std::lock_guard guard(m_lock);
            m_seen.push_back({message.Number, message.WParam, message.LParam});
        }
        if (OnMessage && OnMessage(message))
            return 0;
        return Ui::Window::Dispatch(message);
    }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override
    {
        if (Painting)
            Painting(painter, dirty);
    }
    bool OnEraseBackground(Gfx::Painter& painter) override { return Erasing && Erasing(painter); }

private:
    std::mutex m_lock;
    std::vector<Seen> m_seen;
};

// Handles everything waiting in the calling thread's queue, translating keys.
inline void Pump()
{
    Message message;
    while (Platform::PeekMessage(message, Platform::PeekMode::Remove)) {
        Ui::TranslateMessage(message);
        Platform::DispatchMessage(message);
    }
}

// Serves messages sent to this thread (and pumps its queue) until done()
// holds; for tests where another thread sends to this one's windows.
template <typename Done>
void ServeUntil(Done done)
{
    while (!done()) {
        Pump();
        std::this_thread::yield();
    }
}

// Waits until every window thread is idle, handling the test thread's own
// windows meanwhile.
inline void Settle()
{
    for (int round = 0; round < 3; ++round) {
        Pump();
        ASSERT_TRUE(Platform::WaitForIdle(20000));
    }
    Pump();
}

// A thread with its own windows, running the window system's message loop.
// Run executes a function on it and waits.
class UiThread {
public:
    UiThread()
    {
        auto created = Platform::Thread::Create(
            [this] {
                m_runner = std::make_unique<Runner>();
                EXPECT_TRUE(m_runner->Create({L"Runner", 0, {0, 0, 1, 1}, WindowHandle::None, 0, L""}));
                m_ready.Set();
                const int code = Ui::RunMessageLoop();
                m_runner.reset();
                return static_cast<uint32_t>(code);
            },
            Platform::Thread::StartMode::Running);
        EXPECT_TRUE(created.Ok());
        m_thread = std::move(created.Value());
        m_ready.Wait(Platform::kInfinite);
    }
    ~UiThread()
    {
        Run([] { Platform::PostQuitMessage(0); });
        m_thread->Join(Platform::kInfinite);
    }
    void Run(const std::function<void()>& work)
    {
        (void)Platform::SendMessage(m_runner->GetHandle(), Ui::WM_USER, reinterpret_cast<uintptr_t>(&work), 0);
    }
    [[nodiscard]] uint32_t GetId() const { return m_thread->GetId(); }

private:
    class Runner : public Ui::Window {
    protected:
        intptr_t OnOtherMessage(const Message& message) override
        {
            if (message.Number == Ui::WM_USER)
                (*reinterpret_cast<const std::function<void()>*>(message.WParam))();
            return 0;
        }
    };
    Platform::Event m_ready{Platform::ResetMode::Manual};
    std::unique_ptr<Runner> m_runner;
    std::unique_ptr<Platform::Thread> m_thread;
};

} // namespace UiTest

// Sending a message: a cross-thread send's round trip against a call on the
// same thread and against two threads handing a word back and forth through
// a futex (the floor any cross-thread round trip stands on).
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowCalls.h"

#include <benchmark/benchmark.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

class Answering : public Ui::Window {
protected:
    // Echoing LParam + 1 makes each send depend on the last answer, so iterations cannot overlap.
    intptr_t OnOtherMessage(const Ui::Message& message) override { return message.LParam + 1; }
};

void SameThreadSend(benchmark::State& state)
{
    Answering window;
    // The window is created on the benchmark thread itself, so this send never crosses threads.
    window.Create({L"Bench", 0, {0, 0, 1, 1}, Ui::WindowHandle::None, 0, L""});
    intptr_t value = 0;
    for (auto _ : state)
        value = Platform::SendMessage(window.GetHandle(), Ui::WM_USER, 0, value).Value();
    benchmark::DoNotOptimize(value);
}
BENCHMARK(SameThreadSend);

void CrossThreadSend(benchmark::State& state)
{
    std::atomic<Ui::WindowHandle> handle{Ui::WindowHandle::None};
    // The owner thread creates the window, publishes its handle through the atomic and then serves
    // sends from its loop. The window lives and dies on that thread.
    auto owner = Platform::Thread::Create(
        [&]() -> uint32_t {
            Answering window;
            window.Create({L"Bench", 0, {0, 0, 1, 1}, Ui::WindowHandle::None, 0, L""});
            handle = window.GetHandle();
            return static_cast<uint32_t>(Ui::RunMessageLoop());
        },
        Platform::Thread::StartMode::Running);
    // Spins until the handle is published, so no send goes to None.
    while (handle.load() == Ui::WindowHandle::None)
        std::this_thread::yield();
    intptr_t value = 0;
    for (auto _ : state)
        value = Platform::SendMessage(handle.load(), Ui::WM_USER, 0, value).Value();
    benchmark::DoNotOptimize(value);
    // Posting WM_QUIT to the owner thread ends its loop, so Join can return.
    Platform::PostThreadMessage(owner.Value()->GetId(), Ui::WM_QUIT, 0, 0);
    owner.Value()->Join(Platform::kInfinite);
}
// Real time is measured because half of each round trip runs on another thread.
BENCHMARK(CrossThreadSend)->UseRealTime();

long Futex(std::atomic<int>& word, int operation, int value)
{
    // FUTEX_PRIVATE_FLAG fits a word shared only by threads of this process.
    return ::syscall(SYS_futex, reinterpret_cast<int*>(&word), operation | FUTEX_PRIVATE_FLAG, value, nullptr,
                     nullptr, 0);
}

// Waits until the word holds wanted.
void AwaitWord(std::atomic<int>& word, int wanted)
{
    // FUTEX_WAIT sleeps only while the word still holds seen, so a change made after the load is
    // not missed. The word is reread after every wake.
    for (int seen = word.load(); seen != wanted; seen = word.load())
        Futex(word, FUTEX_WAIT, seen);
}

void FutexPingPong(benchmark::State& state)
{
    std::atomic<int> word{0}; // 1: ping waiting for the other thread, 2: its answer, 3: stop
    std::thread other([&] {
        for (;;) {
            for (int seen = word.load(); seen != 1 && seen != 3; seen = word.load())
                Futex(word, FUTEX_WAIT, seen);
            if (word.load() == 3)
                return;
            word = 2;
            Futex(word, FUTEX_WAKE, 1);
        }
    });
    for (auto _ : state) {
        // One round trip: this thread publishes 1 and wakes the other, which answers 2 and wakes
        // this one.
        word = 1;
        Futex(word, FUTEX_WAKE, 1);
        AwaitWord(word, 2);
    }
    // Writing 3 releases the other thread from its wait, so join can return.
    word = 3;
    Futex(word, FUTEX_WAKE, 1);
    other.join();
}
BENCHMARK(FutexPingPong)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

#include "platform/ServiceEvent.h"

#include "platform/Waiter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Platform {
namespace {

void AddOne(int descriptor)
{
    const uint64_t one = 1;
    if (::write(descriptor, &one, sizeof one) < 0) {
        // Only a count at its limit refuses: the descriptor is signalled already.
    }
}

void Drain(int descriptor)
{
    uint64_t count = 0;
    if (::read(descriptor, &count, sizeof count) < 0) {
        // Nothing to drain (the descriptors never block).
    }
}

bool IsReadable(int descriptor)
{
    pollfd wait{descriptor, POLLIN, 0};
    return ::poll(&wait, 1, 0) > 0 && (wait.revents & POLLIN) != 0;
}

} // namespace

// Shared with the wake callback of a running wait, which may outlive the
// event by a moment, so the descriptors it writes to are never reused under it.
struct ServiceEvent::State {
    int Signal = -1;    // what the service signals
    int Interrupt = -1; // wakes the waiting thread on a cancel or a clock advance

    ~State()
    {
        if (Signal >= 0)
            ::close(Signal);
        if (Interrupt >= 0)
            ::close(Interrupt);
    }
};

Result<std::unique_ptr<ServiceEvent>> ServiceEvent::Create()
{
    auto state = std::make_shared<State>();
    state->Signal = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (state->Signal < 0)
        return ErrorFromErrno(errno);
    state->Interrupt = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (state->Interrupt < 0)
        return ErrorFromErrno(errno);
    return std::unique_ptr<ServiceEvent>(new ServiceEvent(std::move(state)));
}

ServiceEvent::ServiceEvent(std::shared_ptr<State> state) : m_state(std::move(state)) {}

ServiceEvent::~ServiceEvent() = default;

int ServiceEvent::GetDescriptor() const
{
    return m_state->Signal;
}

void ServiceEvent::Set()
{
    AddOne(m_state->Signal);
}

void ServiceEvent::Reset()
{
    Drain(m_state->Signal);
}

bool ServiceEvent::IsSet() const
{
    return IsReadable(m_state->Signal);
}

WaitResult ServiceEvent::Wait(uint32_t timeoutMs, const CancelToken* cancel)
{
    Waiter waiter(timeoutMs, cancel, [state = m_state] { AddOne(state->Interrupt); });
    for (;;) {
        // A wake between here and poll leaves the interrupt readable: never lost.
        waiter.Arm();
        if (waiter.IsCancelled())
            return WaitResult::Cancelled;
        if (IsSet())
            return WaitResult::Signaled;
        if (waiter.IsExpired())
            return WaitResult::Timeout;
        const uint32_t sliceMs = waiter.BlockSliceMs();
        if (sliceMs == 0)
            continue;
        pollfd waits[2] = {{m_state->Signal, POLLIN, 0}, {m_state->Interrupt, POLLIN, 0}};
        const int pollMs = sliceMs == kInfinite ? -1 : static_cast<int>(std::min<uint32_t>(sliceMs, INT32_MAX));
        if (::poll(waits, 2, pollMs) > 0
            && waits[1].revents != 0)
            Drain(m_state->Interrupt);
    }
}

} // namespace Platform

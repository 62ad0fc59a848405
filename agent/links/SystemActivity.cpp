#include "links/SystemActivity.h"

#include "platform/NamedObjects.h"

#include <memory>

namespace VekAgent {

void SignalSystemActivity()
{
    // Opened once for the life of the process; a failed open is tried again
    // by nobody: activity is a hint, never a condition of receiving.
    static const std::unique_ptr<Platform::NamedEvent> activity = [] {
        auto created = Platform::NamedEvent::Create(
            "PowerManager/ActivityTimer/SystemActivity", Platform::ResetMode::Auto, false);
        return created ? std::move(*created) : std::unique_ptr<Platform::NamedEvent>();
    }();
    if (activity)
        activity->Set();
}

} // namespace VekAgent

#include "links/SystemActivity.h"

#include "platform/NamedObjects.h"
#include "platform/TerminalRoot.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace VekAgent {

void SignalSystemActivity()
{
    // Opened at the first call and kept, and opened again only when the
    // terminal's root has moved (the event lives under it); a failed open is
    // tried again by the next call: activity is a hint, never a condition of
    // receiving.
    static std::mutex lock;
    static std::filesystem::path openedUnder;
    static std::unique_ptr<Platform::NamedEvent> activity;
    const std::filesystem::path root = Platform::GetTerminalRoot();
    std::lock_guard guard(lock);
    if (!activity || root != openedUnder) {
        auto created = Platform::NamedEvent::Create(
            "PowerManager/ActivityTimer/SystemActivity", Platform::ResetMode::Auto, false);
        activity = created ? std::move(*created) : nullptr;
        openedUnder = root;
    }
    if (activity)
        activity->Set();
}

} // namespace VekAgent

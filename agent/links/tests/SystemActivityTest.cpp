#include "links/SystemActivity.h"

#include "platform/NamedObjects.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

namespace {

class SystemActivity : public VekTest::TemporaryTerminalRoot { };

TEST_F(SystemActivity, EachSignalSetsThePowerManagersActivityEventOnce)
{
    auto watcher = Platform::NamedEvent::Create(
        "PowerManager/ActivityTimer/SystemActivity", Platform::ResetMode::Auto, false);
    ASSERT_TRUE(watcher);
    EXPECT_EQ((*watcher)->Wait(0), Platform::WaitResult::Timeout);
    VekAgent::SignalSystemActivity();
    EXPECT_EQ((*watcher)->Wait(0), Platform::WaitResult::Signaled);
    EXPECT_EQ((*watcher)->Wait(0), Platform::WaitResult::Timeout); // taken by the wait
    VekAgent::SignalSystemActivity();
    EXPECT_EQ((*watcher)->Wait(0), Platform::WaitResult::Signaled);
}

} // namespace

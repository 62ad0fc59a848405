// TTZ, TTR and TWT.
#include "instructions/TVekFctTimer.h"

#include "instructions/TimerFamily.h"

#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekToken.h"
#include "interpreter/TVekTokenList.h"

#include "foundation/CVekTime.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "platform/Clock.h"

#include <string_view>

namespace {

// 1/86400000: milliseconds to days.
constexpr double kDaysPerMillisecond = 1.1574074074074074e-08;

// Argument 1 as a clock number; an empty or unreadable argument and any
// number outside the table are TXCeptInterpreterBadParam(1).
int32_t ClockNumber(const TVekFunction& function)
{
    const int32_t clock = function.GetArgUIntOr(1, -1);
    if (clock < 0 || clock >= kTimerClockCount)
        throw TXCeptInterpreterBadParam(1);
    return clock;
}

} // namespace

// --- TTZ -----------------------------------------------------------------------------

int32_t TVekFctTimerClockStart::Execute()
{
    const uint32_t now = Platform::GetTickCount();
    if (m_count == 1)
        ResetTimerClocks(now);
    else
        SetTimerClock(ClockNumber(*this), now);
    return 0;
}

// --- TTR -----------------------------------------------------------------------------

void TVekFctTimerClockRead::CheckParams()
{
    CheckAtLeast(3);
}

int32_t TVekFctTimerClockRead::Execute()
{
    const int32_t clock = ClockNumber(*this);
    // Unsigned, so a reading across the tick count's wrap is still right.
    const uint32_t elapsedMs = Platform::GetTickCount() - GetTimerClock(clock);
    const std::unique_ptr<TVekVariable> result = GetArgDestination(2);
    const TVekToken* pattern = FindArg(3);
    const std::string_view text = pattern != nullptr && !pattern->IsEmpty() ? pattern->View() : "%2";
    result->SetBytes(FormatDuration(static_cast<double>(elapsedMs) * kDaysPerMillisecond, text.data(),
        static_cast<int32_t>(text.size())));
    return 0;
}

// --- TWT -----------------------------------------------------------------------------

void TVekFctTimerWait::CheckParams()
{
    CheckAtLeast(2);
}

int32_t TVekFctTimerWait::Execute()
{
    uint32_t waitMs = 0;
    try {
        waitMs = m_tokens->GetToken(1).GetUInt32();
    } catch (const TException&) {
        throw TXCeptInterpreterBadParam(1);
    }
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    if (waitMs >= kMainWindowWaitMs && interpreter != nullptr) {
        // The script stops fetching before the timer exists, so the timer's
        // "BSK|+1" can never come before the stop.
        interpreter->SetReadyToFetch(false);
        if (interpreter->GetHost().SetWaitTimer(waitMs))
            return 0;
        interpreter->SetReadyToFetch(true);
    }
    Platform::Sleep(waitMs);
    return 0;
}

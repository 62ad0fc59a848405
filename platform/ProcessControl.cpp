#include "platform/ProcessControl.h"

#include <signal.h>
#include <sys/types.h>

#include <cerrno>

namespace Platform {

namespace {

Status Signal(uint32_t processId, int number)
{
    // 0 and ids that do not fit a pid would name process groups.
    if (processId == 0 || processId > 0x7FFFFFFF)
        return Error::InvalidParameter;
    if (::kill(static_cast<pid_t>(processId), number) == 0)
        return {};
    return errno == ESRCH ? Error::FileNotFound : ErrorFromErrno(errno);
}

} // namespace

Status CloseProcess(uint32_t processId)
{
    return Signal(processId, SIGTERM);
}

Status TerminateProcess(uint32_t processId)
{
    return Signal(processId, SIGKILL);
}

} // namespace Platform

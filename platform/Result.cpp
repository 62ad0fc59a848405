/*
 * Translates Linux errno values into the terminal's error numbers, and keeps a per-thread last
 * error for callers that read it after a failed call. Several errno values share one number, and
 * any value not listed becomes GenericFailure (31).
 */
#include "platform/Result.h"

#include <cerrno>

namespace Platform {

Error ErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0: return Error::Success;
    case ENOENT: return Error::FileNotFound;
    case ENOTDIR: return Error::PathNotFound;
    case EMFILE:
    case ENFILE: return Error::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return Error::AccessDenied;
    case EBADF: return Error::InvalidHandle;
    case ENOMEM: return Error::NotEnoughMemory;
    case ENOSPC:
    case EDQUOT: return Error::DiskFull;
    case EEXIST: return Error::AlreadyExists;
    case EINVAL: return Error::InvalidParameter;
    case EPIPE: return Error::BrokenPipe;
    case ENAMETOOLONG: return Error::FilenameTooLong;
    case ENOTEMPTY: return Error::DirectoryNotEmpty;
    case EISDIR: return Error::DirectoryName;
    case EBUSY:
    case ETXTBSY: return Error::SharingViolation;
    case ETIMEDOUT: return Error::Timeout;
    case ECANCELED: return Error::OperationAborted;
    case EIO: return Error::ReadFault;
    default: return Error::GenericFailure;
    }
}

namespace {
// There is one per thread, so a failure recorded on one thread never shows in another thread's
// GetLastError; it starts at 0 and keeps its value until the next SetLastError.
thread_local uint32_t t_lastError = 0;
}

uint32_t GetLastError()
{
    return t_lastError;
}

void SetLastError(uint32_t error)
{
    t_lastError = error;
}

} // namespace Platform

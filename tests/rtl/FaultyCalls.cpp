/*
 * Holds the state behind the link-time wrappers of close, fsync and renameat2. A
 * FailOnTemporaryFile stores the call and errno to fake and arms the wrappers until it is
 * destroyed, and a NoExclusiveRename turns on the refusal of exclusive renames. The state is
 * file-wide, and each constructor overwrites it and resets its counter. Calls that are not matched
 * go to the __real_ functions.
 */
#include "tests/rtl/FaultyCalls.h"

#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

extern "C" int __real_close(int fd);
extern "C" int __real_fsync(int fd);
extern "C" int __real_renameat2(int oldFolder, const char* oldName, int newFolder, const char* newName,
                                unsigned int flags);

namespace faulty {
namespace {

// Set last in the constructor, after Failing and Error, so a wrapper on another thread that sees
// it true also sees the call and the error.
std::atomic<bool> Armed{false};
Call Failing = Call::Close;
int Error = 0;
std::atomic<int> Count{0};

// The safe write's temporary files are named ".quadrell-" and a random part.
bool IsTemporaryFile(int fd)
{
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink does not null-terminate, so the length it returns bounds the string. A descriptor
    // with no link is not the temporary file.
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    if (n <= 0) return false;
    return std::string(path, size_t(n)).find("/.quadrell-") != std::string::npos;
}

// Armed is tested first, so readlink runs only while a guard lives.
bool ShouldFail(Call call, int fd) { return Armed && Failing == call && IsTemporaryFile(fd); }

}  // namespace

FailOnTemporaryFile::FailOnTemporaryFile(Call call, int error)
{
    Failing = call;
    Error = error;
    Count = 0;
    Armed = true;
}

FailOnTemporaryFile::~FailOnTemporaryFile() { Armed = false; }

int FailOnTemporaryFile::Failures() const { return Count; }

namespace {

std::atomic<bool> RenameTakenAway{false};
std::atomic<int> RenameRefusals{0};

}  // namespace

NoExclusiveRename::NoExclusiveRename()
{
    RenameRefusals = 0;
    RenameTakenAway = true;
}

NoExclusiveRename::~NoExclusiveRename() { RenameTakenAway = false; }

int NoExclusiveRename::Refusals() const { return RenameRefusals; }

}  // namespace faulty

extern "C" int __wrap_close(int fd)
{
    if (faulty::ShouldFail(faulty::Call::Close, fd)) {
        // The descriptor is gone, as after a real failed close.
        __real_close(fd);
        ++faulty::Count;
        errno = faulty::Error;
        return -1;
    }
    return __real_close(fd);
}

extern "C" int __wrap_fsync(int fd)
{
    if (faulty::ShouldFail(faulty::Call::Fsync, fd)) {
        // The real fsync is never reached, and errno carries the faked error.
        ++faulty::Count;
        errno = faulty::Error;
        return -1;
    }
    return __real_fsync(fd);
}

extern "C" int __wrap_renameat2(int oldFolder, const char* oldName, int newFolder, const char* newName,
                                unsigned int flags)
{
    // Only renames with RENAME_NOREPLACE are refused, and plain renames reach the real call.
    if (faulty::RenameTakenAway && (flags & RENAME_NOREPLACE)) {
        ++faulty::RenameRefusals;
        errno = EINVAL;
        return -1;
    }
    return __real_renameat2(oldFolder, oldName, newFolder, newName, flags);
}

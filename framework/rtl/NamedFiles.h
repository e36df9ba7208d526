// Files named by the user, and the one rule for symbolic links on the way to them.
//
// Every file the program opens by name, to read it (a picture chosen, a batch's sources, files
// the gallery copies, ini files), to learn its facts, or to write it, is reached by this rule:
//   A symbolic link is followed only when this user or root owns it. A link that another user
//   made is not followed anywhere: neither as the file itself nor as any folder on the way to
//   it. The refusal names the link: ""<link>" is a symbolic link that another user made, so it
//   is not followed."
// This is stricter than the kernel's fs.protected_symlinks on purpose: that covers only sticky,
// world-writable folders, while a link in a group-shared folder, or in another user's own folder,
// can just as well lead to this user's private files. A link of the user's own works as any,
// unless it has a second name: that counts as another user's (where fs.protected_hardlinks is 0,
// anyone may add a name to it). For the same reason a file of the user's own is not read by a
// second name in a folder that someone else owns or may write to.
#pragma once

#include <sys/stat.h>

#include <utility>

#include "framework/rtl/SysUtils.h"

namespace rtl {

// A file handle closed when it goes.
class TFileHandle {
public:
    explicit TFileHandle(int fd = -1) : FFd(fd) {}
    TFileHandle(TFileHandle&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    TFileHandle& operator=(TFileHandle&& other) noexcept;
    ~TFileHandle() { Reset(); }
    int Get() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }

private:
    void Reset();
    int FFd;
};

// What the name is looked up for: what a missing file means, and which error tells a failure.
enum class TNameUse {
    Read,   // the file must exist: EFOpenError "Cannot open file "%s". %s"
    Write,  // a missing last name is a file to be made: EFCreateError "Cannot create file "%s". %s"
    Own,    // as Write, but the last name is taken as it stands, a link too, never followed
};

// Where a named file lies: its folder, held open (reached without following any link the rule
// refuses), and its name there.
struct TNamedFile {
    TFileHandle Folder;
    String Name;
    bool Exists = false;  // something that is not a link (for Own: anything) stands at Name: Facts tells what
    struct stat Facts {};
};

// Walks fileName by the rule. For writing, a link to a missing file counts as an existing file
// and nothing may be made through it: "It is a symbolic link to "%s", which does not exist; no
// file is made through a link." Errors name fileName.
TNamedFile FindNamedFile(const String& fileName, TNameUse use);

// Opens a named file by the rule with the open flags given (O_NOFOLLOW and O_CLOEXEC added): only
// a regular file, and a pipe or a device is refused without waiting on it; nor is a file of the
// user's own opened by a second name where others may write. EFOpenError names the file.
TFileHandle OpenNamedFile(const String& fileName, int flags);

}  // namespace rtl

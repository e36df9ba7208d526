#include "framework/rtl/NamedFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace rtl {

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept
{
    if (this != &other) {
        Reset();
        FFd = std::exchange(other.FFd, -1);
    }
    return *this;
}

void TFileHandle::Reset()
{
    if (FFd >= 0) close(FFd);
    FFd = -1;
}

namespace {

// Links followed at most this often, as the system's own limit.
constexpr int MaxLinkHops = 40;

constexpr const char* SLinkNotFollowed = "\"%s\" is a symbolic link that another user made, so it is not followed.";
constexpr const char* SDanglingLink =
    "It is a symbolic link to \"%s\", which does not exist; no file is made through a link.";
constexpr const char* SNotRegularFile = "Not a regular file";
constexpr const char* SSecondName = "It has a second name in a folder that others may write to, which another user may "
                                    "have given it, so it is not read.";

[[noreturn]] void Raise(const String& fileName, TNameUse use, const String& reason, int error = 0)
{
    if (use != TNameUse::Read)
        RaiseOSError<EFCreateError>(Format("Cannot create file \"%s\". %s", {fileName, reason}), error);
    RaiseOSError<EFOpenError>(Format("Cannot open file \"%s\". %s", {fileName, reason}), error);
}

[[noreturn]] void Raise(const String& fileName, TNameUse use, int error)
{
    Raise(fileName, use, std::strerror(error), error);
}

// The rule itself. A link with a second name counts as another user's: where the system lets
// anyone link to any file (fs.protected_hardlinks 0), he may have given the user's own link a
// name of his choosing, in a folder of his choosing.
bool MayFollow(const struct stat& link)
{
    return (link.st_uid == geteuid() || link.st_uid == 0) && link.st_nlink == 1;
}

// A file of the user's own with a second name, in a folder that someone else owns or may write
// to: where any user may hard link any file (fs.protected_hardlinks 0), that name may be another
// user's, given to the user's private file so that the user copies it out for him. A folder that
// cannot be examined counts as open.
bool NamedByOthers(const struct stat& file, int folder)
{
    if (file.st_nlink <= 1 || file.st_uid != geteuid()) return false;
    struct stat f {};
    return fstat(folder, &f) != 0 || (f.st_uid != geteuid() && f.st_uid != 0) || (f.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

TFileHandle OpenFolder(int at, const char* name, const String& fileName, TNameUse use)
{
    TFileHandle folder(openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() < 0) Raise(fileName, use, errno);
    return folder;
}

std::deque<String> NameParts(const String& path)
{
    std::deque<String> parts;
    for (size_t at = 0; at <= path.size();) {
        const size_t next = std::min(path.find(PathDelim, at), path.size());
        if (next > at) parts.push_back(path.substr(at, next - at));
        at = next + 1;
    }
    return parts;
}

// What the link held open says; an empty or changing link is an error.
String LinkText(const TFileHandle& held, const struct stat& link, const String& fileName, TNameUse use)
{
    std::vector<char> text(size_t(std::max<off_t>(link.st_size, 255)) + 1);
    const ssize_t n = readlinkat(held.Get(), "", text.data(), text.size());
    if (n < 0) Raise(fileName, use, errno);
    if (n == 0) Raise(fileName, use, ENOENT);
    if (size_t(n) == text.size()) Raise(fileName, use, ENAMETOOLONG);  // changed meanwhile
    return String(text.data(), size_t(n));
}

}  // namespace

// Every folder on the way is opened without following links, so a link is followed only here,
// by the rule, and the file is then opened in its folder without following one either.
TNamedFile FindNamedFile(const String& fileName, TNameUse use)
{
    if (fileName.empty()) Raise(fileName, use, ENOENT);
    TNamedFile target;
    std::deque<String> rest = NameParts(fileName);
    const bool absolute = fileName[0] == PathDelim;
    target.Folder = OpenFolder(AT_FDCWD, absolute ? "/" : ".", fileName, use);
    String walked = absolute ? "/" : "";  // the path as followed, to name a link
    String lastLink;                      // what the link that gave the last name pointed to
    for (int hops = 0; !rest.empty();) {
        const String name = rest.front();
        rest.pop_front();
        if (name == ".") continue;
        const bool last = rest.empty();
        struct stat st {};
        if (name != ".." && fstatat(target.Folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // A dangling link stands for a file that exists: nothing is made where it points.
            if (errno == ENOENT && !lastLink.empty() && use != TNameUse::Read)
                Raise(fileName, use, Format(SDanglingLink, {lastLink}));
            if (errno != ENOENT || !last || use == TNameUse::Read) Raise(fileName, use, errno);
            target.Name = name;
            return target;
        }
        if (S_ISLNK(st.st_mode) && !(last && use == TNameUse::Own)) {
            if (++hops > MaxLinkHops) Raise(fileName, use, ELOOP);
            // The owner and the text are taken from the one link held open: the name may meanwhile
            // be given to another link.
            const TFileHandle held(openat(target.Folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (held.Get() < 0 || fstat(held.Get(), &st) != 0) Raise(fileName, use, errno);
            if (!S_ISLNK(st.st_mode)) {  // no longer a link: look at the name again
                rest.push_front(name);
                continue;
            }
            if (!MayFollow(st)) Raise(fileName, use, Format(SLinkNotFollowed, {walked + name}));
            const String link = LinkText(held, st, fileName, use);
            if (last) lastLink = link;
            std::deque<String> parts = NameParts(link);
            rest.insert(rest.begin(), parts.begin(), parts.end());
            if (link[0] == PathDelim) {
                target.Folder = OpenFolder(AT_FDCWD, "/", fileName, use);
                walked.assign(1, PathDelim);
            }
            if (rest.empty()) Raise(fileName, use, EISDIR);  // a link to "/"
            continue;
        }
        if (last && name != "..") {
            target.Name = name;
            target.Exists = true;
            target.Facts = st;
            return target;
        }
        if (name != ".." && !S_ISDIR(st.st_mode)) Raise(fileName, use, ENOTDIR);
        target.Folder = OpenFolder(target.Folder.Get(), name.c_str(), fileName, use);
        walked += name + PathDelim;
        if (last) break;
    }
    Raise(fileName, use, EISDIR);  // the name ends in a folder
}

TFileHandle OpenNamedFile(const String& fileName, int flags)
{
    constexpr TNameUse use = TNameUse::Read;
    const TNamedFile named = FindNamedFile(fileName, use);
    // What plainly is no file is refused without being opened; the checks after the open cover
    // one put in its place meanwhile.
    if (S_ISDIR(named.Facts.st_mode)) Raise(fileName, use, EISDIR);
    if (!S_ISREG(named.Facts.st_mode)) Raise(fileName, use, SNotRegularFile);
    // Non-blocking, so that opening a pipe never waits for its other end; a regular file is
    // unaffected, anything else is refused below.
    TFileHandle file;
    do {
        file = TFileHandle(openat(named.Folder.Get(), named.Name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    } while (file.Get() < 0 && errno == EINTR);
    if (file.Get() < 0) Raise(fileName, use, errno);
    struct stat st {};
    if (fstat(file.Get(), &st) != 0) Raise(fileName, use, errno);
    if (S_ISDIR(st.st_mode)) Raise(fileName, use, EISDIR);
    if (!S_ISREG(st.st_mode)) Raise(fileName, use, SNotRegularFile);
    if (NamedByOthers(st, named.Folder.Get())) Raise(fileName, use, SSecondName);
    fcntl(file.Get(), F_SETFL, fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

}  // namespace rtl

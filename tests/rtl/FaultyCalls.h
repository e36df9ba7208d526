// Makes close or fsync of the safe write's temporary file fail, as a failing disk or a full
// network file system does, or takes the exclusive rename away. The calls are wrapped at link
// time (--wrap), so only the code of this test program meets the failure, and only while a
// FailOnTemporaryFile or a NoExclusiveRename lives.
#pragma once

namespace faulty {

enum class Call { Close, Fsync };

class FailOnTemporaryFile {
public:
    FailOnTemporaryFile(Call call, int error);
    ~FailOnTemporaryFile();
    FailOnTemporaryFile(const FailOnTemporaryFile&) = delete;
    FailOnTemporaryFile& operator=(const FailOnTemporaryFile&) = delete;
    // How often the call failed.
    int Failures() const;
};

// Makes every exclusive rename (renameat2 with RENAME_NOREPLACE) fail with EINVAL, as on a file
// system that has none, while one lives.
class NoExclusiveRename {
public:
    NoExclusiveRename();
    ~NoExclusiveRename();
    NoExclusiveRename(const NoExclusiveRename&) = delete;
    NoExclusiveRename& operator=(const NoExclusiveRename&) = delete;
    // How many renames it refused.
    int Refusals() const;
};

}  // namespace faulty

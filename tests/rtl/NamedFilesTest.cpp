// Reading a file by name follows the same link rule as writing one: links that another user
// planted lead nowhere, whether they are the file or a folder on the way, in a sticky folder, a
// folder shared by a group or a folder of his own.
#include "framework/rtl/NamedFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "framework/rtl/Classes.h"
#include "framework/rtl/IniFiles.h"
#include "tests/common/AsUser.h"
#include "tests/rtl/TempFolder.h"

using namespace rtl;

namespace {

constexpr uid_t Victim = testuser::Nobody;
constexpr uid_t Planter = testuser::Other;
constexpr gid_t Team = 65530;  // a group both are in
// What the victim keeps to himself, in a form the ini class reads too.
constexpr const char* Private = "[History]\nLast Dir=/the victim's private folder/\n";

void Own(const String& path, uid_t user, gid_t group)
{
    ASSERT_EQ(lchown(path.c_str(), user, group), 0) << path;
}

void Link(const String& target, const String& link)
{
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

// The bytes read through a memory stream, or the message of what the read raised.
std::string ReadOrRefusal(const String& name)
{
    try {
        TMemoryStream bytes;
        bytes.LoadFromFile(name);
        return std::string(reinterpret_cast<const char*>(bytes.Memory()), size_t(bytes.Size()));
    } catch (const Exception& e) {
        return e.Message();
    }
}

struct ReadCase {
    const char* label;
    String name;  // under the test's folder
    String link;  // the link that is not followed (under the test's folder); empty: read
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.label; }

class ReadByName : public ::testing::TestWithParam<ReadCase> {
protected:
    void SetUp() override
    {
        if (!testuser::CanSwitchUser()) GTEST_SKIP() << testuser::NotRoot;
        const String root = tmp.Path();
        chmod(root.c_str(), 0755);
        for (const char* folder : {"home", "home/Pictures", "shared", "team", "planters"})
            std::filesystem::create_directory(root + "/" + folder);
        for (const char* folder : {"home", "home/Pictures"}) Own(root + "/" + folder, Victim, Victim);
        chmod((root + "/home").c_str(), 0700);
        chmod((root + "/shared").c_str(), 01777);
        Own(root + "/team", 0, Team);
        chmod((root + "/team").c_str(), 02775);
        Own(root + "/planters", Planter, Planter);
        const String picture = root + "/home/Pictures/private.jpg";
        TempFolderFixture::Put(picture, Private);
        Own(picture, Victim, Victim);
        chmod(picture.c_str(), 0600);

        Link(picture, root + "/shared/roots.jpg");
        testuser::RunAsUser(Victim, Team, [&] {
            Link(picture, root + "/shared/mine.jpg");
            Link("party2.jpg", root + "/shared/mine-to-his.jpg");
            Link(root + "/home", root + "/team/my-home");
        });
        testuser::RunAsUser(Planter, Team, [&] {
            Link(picture, root + "/shared/party2.jpg");
            Link(picture, root + "/team/party2.jpg");
            Link(picture, root + "/planters/party2.jpg");
            Link(root + "/home/Pictures", root + "/team/pictures");
            Link("pictures", root + "/team/again");
        });
        testuser::RunAsUser(Victim, Team, [&] {
            Link(root + "/planters/party2.jpg", root + "/home/via.jpg");
            Link(picture, root + "/shared/given.jpg");
        });
        // A second name for the user's own link, in a folder others may write to: where
        // fs.protected_hardlinks is 0, any user may give one; root stands in for him here.
        ASSERT_EQ(link((root + "/shared/given.jpg").c_str(), (root + "/shared/party3.jpg").c_str()), 0);
    }

    TempFolderFixture tmp;
};

TEST_P(ReadByName, OnlyLinksOfTheUserOrRootAreFollowed)
{
    const ReadCase& c = GetParam();
    const String name = tmp.Path() + "/" + c.name;
    const String refusal = "Cannot open file \"" + name + "\". \"" + tmp.Path() + "/" + c.link +
                           "\" is a symbolic link that another user made, so it is not followed.";
    testuser::RunAsUser(Victim, Team, [&] {
        const TFileFacts facts = FindFileFacts(name);
        const String lastDir = TIniFile(name).ReadString("History", "Last Dir", "(none)");
        if (c.link.empty()) {
            EXPECT_EQ(ReadOrRefusal(name), Private);
            EXPECT_TRUE(facts.Found);
            EXPECT_EQ(facts.Size, int64_t(std::string(Private).size()));
            EXPECT_EQ(lastDir, "/the victim's private folder/");
        } else {
            EXPECT_EQ(ReadOrRefusal(name), refusal);
            EXPECT_FALSE(facts.Found);
            EXPECT_EQ(lastDir, "(none)");  // as a settings file that holds none of the keys
            EXPECT_THROW(OpenNamedFile(name, O_RDONLY), EFOpenError);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Links, ReadByName,
    ::testing::Values(ReadCase{"HisLinkInASharedStickyFolder", "shared/party2.jpg", "shared/party2.jpg"},
                      ReadCase{"HisLinkInAGroupFolder", "team/party2.jpg", "team/party2.jpg"},
                      ReadCase{"HisLinkInHisOwnFolder", "planters/party2.jpg", "planters/party2.jpg"},
                      ReadCase{"HisLinkAsAFolderOnTheWay", "team/pictures/private.jpg", "team/pictures"},
                      ReadCase{"HisLinkToHisLinkToAFolder", "team/again/private.jpg", "team/again"},
                      ReadCase{"OwnLinkToHisLink", "shared/mine-to-his.jpg", "shared/party2.jpg"},
                      ReadCase{"OwnLinkToHisLinkInHisFolder", "home/via.jpg", "planters/party2.jpg"},
                      ReadCase{"OwnLink", "shared/mine.jpg", ""},
                      ReadCase{"RootsLink", "shared/roots.jpg", ""},
                      ReadCase{"OwnLinkAsAFolderOnTheWay", "team/my-home/Pictures/private.jpg", ""},
                      ReadCase{"NoLink", "home/Pictures/private.jpg", ""},
                      ReadCase{"OwnLinkWithASecondName", "shared/party3.jpg", "shared/party3.jpg"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// The user's own link in a group folder, swapped again and again with another user's link of the
// same folder (each swap one atomic rename): whatever moment a read lands on, it reads through the
// user's link or is refused, never reads through the other one's.
TEST(ReadByNameRace, ALinkSwappedBetweenItsCheckAndItsReadingIsNotFollowed)
{
    if (!testuser::CanSwitchUser()) GTEST_SKIP() << testuser::NotRoot;
    TempFolderFixture tmp;
    const String root = tmp.Path();
    chmod(root.c_str(), 0755);
    for (const char* folder : {"home", "team"}) std::filesystem::create_directory(root + "/" + folder);
    Own(root + "/home", Victim, Victim);
    chmod((root + "/home").c_str(), 0700);
    Own(root + "/team", 0, Team);
    chmod((root + "/team").c_str(), 02775);
    const String picture = root + "/home/private.jpg", shown = root + "/shown.jpg";
    TempFolderFixture::Put(picture, Private);
    Own(picture, Victim, Victim);
    chmod(picture.c_str(), 0600);
    TempFolderFixture::Put(shown, "shown to all");
    chmod(shown.c_str(), 0644);
    const String latest = root + "/team/latest", his = root + "/team/his";
    testuser::RunAsUser(Victim, Team, [&] { Link(shown, latest); });
    testuser::RunAsUser(Planter, Team, [&] { Link(picture, his); });

    // The other user swaps the two links until the pipe is closed.
    int stop[2];
    ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        close(stop[1]);
        if (setgroups(0, nullptr) != 0 || setresgid(Team, Team, Team) != 0 || setresuid(Planter, Planter, Planter) != 0)
            _exit(2);
        fcntl(stop[0], F_SETFL, O_NONBLOCK);
        for (unsigned n = 0;; ++n) {
            if (renameat2(AT_FDCWD, latest.c_str(), AT_FDCWD, his.c_str(), RENAME_EXCHANGE) != 0) _exit(3);
            char byte;
            if (n % 64 == 0 && read(stop[0], &byte, 1) == 0) _exit(0);
        }
    }
    close(stop[0]);
    testuser::RunAsUser(Victim, Team, [&] {
        int followed = 0, refused = 0, leaked = 0;
        for (int i = 0; i < 20000 && leaked == 0; ++i) {
            const std::string read = ReadOrRefusal(latest);
            if (read == "shown to all") ++followed;
            else if (read == Private) ++leaked;
            else ++refused;
        }
        EXPECT_EQ(leaked, 0) << "read through the other user's link, after " << followed << " reads through the "
                             << "user's own and " << refused << " refusals";
    });
    close(stop[1]);
    int status = 0;
    ASSERT_EQ(waitpid(swapper, &status, 0), swapper);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the swapping user failed: " << status;
}

}  // namespace

namespace {

// Where any user may hard link any file (fs.protected_hardlinks 0; root stands in for him here),
// another user can give the user's private picture a second name in a folder he may write to.
// Read by that name, it is refused; by a name in the user's own folder it reads as ever.
TEST(ReadBySecondName, AUsersFileNamedAgainWhereOthersWriteIsNotRead)
{
    if (!testuser::CanSwitchUser()) GTEST_SKIP() << testuser::NotRoot;
    TempFolderFixture tmp;
    const String root = tmp.Path();
    chmod(root.c_str(), 0755);
    for (const char* folder : {"home", "home/Pictures", "shared", "team", "planters"})
        std::filesystem::create_directory(root + "/" + folder);
    for (const char* folder : {"home", "home/Pictures"}) Own(root + "/" + folder, Victim, Victim);
    chmod((root + "/home").c_str(), 0711);
    chmod((root + "/home/Pictures").c_str(), 0755);
    chmod((root + "/shared").c_str(), 01777);
    Own(root + "/team", 0, Team);
    chmod((root + "/team").c_str(), 02775);
    Own(root + "/planters", Planter, Planter);
    const String picture = root + "/home/Pictures/private.jpg";
    TempFolderFixture::Put(picture, Private);
    Own(picture, Victim, Victim);
    chmod(picture.c_str(), 0600);
    for (const char* name : {"shared/party4.jpg", "team/party4.jpg", "planters/party4.jpg", "home/Pictures/again.jpg"})
        ASSERT_EQ(link(picture.c_str(), (root + "/" + name).c_str()), 0) << name;

    testuser::RunAsUser(Victim, Team, [&] {
        for (const char* name : {"shared/party4.jpg", "team/party4.jpg", "planters/party4.jpg"}) {
            const String path = root + "/" + name;
            EXPECT_EQ(ReadOrRefusal(path), "Cannot open file \"" + path +
                                                "\". It has a second name in a folder that others may write to, "
                                                "which another user may have given it, so it is not read.");
            EXPECT_EQ(TIniFile(path).ReadString("History", "Last Dir", "(none)"), "(none)") << name;
        }
        for (const char* name : {"home/Pictures/private.jpg", "home/Pictures/again.jpg"})
            EXPECT_EQ(ReadOrRefusal(root + "/" + name), Private) << name;
    });
}

}  // namespace

#include "framework/rtl/IniFiles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "tests/common/PeakMemory.h"
#include "tests/rtl/TempFolder.h"

using namespace rtl;

namespace {

class IniFile : public ::testing::Test {
protected:
    TempFolderFixture tmp;
    String path = tmp.File("vomix25.ini");
};

}  // namespace

TEST_F(IniFile, ReadIntegerDefaults)
{
    TempFolderFixture::Put(path,
                           "[Other]\nH=5\n"
                           "[frmADJUST]\r\nw = 640 \r\nZero=0\nText=wide\nHex=$20\nEmpty=\n\n"
                           "[Frmchoice]\nW=abc\n");
    struct Case {
        const char* section;
        const char* key;
        int expected;
    } const cases[] = {
        {"Frmadjust", "W", 640},   // sections and keys without case, blanks around both
        {"Frmadjust", "H", -1},    // W with no H: H is the default
        {"Frmadjust", "Zero", 0},
        {"Frmadjust", "Text", -1},
        {"Frmadjust", "Hex", 32},
        {"Frmadjust", "Empty", -1},
        {"Frmchoice", "W", -1},
        {"Missing", "W", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(TIniFile(path).ReadInteger(c.section, c.key, -1), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(TIniFile(tmp.File("none.ini")).ReadInteger("Frmadjust", "W", 7), 7);
    EXPECT_EQ(TIniFile(tmp.Path()).ReadString("History", "Last Dir", "d"), "d");  // a folder, not a file
}

TEST_F(IniFile, WritesCreateTheFileAndAreReadAnewEveryCall)
{
    const String history = tmp.File("qorin7.ini");
    TIniFile ini(history);
    EXPECT_EQ(ini.ReadString("History", "Last Dir", ""), "");
    ini.WriteString("History", "Last Dir", "/home/u/Pictures/");
    EXPECT_EQ(TempFolderFixture::Get(history), "[History]\nLast Dir=/home/u/Pictures/\n");
    EXPECT_EQ(ini.ReadString("history", "LAST DIR", ""), "/home/u/Pictures/");

    TempFolderFixture::Put(history, "[History]\nLast Dir=  /home/u/My Pictures/ \t\n");
    EXPECT_EQ(ini.ReadString("History", "Last Dir", ""), "/home/u/My Pictures/");  // blanks around it go
    TempFolderFixture::Put(history, "[HISTORY]\nlast dir=/elsewhere/\n");  // changed behind its back
    EXPECT_EQ(ini.ReadString("History", "Last Dir", ""), "/elsewhere/");
    ini.WriteString("History", "Last Dir", "/x/");  // replaces the key in place
    ini.WriteInteger("History", "N", 3);            // adds to the end of the section
    ini.WriteInteger("Frmadjust", "W", 640);        // adds a section
    EXPECT_EQ(TempFolderFixture::Get(history), "[HISTORY]\nLast Dir=/x/\nN=3\n[Frmadjust]\nW=640\n");
}

// Writing what the file already says changes nothing on disk; any other value is written.
TEST_F(IniFile, AWriteThatChangesNothingLeavesTheFile)
{
    TempFolderFixture::Put(path, "[History]\r\nLast Dir=/x/\r\n");
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    TIniFile ini(path);
    ini.WriteString("history", "Last Dir", "/x/");
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
    EXPECT_EQ(TempFolderFixture::Get(path), "[History]\r\nLast Dir=/x/\r\n");

    ini.WriteString("History", "Last Dir", "/y/");
    EXPECT_EQ(TempFolderFixture::Get(path), "[History]\nLast Dir=/y/\n");
}

TEST_F(IniFile, WriteIntoAMissingFolderRaises)
{
    const String inMissing = tmp.File("no/qorin7.ini");
    try {
        TIniFile(inMissing).WriteString("History", "Last Dir", "/x/");
        FAIL();
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + inMissing);
    }
}

// The folder is read-only to the writer; as root the write is tried by an unprivileged child.
TEST_F(IniFile, UnwritableFolderRaisesAndKeepsTheOldFile)
{
    const String old = "[Frmadjust]\nW=640\n";
    TempFolderFixture::Put(path, old);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(chmod(tmp.Path().c_str(), 0555), 0);
    const auto tryWrite = [&]() -> String {
        try {
            TIniFile(path).WriteInteger("Frmadjust", "H", 480);
        } catch (const EIniFileException& e) {
            return e.Message();
        }
        return "(nothing raised)";
    };
    if (geteuid() != 0) {
        EXPECT_EQ(tryWrite(), "Unable to write to " + path);
    } else {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
            _exit(dropped && tryWrite() == "Unable to write to " + path ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    chmod(tmp.Path().c_str(), 0755);
    EXPECT_EQ(TempFolderFixture::Get(path), old);
    EXPECT_EQ(TIniFile(path).ReadInteger("Frmadjust", "W", 0), 640);
}

// A write that fails half-way (a full disk) leaves the old file whole and no stray file behind.
TEST_F(IniFile, FailedWriteKeepsTheOldFile)
{
    const String old = "[History]\nLast Dir=/old/\n";
    TempFolderFixture::Put(path, old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            TIniFile(path).WriteString("History", "Last Dir", String(100, 'x'));
        } catch (const EIniFileException&) {
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(TempFolderFixture::Get(path), old);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path())) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

// A read-only file is not replaced, a pipe is neither read nor written (and never waited on).
TEST_F(IniFile, ReadOnlyFilesAndPipesAreLeftAlone)
{
    const String old = "[History]\nLast Dir=/old/\n";
    TempFolderFixture::Put(path, old);
    chmod(path.c_str(), 0444);
    EXPECT_THROW(TIniFile(path).WriteString("History", "Last Dir", "/new/"), EIniFileException);
    EXPECT_EQ(TempFolderFixture::Get(path), old);
    EXPECT_EQ(TIniFile(path).ReadString("History", "Last Dir", ""), "/old/");

    const String pipe = tmp.File("pipe.ini");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    EXPECT_EQ(TIniFile(pipe).ReadString("History", "Last Dir", "none"), "none");
    EXPECT_THROW(TIniFile(pipe).WriteString("History", "Last Dir", "/new/"), EIniFileException);
}

TEST_F(IniFile, ValuesCannotBreakTheLineStructure)
{
    TIniFile ini(path);
    ini.WriteString("History", "Last Dir", "/a\n[History]\nLast Dir=/b/");
    ini.WriteInteger("History", "N", 1);
    EXPECT_EQ(ini.ReadString("History", "Last Dir", ""), "/a [History] Last Dir=/b/");
    EXPECT_EQ(ini.ReadInteger("History", "N", 0), 1);
}

namespace {

struct ReadCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* expected;  // "-" is the default
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class IniRead : public IniFile, public ::testing::WithParamInterface<ReadCase> {};

}  // namespace

// A section ends at the next header; the first section of a name is the one used.
TEST_P(IniRead, FindsTheKeyInItsOwnSectionOnly)
{
    const ReadCase& c = GetParam();
    TempFolderFixture::Put(path, c.text);
    EXPECT_EQ(TIniFile(path).ReadString(c.section, c.key, "-"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, IniRead,
    ::testing::Values(ReadCase{"KeyOfTheNextSection", "[A]\nx=1\n[B]\nk=2\n", "A", "k", "-"},
                      ReadCase{"KeyOfItsOwnSection", "[A]\nx=1\n[B]\nk=2\n", "B", "k", "2"},
                      ReadCase{"KeyOfALaterSectionOfTheSameName", "[A]\nx=1\n[B]\n[a]\nk=3\n", "A", "k", "-"},
                      ReadCase{"FirstKeyOfTheName", "[A]\nK=1\nk=2\n", "A", "k", "1"},
                      ReadCase{"KeyBeforeAnySection", "k=0\n[A]\nx=1\n", "A", "k", "-"},
                      ReadCase{"HeaderWithBlanksAndNoEnd", "  [ a \nk=4", "A", "k", "4"},
                      ReadCase{"QuotedValue", "[A]\nk=\"quoted value\"\n", "A", "k", "quoted value"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* after;  // once the key holds "9"
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class IniWrite : public IniFile, public ::testing::WithParamInterface<WriteCase> {};

}  // namespace

TEST_P(IniWrite, PutsTheKeyWhereItBelongs)
{
    const WriteCase& c = GetParam();
    TempFolderFixture::Put(path, c.before);
    TIniFile(path).WriteString(c.section, c.key, "9");
    EXPECT_EQ(TempFolderFixture::Get(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, IniWrite,
    ::testing::Values(
        WriteCase{"IntoItsSectionNotTheNext", "[A]\nx=1\n[B]\nk=2\n", "A", "k", "[A]\nx=1\nk=9\n[B]\nk=2\n"},
        WriteCase{"BeforeTheSectionsLastBlankLines", "[A]\nx=1\n\n \t\n[B]\n", "A", "k", "[A]\nx=1\nk=9\n\n \t\n[B]\n"},
        WriteCase{"BeforeBlankLinesAtTheEnd", "[A]\nx=1\n\n\n", "a", "k", "[A]\nx=1\nk=9\n\n\n"},
        WriteCase{"OverTheFirstKeyOfTheFirstSection", "[a]\nK=1\nk=2\n[A]\nk=3\n", "A", "k",
                  "[a]\nk=9\nk=2\n[A]\nk=3\n"},
        WriteCase{"NewSectionAtTheEnd", "; notes\nk=0\n[B]\nk=2", "A", "k", "; notes\nk=0\n[B]\nk=2\n[A]\nk=9\n"},
        WriteCase{"IntoAnEmptySection", "[A]", "A", "k", "[A]\nk=9\n"},
        WriteCase{"IntoAnEmptyFile", "", "A", "k", "[A]\nk=9\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines longer than what is read at a time, a line break split between two reads, a byte-order
// mark: each line is read whole, and a write keeps every other line as it was.
TEST_F(IniFile, LinesLongerThanOneReadAreReadWhole)
{
    const std::string head = "\xEF\xBB\xBF[A]\r\npad=";
    const std::string pad(16384 - 1 - head.size(), 'p');  // its "\r" ends one read, its "\n" starts the next
    const std::string value(40000, 'v');
    TempFolderFixture::Put(path, head + pad + "\r\nk=" + value + "\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "pad", ""), pad);
    EXPECT_EQ(ini.ReadString("A", "k", ""), value);
    ini.WriteInteger("A", "n", 1);
    EXPECT_EQ(TempFolderFixture::Get(path), "[A]\npad=" + pad + "\nk=" + value + "\nn=1\n");
}

// A file up to the limit is read and written whole; one byte more and it holds none of the keys,
// and a write to it is refused and leaves it as it was.
TEST_F(IniFile, FileBeyondTheLimitHoldsNoKeysAndIsNotWritten)
{
    const std::string keys = "[History]\nLast Dir=/x/\n";
    for (const int64_t size : {MaxIniFileSize, MaxIniFileSize + 1}) {
        SCOPED_TRACE(size);
        const std::string text = std::string(size_t(size) - keys.size(), '\n') + keys;
        TempFolderFixture::Put(path, text);
        TIniFile ini(path);
        const bool within = size <= MaxIniFileSize;
        EXPECT_EQ(ini.ReadString("History", "Last Dir", "none"), within ? "/x/" : "none");
        try {
            ini.WriteString("History", "N", "1");
            EXPECT_TRUE(within);
            EXPECT_EQ(TempFolderFixture::Get(path), text + "N=1\n");
        } catch (const EIniFileException& e) {
            EXPECT_FALSE(within);
            EXPECT_EQ(e.Message(), "Unable to write to " + path);
            EXPECT_EQ(TempFolderFixture::Get(path), text);
        }
    }
}

// A sparse file of 4 GB costs no disk; read whole it would cost 4 GB of memory.
TEST_F(IniFile, HugeFileCostsNoMemory)
{
    SKIP_UNDER_SANITIZERS();
    {
        std::ofstream(path) << "[History]\nLast Dir=/x/\n";
    }
    ASSERT_EQ(truncate(path.c_str(), off_t(4) << 30), 0);
    const testmemory::Outcome outcome = testmemory::RunLimited(32 * testmemory::MB, [&] {
        TIniFile ini(path);
        if (ini.ReadString("History", "Last Dir", "none") != "none") return 1;
        try {
            ini.WriteString("History", "Last Dir", "/y/");
        } catch (const EIniFileException& e) {
            return e.Message() == "Unable to write to " + path ? 0 : 2;
        }
        return 3;
    });
    ASSERT_TRUE(outcome.Finished) << "the child was killed";
    EXPECT_EQ(outcome.Result, 0);
    EXPECT_LT(outcome.PeakBytes, 4 * testmemory::MB);
    EXPECT_EQ(std::filesystem::file_size(path), uint64_t(4) << 30);
}

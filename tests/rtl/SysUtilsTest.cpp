/*
 * Tests the rtl system utilities: rounding and range-checked casts, integer parsing, trimming,
 * casing and Format, path splitting, file-system queries, TDateTime conversion, locale setup and
 * the private-folder check. Tests that change the locale or environment put them back before
 * returning. The tests that switch users skip unless the process can do so. Scratch folders come
 * from TempFolderFixture, and every file a test makes lives in one.
 */
#include "framework/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <locale>
#include <cmath>
#include <ctime>
#include <string>

#include "tests/common/AsUser.h"
#include "tests/rtl/TempFolder.h"

using namespace rtl;

// Exact halves go to the even neighbour on both signs: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
// Other values go to the nearest integer. 1e15 + 0.5 is exact in a double, since the step there is
// 0.125, so it is a true half and lands on the even 1000000000000000.
TEST(Round, HalvesGoToTheEvenNeighbour)
{
    struct Case {
        double value;
        int64_t expected;
    } const cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
        {0.49, 0}, {0.51, 1}, {4.5, 4}, {-2.6, -3}, {1e15 + 0.5, 1000000000000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Round(c.value), c.expected) << "double " << c.value;
        EXPECT_EQ(Round(static_cast<long double>(c.value)), c.expected) << "long double " << c.value;
        // A float has 24 bits of mantissa and cannot hold 1e15 + 0.5, so the cast would change the
        // value; only small values are tried as float.
        if (c.value < 1e6) {
            EXPECT_EQ(Round(static_cast<float>(c.value)), c.expected) << "float " << c.value;
        }
    }
    // Trunc cuts toward zero, so -2.9 gives -2, not -3.
    EXPECT_EQ(Trunc(-2.9), -2);
    // A value beyond the int64 range and NaN both raise ERangeError rather than yielding some
    // integer.
    EXPECT_THROW(Round(1e300), ERangeError);
    EXPECT_THROW(Round(std::nan("")), ERangeError);
}

TEST(CheckedCast, RaisesRangeErrorOutsideTheTarget)
{
    // Each target's exact limits pass and one step past fails. A negative value for an unsigned
    // target raises rather than wrapping around.
    EXPECT_EQ(CheckedCast<uint8_t>(255), 255);
    EXPECT_THROW(CheckedCast<uint8_t>(256), ERangeError);
    EXPECT_THROW(CheckedCast<uint8_t>(-1), ERangeError);
    EXPECT_EQ(CheckedCast<uint16_t>(65535), 65535);
    EXPECT_THROW(CheckedCast<uint16_t>(65536), ERangeError);
    EXPECT_EQ(CheckedCast<int16_t>(-32768), -32768);
    EXPECT_THROW(CheckedCast<int16_t>(-32769), ERangeError);
    // 1 << 31 is 2147483648, one past the largest int32.
    EXPECT_THROW(CheckedCast<int32_t>(int64_t{1} << 31), ERangeError);
    EXPECT_EQ(CheckedCast<uint32_t>(0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_THROW(CheckedCast<uint32_t>(-1), ERangeError);
    try {
        // 121 lies outside 1..120, so this raises with the fixed message checked below.
        RangeCheck(121, 1, 120);
        FAIL();
    } catch (const ERangeError& e) {
        EXPECT_STREQ(e.what(), "Range check error");
    }
}

TEST(Strings, StrToIntAcceptsBlanksAndHexAndRefusesTheRest)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    } const cases[] = {
        {"640", true, 640},       {"  640 ", true, 640},    {"\t-7\r\n", true, -7},
        {"+12", true, 12},        {"$1F", true, 31},        {"0x10", true, 16},
        {"$FFFFFFFF", true, -1},  {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},                   {"2147483648", false, 0},
        {"", false, 0},           {"  ", false, 0},         {"abc", false, 0},
        {"12a", false, 0},        {"1 2", false, 0},        {"$", false, 0},
        {"-", false, 0},          {"1.5", false, 0},
    };
    for (const Case& c : cases) {
        // The preset value is checked only when parsing succeeds; what a failed call leaves in it
        // is not examined.
        int value = 12345;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        // StrToIntDef returns the default exactly in the cases where TryStrToInt fails.
        EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99) << c.text;
    }
    try {
        StrToInt("12a");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'12a' is not a valid integer value");
    }
}

TEST(Strings, TrimAndCase)
{
    // Trim removes blanks and control bytes such as \x01 from both ends. Bytes of 0x80 and up,
    // like UTF-8 é, stay.
    EXPECT_EQ(Trim("\t a b \r\n"), "a b");
    EXPECT_EQ(Trim(" \x01 "), "");
    EXPECT_EQ(Trim("\xC3\xA9"), "\xC3\xA9");
    // UpperCase changes only ASCII letters; the é bytes pass through unchanged.
    EXPECT_EQ(UpperCase("sun.jpg \xC3\xA9"), "SUN.JPG \xC3\xA9");
    // Full upper-casing works whatever the process locale is (the test runs in "C").
    EXPECT_EQ(AnsiUpperCase("\xC3\xA9t\xC3\xA9.gif"), "\xC3\x89T\xC3\x89.GIF");       // été
    // Two-byte Cyrillic letters are mapped as well, not only Latin ones.
    EXPECT_EQ(AnsiUpperCase("\xD0\xBA\xD0\xBE\xD1\x82.tif"), "\xD0\x9A\xD0\x9E\xD0\xA2.TIF");  // кот
    EXPECT_EQ(AnsiUpperCase("a\xFF" "b"), "A\xFF" "B");  // bytes that are not UTF-8 are kept
    // The width is a minimum: 0x102 is padded to "0102", but 0x12345 keeps all five digits when 2
    // is asked.
    EXPECT_EQ(IntToHex(0x3A, 2), "3A");
    EXPECT_EQ(IntToHex(0x102, 4), "0102");
    EXPECT_EQ(IntToHex(0x12345, 2), "12345");
    // SameText compares without regard to case.
    EXPECT_TRUE(SameText("Frmadjust", "FRMADJUST"));
    EXPECT_FALSE(SameText("W", "H"));
}

TEST(Strings, Format)
{
    // Arguments of mixed types go in one list. "%%" gives a literal percent sign. Width, "-" for
    // left alignment, and a precision on %d, which zero-pads 7 to "007", all work as in printf.
    EXPECT_EQ(Format("Unable to write to %s", {"/a/b.ini"}), "Unable to write to /a/b.ini");
    EXPECT_EQ(Format("List index out of bounds (%d)", {-1}), "List index out of bounds (-1)");
    EXPECT_EQ(Format("%s x %d, %d%%", {"w", 3, 4L}), "w x 3, 4%");
    EXPECT_EQ(Format("[%5d|%-4s|%.3d]", {42, "ab", 7}), "[   42|ab  |007]");
    EXPECT_EQ(Format("no args", {}), "no args");
    // Too few arguments and a conversion Format does not support, here %x, both raise
    // EConvertError.
    EXPECT_THROW(Format("%d and %d", {1}), EConvertError);
    EXPECT_THROW(Format("%x", {1}), EConvertError);
}

TEST(Paths, Parts)
{
    struct Case {
        const char* path;
        const char* filePath;
        const char* dir;
        const char* name;
        const char* ext;
        const char* changed;  // ChangeFileExt(path, ".png")
    } const cases[] = {
        {"/home/u/sun.jpg", "/home/u/", "/home/u", "sun.jpg", ".jpg", "/home/u/sun.png"},
        {"/home/u/a.b.jpg", "/home/u/", "/home/u", "a.b.jpg", ".jpg", "/home/u/a.b.png"},
        {"/home/my.pics/sun", "/home/my.pics/", "/home/my.pics", "sun", "", "/home/my.pics/sun.png"},
        {"/home/u/", "/home/u/", "/home/u", "", "", "/home/u/.png"},
        {"sun.jpg", "", "", "sun.jpg", ".jpg", "sun.png"},
        {"/sun", "/", "/", "sun", "", "/sun.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.filePath) << c.path;
        EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(ChangeFileExt(c.path, ".png"), c.changed) << c.path;
    }
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
    // The root keeps its only slash.
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
    EXPECT_EQ(ExecutableFolder().back(), '/');
    EXPECT_TRUE(DirectoryExists(ExecutableFolder()));
}

TEST(FileSystem, ExistsCreateRename)
{
    TempFolderFixture tmp;
    ASSERT_FALSE(tmp.Path().empty());
    const String sub = tmp.File("sub");
    EXPECT_FALSE(DirectoryExists(sub));
    // CreateDir makes a single level, so "x/y" fails while "x" is missing. FileExists is false for
    // a folder.
    EXPECT_TRUE(CreateDir(sub));
    EXPECT_TRUE(DirectoryExists(sub));
    EXPECT_FALSE(FileExists(sub));
    EXPECT_FALSE(CreateDir(tmp.File("x/y")));  // one level only

    const String link = tmp.File("link");
    ASSERT_EQ(symlink(sub.c_str(), link.c_str()), 0);
    // DirectoryExists follows the link to the folder.
    EXPECT_TRUE(DirectoryExists(link));

    TempFolderFixture::Put(tmp.File("a"), "old");
    EXPECT_TRUE(FileExists(tmp.File("a")));
    EXPECT_TRUE(DeleteFile(tmp.File("a")));
    // A second delete of the same file reports false.
    EXPECT_FALSE(DeleteFile(tmp.File("a")));
}

// A name is taken by whatever stands there, a link that leads nowhere or to a folder included.
TEST(FileSystem, NameTakenByAnythingThatStandsThere)
{
    TempFolderFixture tmp;
    TempFolderFixture::Put(tmp.File("file"), "x");
    ASSERT_TRUE(CreateDir(tmp.File("folder")));
    ASSERT_EQ(mkfifo(tmp.File("pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink(tmp.File("missing").c_str(), tmp.File("dangling").c_str()), 0);
    ASSERT_EQ(symlink(tmp.File("folder").c_str(), tmp.File("to-folder").c_str()), 0);
    // A link that points at itself; resolving it can never end.
    ASSERT_EQ(symlink(tmp.File("loop").c_str(), tmp.File("loop").c_str()), 0);
    for (const char* name : {"file", "folder", "pipe", "dangling", "to-folder", "loop"})
        EXPECT_TRUE(NameTaken(tmp.File(name))) << name;
    // A missing name, a name under a missing folder, and the empty path are all free.
    EXPECT_FALSE(NameTaken(tmp.File("missing")));
    EXPECT_FALSE(NameTaken(tmp.File("missing/file")));
    EXPECT_FALSE(NameTaken(""));
}

TEST(FileSystem, FindFilesMatchesPlainVisibleFilesWithoutCase)
{
    TempFolderFixture tmp;
    for (const char* name : {"a.JPG", "b.jpg", "c.jpeg", "d", ".hidden.jpg", "\xC3\xA9.jpg"})
        TempFolderFixture::Put(tmp.File(name), "x");
    ASSERT_TRUE(CreateDir(tmp.File("folder.jpg")));
    // FindFiles makes no promise of order, so results are sorted before comparing.
    const auto sorted = [](std::vector<String> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    using V = std::vector<String>;
    // Matching ignores case, and hidden dot-files and folders are skipped. The folder may have a
    // trailing slash. "*.*" also matches "d", which has no dot. "?" takes the two-byte é as one
    // character.
    EXPECT_EQ(sorted(FindFiles(tmp.Path(), "*.jpg")), (V{"a.JPG", "b.jpg", "\xC3\xA9.jpg"}));
    EXPECT_EQ(sorted(FindFiles(tmp.Path() + "/", "*.*")), (V{"a.JPG", "b.jpg", "c.jpeg", "d", "\xC3\xA9.jpg"}));
    EXPECT_EQ(sorted(FindFiles(tmp.Path(), "?.jp*")), (V{"a.JPG", "b.jpg", "c.jpeg", "\xC3\xA9.jpg"}));
    EXPECT_TRUE(FindFiles(tmp.File("missing"), "*.*").empty());
    // Every entry of the name, whatever it is.
    ASSERT_EQ(symlink(tmp.File("nowhere").c_str(), tmp.File("gone.jpg").c_str()), 0);
    // FindEntries also returns folders and dangling links, but not dot-files. It is compared
    // unsorted, so this expects byte order, which puts é last.
    EXPECT_EQ(FindEntries(tmp.Path(), "*.jpg"), (V{"a.JPG", "b.jpg", "folder.jpg", "gone.jpg", "\xC3\xA9.jpg"}));
    EXPECT_TRUE(FindEntries(tmp.File("missing"), "*.*").empty());
}

TEST(FileFacts, SizeAndTimes)
{
    TempFolderFixture tmp;
    const String file = tmp.File("f.bin");
    TempFolderFixture::Put(file, "12345");
    // Modified is compared in local time against the current year. Created is only checked to be
    // no earlier than 1970.
    const TFileFacts facts = FindFileFacts(file);
    ASSERT_TRUE(facts.Found);
    EXPECT_EQ(facts.Size, 5);
    const time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(facts.Modified.Year, local.tm_year + 1900);
    EXPECT_GE(facts.Created.Year, 1970);
    EXPECT_FALSE(FindFileFacts(tmp.File("missing")).Found);
}

TEST(Dates, DaysSince18991230)
{
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2. The time of day is the fraction: noon on
    // 2000-01-01 is 36526.5.
    EXPECT_EQ(SystemTimeToDateTime({1899, 12, 30}), 0.0);
    EXPECT_EQ(SystemTimeToDateTime({1900, 1, 1}), 2.0);
    EXPECT_EQ(SystemTimeToDateTime({2000, 1, 1, 12}), 36526.5);
    const TSystemTime st{2024, 2, 29, 23, 59, 58, 999};
    // A leap day at 23:59:58.999 must survive the round trip down to the millisecond.
    const TSystemTime back = DateTimeToSystemTime(SystemTimeToDateTime(st));
    EXPECT_EQ(back.Year, 2024);
    EXPECT_EQ(back.Month, 2);
    EXPECT_EQ(back.Day, 29);
    EXPECT_EQ(back.Hour, 23);
    EXPECT_EQ(back.Minute, 59);
    EXPECT_EQ(back.Second, 58);
    EXPECT_EQ(back.Milliseconds, 999);
}

TEST(Dates, DateTimeToStrLeavesOutMidnight)
{
    const String saved = setlocale(LC_ALL, nullptr);
    // C.UTF-8 gives month/day/two-digit-year dates. The process locale is saved and restored so
    // later tests see the old one.
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    EXPECT_EQ(DateTimeToStr(SystemTimeToDateTime({2026, 12, 10})), "12/10/26");
    EXPECT_EQ(DateTimeToStr(SystemTimeToDateTime({2026, 12, 10, 9, 21, 5})), "12/10/26 09:21:05");
    // Only an exact midnight drops the time part; one millisecond past midnight prints 00:00:00.
    EXPECT_EQ(DateTimeToStr(SystemTimeToDateTime({2026, 12, 10, 0, 0, 0, 1})), "12/10/26 00:00:00");
    setlocale(LC_ALL, saved.c_str());
}

TEST(Dates, InitLocaleSurvivesAnUnknownLocaleAndKeepsNumbersPlain)
{
    const String saved = setlocale(LC_ALL, nullptr);
    const char* lang = getenv("LC_ALL");
    const String savedLang = lang ? lang : "";
    // An unknown locale name makes InitLocale neither throw nor leave LC_NUMERIC other than "C".
    // The environment, the global C++ locale and the C locale are all restored after.
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    EXPECT_NO_THROW(InitLocale());
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    if (lang) setenv("LC_ALL", savedLang.c_str(), 1); else unsetenv("LC_ALL");
    std::locale::global(std::locale::classic());
    setlocale(LC_ALL, saved.c_str());
}

// Whose folder a path names, found without following another user's link; a path that cannot be
// examined is nobody's. Examined by an unprivileged user in a shared, sticky folder.
TEST(FileSystem, PrivateFolderIsOneFoundToBeTheUsersOwn)
{
    if (!testuser::CanSwitchUser()) GTEST_SKIP() << testuser::NotRoot;
    const uid_t user = testuser::Nobody, other = testuser::Other;
    TempFolderFixture tmp;
    // Sticky and writable by all, as a shared temporary folder is.
    ASSERT_EQ(chmod(tmp.Path().c_str(), 01777), 0);
    const auto folder = [&](const std::string& name, uid_t owner, mode_t mode) {
        // mkdir's mode is cut by the umask, so chmod sets the wanted mode after chown.
        ASSERT_EQ(mkdir(tmp.File(name).c_str(), 0700), 0);
        ASSERT_EQ(chown(tmp.File(name).c_str(), owner, owner), 0);
        ASSERT_EQ(chmod(tmp.File(name).c_str(), mode), 0);
    };
    const auto link = [&](const std::string& target, const std::string& name, uid_t owner) {
        ASSERT_EQ(symlink(tmp.File(target).c_str(), tmp.File(name).c_str()), 0);
        // lchown gives the link itself the owner, not its target.
        ASSERT_EQ(lchown(tmp.File(name).c_str(), owner, owner), 0);
    };
    folder("own", user, 0700);
    folder("own-readable", user, 0755);
    folder("group-writable", user, 0770);
    folder("others", other, 0700);
    folder("unsearchable", user, 0700);
    folder("unsearchable/inside", user, 0700);
    // Without search permission nothing inside can be examined, so "inside" must count as
    // nobody's.
    ASSERT_EQ(chmod(tmp.File("unsearchable").c_str(), 0600), 0);
    link("own", "own-link", user);
    // A link owned by root is followed like the user's own.
    link("own", "roots-link", 0);
    link("own-readable", "others-link", other);
    link("missing", "own-dangling-link", user);
    // A link of another user's to the shared folder itself, so "others-way/own" reaches the user's
    // own folder only through that link.
    link(".", "others-way", other);  // the shared folder again, by another user's link
    TempFolderFixture::Put(tmp.File("file"), "x");
    ASSERT_EQ(chown(tmp.File("file").c_str(), user, user), 0);

    const struct {
        const char* name;
        bool isPrivate;
    } cases[] = {
        {"own", true},           {"own-readable", true},      {"group-writable", false},
        {"others", false},       {"own-link", true},          {"roots-link", true},
        {"others-link", false},  {"own-dangling-link", false}, {"missing", false},
        {"unsearchable/inside", false}, {"file", false},      {"", false},
        {"others-way/own", false},
    };
    testuser::RunAsUser(user, user, [&] {
        for (const auto& c : cases)
            EXPECT_EQ(IsPrivateFolder(*c.name ? tmp.File(c.name) : ""), c.isPrivate) << c.name;
    });
}

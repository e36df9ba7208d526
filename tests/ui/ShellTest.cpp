// The shell: a program gets its parameters unchanged as one argument, never through a shell; the
// results follow the platform's convention; the scripted side records calls.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "framework/rtl/SysUtils.h"
#include "framework/ui/Seam.h"
#include "framework/ui/Shell.h"
#include "tests/common/CaseName.h"
#include "tests/ui/OpenerDesktop.h"

namespace {

using namespace ui;

// Each test gets its own folder under /tmp, made by mkdtemp from the template and removed with all
// its contents afterwards.
class ShellFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so tmpl then holds the new folder's name.
        char tmpl[] = "/tmp/ui shell XXXXXX";  // a blank in the folder name on purpose
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
    }
    // The single quotes keep the blank in the folder's name from splitting it into two arguments
    // for rm.
    void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }

    String Write(const String& name, const String& text, bool executable)
    {
        String path = Dir + "/" + name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before chmod and before any run.
        std::ofstream(path) << text;
        chmod(path.c_str(), executable ? 0755 : 0644);
        return path;
    }
    // The program runs on its own; its output file appears (atomically) when it is done.
    static String WaitFor(const String& path)
    {
        // Polls up to 1000 times at 10 ms each, about 10 seconds. If the file never appears, the
        // read gives an empty string and the test's comparison fails.
        for (int i = 0; i < 1000 && !rtl::FileExists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    String Dir;
};

// The script writes to a .part file and then renames it, so the output appears whole. The expected
// output is the parameters as exactly one argument, followed by the folder passed as the working
// folder.
TEST_F(ShellFolder, ParametersReachTheProgramUnchanged)
{
    // Writes each argument on a line of its own, then the working folder.
    String program = Write("echo args.sh",
                           "#!/bin/sh\nout=\"$(dirname \"$0\")/argv.txt\"\n"
                           "{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; pwd; } > \"$out.part\"\n"
                           "mv \"$out.part\" \"$out\"\n",
                           true);
    // Quotes, a variable, a command substitution, separators, redirection and wildcards: any shell
    // in between would change or split these.
    const String tricky = "my file \"quoted\" 'single' $HOME `id` ; rm -rf / | cat & > x * ?";
    EXPECT_EQ(ShellExecute(nullptr, "open", program, tricky, Dir, SW_SHOWMAXIMIZED), SE_OK);
    EXPECT_EQ(WaitFor(Dir + "/argv.txt"), "[" + tricky + "]\n" + Dir + "\n");
}

// A relative name beginning with a dash reaches the program prefixed with "./", so it cannot be
// read as an option.
TEST_F(ShellFolder, FileNameBeginningWithDashStaysAFileName)
{
    String program = Write("args.sh",
                           "#!/bin/sh\nout=\"$(dirname \"$0\")/argv.txt\"\n"
                           "{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"$out.part\"\n"
                           "mv \"$out.part\" \"$out\"\n",
                           true);
    EXPECT_EQ(ShellExecute(nullptr, "open", program, "-tempbitm.bmp", Dir, SW_SHOWMAXIMIZED), SE_OK);
    EXPECT_EQ(WaitFor(Dir + "/argv.txt"), "[./-tempbitm.bmp]\n");
}

struct FailCase {
    const char* what;
    const char* file;   // inside the folder unless absolute
    const char* dir;    // nullptr: none
    int result;
};

class ShellFailures : public ShellFolder, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ShellFailures, ResultBelow32)
{
    const FailCase& c = GetParam();
    Write("garbage.bin", "not a program at all\n", true);
    // An absolute or empty name is passed as it is; any other is joined to the test folder. The
    // garbage.bin written there has the execute bit but is not a program.
    String file = c.file[0] == '/' || c.file[0] == '\0' ? String(c.file) : Dir + "/" + c.file;
    String dir = c.dir ? Dir + "/" + c.dir : String();
    EXPECT_EQ(ShellExecute(nullptr, "open", file, "x", dir, SW_SHOWNORMAL), c.result) << c.what;
}

// Results below 32 are errors. A missing or empty name gives file-not-found, a missing working
// folder gives path-not-found, and an executable that will not run gives no-association.
INSTANTIATE_TEST_SUITE_P(Table, ShellFailures,
                         ::testing::Values(FailCase{"missing file", "nothing.exe", nullptr, SE_ERR_FNF},
                                           FailCase{"empty name", "", nullptr, SE_ERR_FNF},
                                           FailCase{"missing folder", "garbage.bin", "no such dir", SE_ERR_PNF},
                                           FailCase{"cannot be run", "garbage.bin", nullptr, SE_ERR_NOASSOC}),
                         [](const auto& info) { return testname::Word(info.param.what); });

// The scripted side answers from ShellResults in order and gives 42 once the queue is empty. It
// records each call's verb, file, parameters and show command.
TEST(ScriptedShell, RecordsAndAnswers)
{
    ScriptedSeam seam;
    seam.ShellResults = {2};
    EXPECT_EQ(ShellExecute(nullptr, "open", "/usr/bin/mtpaint", "/data/tempbitm.bmp", "", SW_SHOWMAXIMIZED), 2);
    EXPECT_EQ(ShellExecute(nullptr, "open", "mailto:support@example.org?Subject=Hi", "", "", SW_SHOWNORMAL), 42);
    ASSERT_EQ(seam.ShellCalls.size(), 2u);
    EXPECT_EQ(seam.ShellCalls[0].File, "/usr/bin/mtpaint");
    EXPECT_EQ(seam.ShellCalls[0].Params, "/data/tempbitm.bmp");
    EXPECT_EQ(seam.ShellCalls[0].ShowCmd, SW_SHOWMAXIMIZED);
    EXPECT_EQ(seam.ShellCalls[1].Verb, "open");
}

// ---- documents: always the desktop's opener ------------------------------------------------------

// A JPEG with an execute bit, as on FAT media; a script named like a picture.
String PutJpeg(const String& path)
{
    // The length is given explicitly because the header bytes include zeros. The 0755 mode adds
    // the execute bit.
    std::ofstream(path, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    chmod(path.c_str(), 0755);
    return path;
}

// Each test begins from the desktop that Arrange sets up; if that fails, the test stops with the
// reason from Problem.
class OpenerDesktop : public ::testing::Test, public TestDesktop {
protected:
    void SetUp() override
    {
        if (!Arrange()) FAIL() << Problem();
    }
};

// With no viewer installed, every document, mail address and web address gets no-association, even
// the JPEG with its execute bit. A missing file gives file-not-found.
TEST_F(OpenerDesktop, NoHandlerIsTold)
{
    std::ofstream(Dir + "/notes.txt") << "text\n";
    PutJpeg(Dir + "/photo.jpg");
    for (const String& what : {Dir + "/notes.txt", Dir + "/photo.jpg", String("mailto:support@example.org?Subject=Hi"),
                               String("https://example.org/downloads")}) {
        SCOPED_TRACE(what);
        EXPECT_EQ(ShellExecute(nullptr, "open", what, "", "", SW_SHOWMAXIMIZED), SE_ERR_NOASSOC);
    }
    EXPECT_EQ(ShellExecute(nullptr, "open", Dir + "/gone.jpg", "", "", SW_SHOWMAXIMIZED), SE_ERR_FNF);
}

// Opened gives the arguments the installed viewer received.
TEST_F(OpenerDesktop, DocumentGoesToItsHandlerWhichIsNotWaitedFor)
{
    InstallViewer("image/jpeg");
    const String photo = PutJpeg(Dir + "/photo.jpg");
    // The handler keeps running: the call returns while it does.
    EXPECT_EQ(ShellExecute(nullptr, "open", photo, "", "", SW_SHOWMAXIMIZED), SE_OK);
    EXPECT_EQ(Opened(), "[" + photo + "]\n");
}

// The execute bit does not make the script run: neither the script's "ran" file nor an "opened"
// file appears.
TEST_F(OpenerDesktop, ScriptNamedAsPictureIsNeverRun)
{
    InstallViewer("image/jpeg");
    const String script = Dir + "/holiday.jpg";
    std::ofstream(script) << "#!/bin/sh\ntouch '" << Dir << "/ran'\n";
    chmod(script.c_str(), 0755);
    // It is no JPEG, and nothing opens shell scripts here.
    EXPECT_EQ(ShellExecute(nullptr, "open", script, "", "", SW_SHOWMAXIMIZED), SE_ERR_NOASSOC);
    EXPECT_FALSE(rtl::FileExists(Dir + "/ran"));
    EXPECT_FALSE(rtl::FileExists(Dir + "/opened"));
}

// The working folder resolves the relative name, and the viewer gets it as "./-holiday.jpg", so
// the dash cannot start an option.
TEST_F(OpenerDesktop, DocumentNameBeginningWithDashStaysAFileName)
{
    InstallViewer("image/jpeg");
    PutJpeg(Dir + "/-holiday.jpg");
    EXPECT_EQ(ShellExecute(nullptr, "open", "-holiday.jpg", "", Dir, SW_SHOWMAXIMIZED), SE_OK);
    EXPECT_EQ(Opened(), "[./-holiday.jpg]\n");
}

}  // namespace

// "Save All Images": numbered names, one quality question, replace questions, the final message.
#include <filesystem>

#include "save_codecs.h"
#include "framework/ui/Application.h"
#include "tests/common/PeakMemory.h"
#include "tests/common/CaseName.h"
#include "view_fixture.h"

namespace {

using viewtest::ViewerTest;

// The hint is shown first, before the file dialog, on every Save All.
const std::string kHint =
    "Hint: A window will now open and ask you to enter a file name. Since you have chosen to save ALL images, a "
    "number will be appended to the end of each file name as all image segments are saved (i.e. If you enter "
    "sunset.jpg as your image name, the image segments will be named sunset1.jpg, sunset2.jpg, etc)";

// The tests pass the folder with its trailing slash, as the message ends with it.
std::string FinalMessage(const std::string& folder)
{
    return "All image segments have now been saved. These images were saved in the following folder: " + folder;
}

// Four 40×32 segments give sunset1–4.jpg. JPEG allows a difference of up to 12, and with no
// quality answer given, the tables match those for quality 85.
TEST_F(ViewerTest, SaveAllTwoByTwoAsJpeg)
{
    app::TFrmView& view = MakeViewer(2, 2, 40, 32);
    Seam.Files.push_back(File("sunset.jpg"));
    view.CmdSaveAll->Click();
    EXPECT_EQ(QualityDialogShowings(), 1);
    EXPECT_EQ(Seam.Texts(), (std::vector<std::string>{kHint, FinalMessage(Folder + "/")}));
    EXPECT_EQ(FolderEntries(Folder),
              (std::vector<std::string>{"sunset1.jpg", "sunset2.jpg", "sunset3.jpg", "sunset4.jpg"}));
    // Row-major: 1 and 2 are the first row.
    const int cells[4][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
    for (int n = 1; n <= 4; ++n) {
        gfx::TBitmap got;
        std::vector<unsigned> tables;
        ASSERT_TRUE(savetest::ReadJpeg(File("sunset" + std::to_string(n) + ".jpg"), got, &tables));
        EXPECT_EQ(got.Width(), 40);
        EXPECT_EQ(got.Height(), 32);
        EXPECT_LE(viewtest::MaxDifference(got, cells[n - 1][0], cells[n - 1][1]), 12) << n;
        EXPECT_EQ(tables, savetest::ReferenceTables(85));
    }
}

// While the files are written the cursor is the hourglass and the windows get to repaint (an event
// queued before runs then); the questions and messages before and after show the normal cursor.
TEST_F(ViewerTest, SaveAllWritesUnderTheHourglassAndLetsWindowsRepaint)
{
    if (!ui::GuiRunning()) GTEST_SKIP() << "no GUI";
    app::TFrmView& view = MakeViewer(2, 2, 40, 32);
    Seam.Files.push_back(File("busy.bmp"));
    ui::TCursor during = ui::crDefault;
    bool ranWhileWriting = false;
    // The queued event notes the cursor and whether exactly one message, the hint, had been shown.
    // Together these prove it ran while the files were being written.
    ui::QueueEvent([&] {
        during = ui::Screen().Cursor();
        ranWhileWriting = Seam.Messages.size() == 1;  // after the hint, before the final message
    });
    view.CmdSaveAll->Click();
    EXPECT_TRUE(ranWhileWriting);
    EXPECT_EQ(during, ui::crHourGlass);
    EXPECT_EQ(ui::Screen().Cursor(), ui::crDefault);
    EXPECT_EQ(FolderEntries(Folder).size(), 4u);
}

TEST_F(ViewerTest, SaveAllUsesTheQualityChosenOnceForEverySegment)
{
    app::TFrmView& view = MakeViewer(3, 1, 16, 16);
    // The quality is asked once, and 40 applies to all three files, as their quantization tables
    // show.
    AnswerQualityWith(40);
    Seam.Files.push_back(File("q.jpg"));
    view.CmdSaveAll->Click();
    EXPECT_EQ(QualityDialogShowings(), 1);
    for (int n = 1; n <= 3; ++n) {
        gfx::TBitmap got;
        std::vector<unsigned> tables;
        ASSERT_TRUE(savetest::ReadJpeg(File("q" + std::to_string(n) + ".jpg"), got, &tables));
        EXPECT_EQ(tables, savetest::ReferenceTables(40));
    }
}

// folder may itself hold a dot (shots.2024, v1.0), so the tests show that only the file-name part
// is split. png means PNG output: lossless and with no quality question.
struct NameCase {
    const char* folder;  // below the test folder; "" for the folder itself
    const char* chosen;
    std::vector<std::string> written;
    bool png;
};

class SaveAllNames : public ViewerTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SaveAllNames, NumberGoesBeforeTheExtensionOfTheFileNamePart)
{
    const NameCase& k = GetParam();
    // An empty folder string means the test folder itself.
    const std::string folder = *k.folder ? File(k.folder) : Folder;
    std::filesystem::create_directories(folder);
    app::TFrmView& view = MakeViewer(2, 1, 48, 40);
    Seam.Files.push_back(folder + "/" + k.chosen);
    view.CmdSaveAll->Click();
    EXPECT_EQ(FolderEntries(folder), k.written);
    EXPECT_EQ(Seam.Texts().back(), FinalMessage(folder + "/"));
    EXPECT_EQ(QualityDialogShowings(), k.png ? 0 : 1);
    for (size_t i = 0; i < k.written.size(); ++i) {
        gfx::TBitmap got;
        const std::string path = folder + "/" + k.written[i];
        if (k.png) ASSERT_TRUE(savetest::ReadPng(path, got));
        else ASSERT_TRUE(savetest::ReadJpeg(path, got));
        // There are 2 segments across and 1 down, so written[i] is row 1, column i + 1.
        EXPECT_LE(viewtest::MaxDifference(got, 1, int(i) + 1), k.png ? 0 : 12);
    }
}

// The number goes before the last dot of the name: a.b.jpg becomes a.b1.jpg. x.png.jpg is saved as
// JPEG, so the last extension picks the format. TILES.JPEG keeps its case.
INSTANTIATE_TEST_SUITE_P(
    Names, SaveAllNames,
    ::testing::Values(NameCase{"", "a.b.jpg", {"a.b1.jpg", "a.b2.jpg"}, false},
                      NameCase{"shots.2024", "sunset.png", {"sunset1.png", "sunset2.png"}, true},
                      NameCase{"shots.2024", "sunset.jpg", {"sunset1.jpg", "sunset2.jpg"}, false},
                      NameCase{"", "x.png.jpg", {"x.png1.jpg", "x.png2.jpg"}, false},
                      NameCase{"", "tiles.jpeg", {"tiles1.jpeg", "tiles2.jpeg"}, false},
                      NameCase{"", "TILES.JPEG", {"TILES1.JPEG", "TILES2.JPEG"}, false},
                      // The dialog adds the default extension to a name without one.
                      NameCase{"v1.0", "sunset", {"sunset1.JPG", "sunset2.JPG"}, false}),
    [](const auto& info) {
        const std::string folder = info.param.folder;
        // The case name is the chosen name, plus "_in_" and the folder when there is one.
        return testname::Word(info.param.chosen) + (folder.empty() ? "" : "_in_" + testname::Word(folder));
    });

// ".jpe" is treated as neither JPEG nor PNG, so a bitmap is written (it starts with "BM") and no
// quality is asked. With 1 across and 2 down, tiles2 is row 2, column 1.
TEST_F(ViewerTest, SaveAllAsBitmapWhenTheNameSaysNeither)
{
    app::TFrmView& view = MakeViewer(1, 2, 9, 7);
    Seam.Files.push_back(File("tiles.jpe"));
    view.CmdSaveAll->Click();
    EXPECT_EQ(FolderEntries(Folder), (std::vector<std::string>{"tiles1.jpe", "tiles2.jpe"}));
    EXPECT_EQ(viewtest::ReadFile(File("tiles2.jpe")).substr(0, 2), "BM");
    gfx::TBitmap got;
    got.LoadFromFile(File("tiles2.jpe"));
    EXPECT_EQ(viewtest::MaxDifference(got, 2, 1), 0);
    EXPECT_EQ(QualityDialogShowings(), 0);
}

// For JPEG the question quotes the full path; for PNG and BMP it gives only the file name in
// parentheses.
struct ExistingCase {
    const char* chosen;
    bool fullNameInQuestion;
};

class SaveAllExisting : public ViewerTest, public ::testing::WithParamInterface<ExistingCase> {};

// sunset2 and sunset4 exist: one question each, No keeps the old file silently, the rest is written.
TEST_P(SaveAllExisting, OneQuestionPerExistingFile)
{
    const ExistingCase k = GetParam();
    const std::string chosen = k.chosen;
    // The extension is taken from the first dot of the chosen name, so "sunset.jpg" gives ".jpg".
    const std::string ext = chosen.substr(chosen.find('.'));
    auto name = [&](int n) { return "sunset" + std::to_string(n) + ext; };
    viewtest::WriteFile(File(name(2)), "two");
    viewtest::WriteFile(File(name(4)), "four");
    app::TFrmView& view = MakeViewer(2, 2, 10, 10);
    Seam.Files.push_back(File(chosen));
    // The answers are used in order: OK to the hint, No for sunset2 (which keeps "two"), and Yes
    // for sunset4 (which is overwritten).
    Seam.Answers = {ui::mrOk, ui::mrNo, ui::mrYes};  // the hint, then the two questions
    view.CmdSaveAll->Click();
    auto question = [&](int n) {
        return k.fullNameInQuestion
            ? "This file name, " + File(name(n)) + ", already exists. Replace the existing file?"
            : "This file name (" + name(n) + ") already exists. Replace the existing file?";
    };
    EXPECT_EQ(Seam.Texts(), (std::vector<std::string>{kHint, question(2), question(4), FinalMessage(Folder + "/")}));
    EXPECT_EQ(viewtest::ReadFile(File(name(2))), "two");
    EXPECT_NE(viewtest::ReadFile(File(name(4))), "four");
    EXPECT_TRUE(rtl::FileExists(File(name(1))));
    EXPECT_TRUE(rtl::FileExists(File(name(3))));
    // Four files remain: 1 and 3 are new, 2 is the old one, and 4 is replaced.
    EXPECT_EQ(FolderEntries(Folder).size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaveAllExisting,
                         ::testing::Values(ExistingCase{"sunset.jpg", true}, ExistingCase{"sunset.png", false},
                                           ExistingCase{"sunset.bmp", false}),
                         [](const auto& info) { return testname::Word(info.param.chosen); });

// A second Save All over the files of the first, every question answered No: nothing is written,
// and the last message says so instead of calling them saved.
TEST_F(ViewerTest, SaveAllThatWritesNothingSaysSo)
{
    // Each format starts from an empty folder, so the first Save All writes all four files without
    // a question.
    for (const char* ext : {".jpg", ".png", ".bmp"}) {
        SCOPED_TRACE(ext);
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        app::TFrmView& view = MakeViewer(2, 2, 10, 10);
        Seam.Files.push_back(File(std::string("sunset") + ext));
        view.CmdSaveAll->Click();
        ASSERT_EQ(Seam.Texts().back(), FinalMessage(Folder + "/"));
        std::vector<std::string> before;
        for (int n = 1; n <= 4; ++n) before.push_back(viewtest::ReadFile(File("sunset" + std::to_string(n) + ext)));

        Seam.Messages.clear();
        Seam.Files.push_back(File(std::string("sunset") + ext));
        // OK to the hint, then No to each of the four questions. That makes six messages: the
        // hint, four questions and the last message.
        Seam.Answers = {ui::mrOk, ui::mrNo, ui::mrNo, ui::mrNo, ui::mrNo};
        view.CmdSaveAll->Click();
        ASSERT_EQ(Seam.Messages.size(), 6u);
        EXPECT_EQ(Seam.Texts().back(),
                  "No image segment has been saved: every file name was already taken, and each existing file was "
                  "kept. These files are in the following folder: " + Folder + "/");
        // Every existing file is left byte for byte as the first save wrote it.
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(viewtest::ReadFile(File("sunset" + std::to_string(n) + ext)), before[size_t(n - 1)]) << n;
    }
}

TEST_F(ViewerTest, SaveAllCancelledAfterTheHint)
{
    app::TFrmView& view = MakeViewer(2, 2, 10, 10);
    // No file chosen means the dialog was cancelled. Only the hint was shown and no quality was
    // asked, so the quality question comes after a file is chosen.
    Seam.Files.push_back(std::nullopt);
    view.CmdSaveAll->Click();
    EXPECT_EQ(Seam.Texts(), std::vector<std::string>{kHint});
    EXPECT_TRUE(FolderEntries(Folder).empty());
    EXPECT_EQ(QualityDialogShowings(), 0);
}

// Output comes from the clean copies, whatever the shown copies hold.
TEST_F(ViewerTest, SaveAllWritesCleanCopies)
{
    app::TFrmView& view = MakeViewer(2, 1, 30, 20);
    // The shown copy carries the fixture's ShownColour at (25, 15), yet each PNG must match its
    // clean cell exactly.
    ASSERT_EQ(app::ShownSegments(1, 1)->Picture().Bitmap().GetPixel(25, 15), viewtest::ShownColour);
    Seam.Files.push_back(File("clean.png"));
    view.CmdSaveAll->Click();
    for (int c = 1; c <= 2; ++c) {
        gfx::TBitmap got;
        ASSERT_TRUE(savetest::ReadPng(File("clean" + std::to_string(c) + ".png"), got));
        EXPECT_EQ(viewtest::MaxDifference(got, 1, c), 0);
    }
}

}  // namespace

namespace {

// However many segments are encoded at once, questions, messages, files and the stop at the first
// failure come in the order of the segments.
class SaveAllEncoders : public ViewerTest, public ::testing::WithParamInterface<int> {
protected:
    // Sets the number of segments encoded at once from the test's parameter, before the view is
    // made.
    void SetUp() override
    {
        ViewerTest::SetUp();
        app::SaveAllEncoders = GetParam();
    }
    // Puts the count back to 0 before the fixture is torn down, so later tests do not inherit it.
    void TearDown() override
    {
        app::SaveAllEncoders = 0;
        ViewerTest::TearDown();
    }
};

TEST_P(SaveAllEncoders, QuestionsAndFilesInSegmentOrder)
{
    for (const char* ext : {".png", ".jpg", ".bmp"}) {
        SCOPED_TRACE(ext);
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        Seam.Messages.clear();
        auto name = [&](int n) { return "s" + std::to_string(n) + ext; };
        // Files 2, 5 and 9 of the nine (3×3) already exist, each holding "old".
        for (int n : {2, 5, 9}) viewtest::WriteFile(File(name(n)), "old");
        app::TFrmView& view = MakeViewer(3, 3, 24, 16);
        Seam.Files.push_back(File(std::string("s") + ext));
        // OK to the hint, then No for s2, Yes for s5 and No for s9. Messages 1 to 3 must name
        // these files in that order.
        Seam.Answers = {ui::mrOk, ui::mrNo, ui::mrYes, ui::mrNo};
        view.CmdSaveAll->Click();
        const std::vector<ui::MessageRecord>& m = Seam.Messages;
        ASSERT_EQ(m.size(), 5u);
        EXPECT_NE(m[1].Text.find(name(2)), std::string::npos);
        EXPECT_NE(m[2].Text.find(name(5)), std::string::npos);
        EXPECT_NE(m[3].Text.find(name(9)), std::string::npos);
        EXPECT_EQ(m[4].Text, FinalMessage(Folder + "/"));
        EXPECT_EQ(viewtest::ReadFile(File(name(2))), "old");
        EXPECT_NE(viewtest::ReadFile(File(name(5))), "old");
        EXPECT_EQ(viewtest::ReadFile(File(name(9))), "old");
        // All nine names are present: six new files, s5 replaced, and s2 and s9 kept.
        EXPECT_EQ(FolderEntries(Folder).size(), 9u);
    }
}

// A folder where the fifth file should go: that write fails, the four before it stay, none after it
// is written and the final message does not come.
TEST_P(SaveAllEncoders, StopsAtTheFirstFailure)
{
    for (const char* ext : {".png", ".jpg"}) {
        SCOPED_TRACE(ext);
        std::filesystem::remove_all(Folder);
        // A folder named s5 with the extension blocks the fifth write.
        std::filesystem::create_directories(Folder + "/s5" + ext);
        Seam.Messages.clear();
        app::TFrmView& view = MakeViewer(3, 3, 24, 16);
        Seam.Files.push_back(File(std::string("s") + ext));
        view.CmdSaveAll->Click();
        // Only the hint and one error naming the blocked path are shown. The listing s1–s5 (s5
        // being the folder) shows that s6–s9 were never written.
        ASSERT_EQ(Seam.Messages.size(), 2u);
        EXPECT_EQ(Seam.Messages[1].Kind, ui::TMsgDlgType::mtError);
        EXPECT_NE(Seam.Messages[1].Text.find(File(std::string("s5") + ext)), std::string::npos)
            << Seam.Messages[1].Text;
        std::vector<std::string> expected;
        for (int n = 1; n <= 5; ++n) expected.push_back("s" + std::to_string(n) + ext);
        EXPECT_EQ(FolderEntries(Folder), expected);
    }
}

// Where no thread can be started for the encoders (no address space is left for a thread's
// stack), save all still writes every file, in order, with its usual messages.
TEST_P(SaveAllEncoders, WithoutThreadsEveryFileIsStillWritten)
{
    // The body returns 0 only when the final message came and all nine files are there. Finished
    // shows that the limited run got to its end.
    SKIP_UNDER_SANITIZERS();
    app::TFrmView& view = MakeViewer(3, 3, 24, 16);
    const testmemory::Outcome outcome = testmemory::RunLimited(6 * testmemory::MB, [&] {
        Seam.Files.push_back(File("s.png"));
        view.CmdSaveAll->Click();
        const bool finalMessage = Seam.Texts().back() == FinalMessage(Folder + "/");
        return finalMessage && FolderEntries(Folder).size() == 9 ? 0 : 1;
    });
    ASSERT_TRUE(outcome.Finished);
    EXPECT_EQ(outcome.Result, 0);
}

// Runs every test with 1, 2 and 8 encoders.
INSTANTIATE_TEST_SUITE_P(Counts, SaveAllEncoders, ::testing::Values(1, 2, 8),
                         [](const auto& info) { return std::to_string(info.param) + "_encoders"; });

}  // namespace

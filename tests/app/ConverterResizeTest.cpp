// The converter's preview: the bar's percent, the exact size, reset, the viewer, closing, and how
// the main window reaches the window.
#include "converter_fixture.h"
#include "tests/common/CaseName.h"
#include "tests/common/PeakMemory.h"

#include "framework/rtl/Memory.h"

namespace {

using convtest::ConverterTest;
using rtl::String;

// Right after creation, with no picture chosen, the bar sits at 100, every size label reads 0,
// ExactSizeMode starts off and ProgramFolder is the executable's folder.
TEST_F(ConverterTest, CreationLeavesAnEmptyPreviewAtOneHundredPercent)
{
    EXPECT_EQ(W().ScrollBar1->Position(), 100);
    EXPECT_EQ(W().Image1->Picture().Width(), 0);
    EXPECT_EQ(W().Image1->Picture().Height(), 0);
    EXPECT_EQ(W().LblNewWidth->Caption(), "0");
    EXPECT_EQ(W().LblNewHeight->Caption(), "0");
    EXPECT_EQ(W().Lblpercent->Caption(), "100%");
    EXPECT_FALSE(app::ExactSizeMode);
    EXPECT_EQ(app::ProgramFolder, rtl::ExecutableFolder());
}

// One table row holds a source size, a bar position and the preview size expected at that
// position.
struct PercentCase {
    int width, height, percent, newWidth, newHeight;
};

class PercentResize : public ConverterTest, public ::testing::WithParamInterface<PercentCase> {};

// Each case types into the width box first, so the test can see that a move of the bar empties it,
// keeps exact mode off and shows no message box.
TEST_P(PercentResize, RoundsHalvesToEven)
{
    const PercentCase k = GetParam();
    Choose(apptest::PatternBitmap(k.width, k.height));
    W().EdW->SetText("7");
    W().ScrollBar1->SetPosition(k.percent);
    EXPECT_EQ(W().Image1->Picture().Width(), k.newWidth);
    EXPECT_EQ(W().Image1->Picture().Height(), k.newHeight);
    EXPECT_EQ(W().LblNewWidth->Caption(), rtl::IntToStr(k.newWidth));
    EXPECT_EQ(W().LblNewHeight->Caption(), rtl::IntToStr(k.newHeight));
    EXPECT_EQ(W().Lblpercent->Caption(), rtl::IntToStr(k.percent) + "%");
    EXPECT_EQ(W().EdW->Text(), "");
    EXPECT_FALSE(app::ExactSizeMode);
    EXPECT_TRUE(Seam->Messages.empty());
}

// Halfway values round to the even neighbour. For example, 3 % of 50 is 1.5 and gives 2, 150 % of
// 3 is 4.5 and gives 4, 50 % of 101 is 50.5 and gives 50, and 50 % of 7 is 3.5 and gives 4. 1 % of
// 50 is 0.5 and gives 0, an empty preview.
INSTANTIATE_TEST_SUITE_P(Cases, PercentResize,
                         ::testing::Values(PercentCase{50, 50, 1, 0, 0}, PercentCase{50, 50, 3, 2, 2},
                                           PercentCase{3, 3, 150, 4, 4}, PercentCase{101, 75, 200, 202, 150},
                                           PercentCase{101, 60, 50, 50, 30}, PercentCase{7, 50, 50, 4, 25}),
                         [](const auto& info) {
                             // The case name spells out the whole row, e.g.
                             // "3x3_at_150_percent_is_4x4", so a failing case can be told apart by
                             // its name alone.
                             const PercentCase& k = info.param;
                             return std::to_string(k.width) + "x" + std::to_string(k.height) + "_at_" +
                                    std::to_string(k.percent) + "_percent_is_" + std::to_string(k.newWidth) + "x" +
                                    std::to_string(k.newHeight);
                         });

TEST_F(ConverterTest, EveryResizeDrawsFromTheLoadedPicture)
{
    // A flat picture stays flat at every size; a resize never starts from the last preview.
    gfx::TBitmap flat(40, 30, gfx::TPixelFormat::pf24bit);
    // Every pixel gets the same colour, so any value other than that colour in a preview shows
    // pixels that did not come from the picture.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) flat.SetPixel(x, y, gfx::RGB(10, 200, 90));
    Choose(flat);
    // The sizes go small, large, odd and back to 100, and each preview's width must equal
    // app::PercentOf for a width of 40.
    for (int p : {5, 200, 37, 100}) {
        W().ScrollBar1->SetPosition(p);
        const gfx::TBitmap preview = Preview();
        ASSERT_EQ(preview.Width(), app::PercentOf(p, 40));
        for (int y = 0; y < preview.Height(); ++y)
            for (int x = 0; x < preview.Width(); ++x) ASSERT_EQ(preview.GetPixel(x, y), gfx::RGB(10, 200, 90)) << p;
    }
    // At 100 % the preview has the loaded picture's pixels exactly.
    const gfx::TBitmap source = apptest::PatternBitmap(23, 17);
    Choose(source, "second.bmp");
    // Passing through 60 % first means a 100 % preview scaled up from the 60 % one would differ
    // from the source; a MaxDifference of 0 shows it is drawn from the loaded picture.
    W().ScrollBar1->SetPosition(60);
    W().ScrollBar1->SetPosition(100);
    EXPECT_EQ(convtest::MaxDifference(Preview(), source), 0);
}

TEST_F(ConverterTest, LoadingWithTheBarElsewhereShowsTheNewPictureAtItsSize)
{
    Choose(apptest::PatternBitmap(30, 20));
    W().ScrollBar1->SetPosition(50);
    // A new load puts the bar back at 100, so the 90 x 70 picture appears at full size rather than
    // at the 50 % left by the first one.
    Choose(apptest::PatternBitmap(90, 70), "larger.bmp");
    EXPECT_EQ(W().ScrollBar1->Position(), 100);
    EXPECT_EQ(W().Image1->Picture().Width(), 90);
    EXPECT_EQ(W().Image1->Picture().Height(), 70);
    EXPECT_EQ(W().LblOldWidth->Caption(), "Original Width: 90");
    EXPECT_EQ(W().LblNewHeight->Caption(), "70");
}

TEST_F(ConverterTest, ResetRunsTheResizeTwiceAtOneHundredAndOnceAtNinetyNine)
{
    Choose(apptest::PatternBitmap(64, 48));
    int runs = 0;
    // The existing handler is kept and called from the wrapper, so counting the runs changes
    // nothing else the bar does.
    auto handler = W().ScrollBar1->OnChange;
    W().ScrollBar1->OnChange = [&](ui::TObject* s) {
        ++runs;
        handler(s);
    };
    W().EdW->SetText("10");
    W().EdH->SetText("10");
    // BitBtn1 empties both exact boxes and brings the preview back to 100 %; with the bar already
    // at 100 the handler still runs twice, so the reset redraws even when the bar shows no move.
    W().BitBtn1->Click();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(W().Image1->Picture().Width(), 64);
    EXPECT_EQ(W().Lblpercent->Caption(), "100%");
    EXPECT_EQ(W().EdW->Text(), "");
    EXPECT_EQ(W().EdH->Text(), "");

    // From 99 the reset makes one run and ends at the full 64 x 48.
    W().ScrollBar1->SetPosition(99);
    runs = 0;
    W().BitBtn1->Click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(W().Image1->Picture().Width(), 64);
    EXPECT_EQ(W().Image1->Picture().Height(), 48);
}

TEST_F(ConverterTest, ExactSizeAndMovingTheBarAfterwards)
{
    Choose(apptest::PatternBitmap(64, 48));
    W().ScrollBar1->SetPosition(40);
    // The width is typed with spaces around it, and the calculation still reads 120.
    W().EdW->Type(" 120 ");
    W().EdH->Type("80");
    W().Button1->Click();
    EXPECT_EQ(W().Image1->Picture().Width(), 120);
    EXPECT_EQ(W().Image1->Picture().Height(), 80);
    EXPECT_EQ(W().LblNewWidth->Caption(), "120");
    EXPECT_EQ(W().LblNewHeight->Caption(), "80");
    // An exact preview has no percent, so the percent label is empty while the bar keeps its old
    // 40.
    EXPECT_EQ(W().Lblpercent->Caption(), "");
    EXPECT_EQ(W().ScrollBar1->Position(), 40);
    EXPECT_TRUE(app::ExactSizeMode);

    // Any move of the bar leaves exact mode, empties both boxes and scales again from the picture:
    // 50 % of 64 is 32.
    W().ScrollBar1->SetPosition(50);
    EXPECT_FALSE(app::ExactSizeMode);
    EXPECT_EQ(W().EdW->Text(), "");
    EXPECT_EQ(W().EdH->Text(), "");
    EXPECT_EQ(W().Image1->Picture().Width(), 32);
    EXPECT_EQ(W().Lblpercent->Caption(), "50%");
}

// One refused pair of inputs and the opening words of the message it must bring.
struct ExactCase {
    const char* width;
    const char* height;
    const char* message;  // the start of the message shown; nothing changes
};

class ExactRefused : public ConverterTest, public ::testing::WithParamInterface<ExactCase> {};

TEST_P(ExactRefused, TellsAndChangesNothing)
{
    const ExactCase k = GetParam();
    Choose(apptest::PatternBitmap(64, 48));
    // 99999 x 99999 pixels (40 GB) are beyond the room left under the limit on any machine.
    const testmemory::AddressSpaceLimit limit(256 * testmemory::MB);
    // The test stops if the address-space limit cannot be set, since the 99999 case depends on it.
    ASSERT_TRUE(limit.Set());
    // 50 % gives the 32 x 24 preview that every refused case must leave standing.
    W().ScrollBar1->SetPosition(50);
    W().EdW->Type(k.width);
    W().EdH->Type(k.height);
    W().Button1->Click();
    ASSERT_EQ(Texts().size(), 1u);
    // rfind from position 0 can only match at the start, so this checks that the message begins
    // with k.message while the rest may vary.
    EXPECT_EQ(Texts()[0].rfind(k.message, 0), 0u) << Texts()[0];
    EXPECT_EQ(W().Image1->Picture().Width(), 32);
    EXPECT_EQ(W().Image1->Picture().Height(), 24);
    EXPECT_EQ(W().Lblpercent->Caption(), "50%");
    EXPECT_FALSE(app::ExactSizeMode);
}

// Each case has its own message: an empty or blank box, a value below 1 in either box, a size too
// large to allocate, and text that is not a number. The case name joins the two inputs through
// testname::Word.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExactRefused,
    ::testing::Values(ExactCase{"", "80", "You must enter the width and height in the boxes on the left."},
                      ExactCase{"120", "  ", "You must enter the width and height in the boxes on the left."},
                      ExactCase{"0", "80", "The width and height must each be at least 1 pixel."},
                      ExactCase{"120", "-5", "The width and height must each be at least 1 pixel."},
                      ExactCase{"120", "0", "The width and height must each be at least 1 pixel."},
                      ExactCase{" 0 ", " 0 ", "The width and height must each be at least 1 pixel."},
                      ExactCase{"99999", "99999", "A new image of 99999 x 99999 pixels needs more memory"},
                      ExactCase{"12a", "80", "'12a' is not a valid integer value"}),
    [](const auto& info) { return testname::Word(info.param.width) + "_by_" + testname::Word(info.param.height); });

TEST_F(ConverterTest, ViewerGetsThePreviewAtItsSize)
{
    Choose(apptest::PatternBitmap(64, 48));
    W().ScrollBar1->SetPosition(150);
    // A tag of 5 left from before must not reach the viewer; it sees 0.
    app::Frmimgview->SetTag(5);
    // Clicking the preview and clicking BitBtn6 each show the viewer, hence two showings; 150 % of
    // 64 x 48 is 96 x 72.
    W().Image1->Click();
    W().BitBtn6->Click();
    EXPECT_EQ(ViewerShowings, 2);
    EXPECT_EQ(ViewerTag, 0);
    EXPECT_EQ(ViewerWidth, 96);
    EXPECT_EQ(ViewerHeight, 72);
    // Closed, it keeps no copy of the preview.
    EXPECT_EQ(app::Frmimgview->Image1->Picture().Graphic(), nullptr);
    EXPECT_EQ(app::Frmimgview->Image2->Picture().Graphic(), nullptr);
}

TEST_F(ConverterTest, MainWindowOpensTheConverterOnceAPictureIsLoaded)
{
    ui::TBitBtn& open = *app::FrmFirst->CmdConvert;
    EXPECT_FALSE(open.Enabled());
    EXPECT_TRUE(open.Visible());
    // A file that does not load leaves nothing to convert.
    Select(Pictures + "/missing.bmp");
    EXPECT_FALSE(open.Enabled());
    Choose(apptest::PatternBitmap(20, 10));
    EXPECT_TRUE(open.Enabled());
    open.Click();
    // The button shows only the converter window modally.
    EXPECT_EQ(Seam->ModalShown, std::vector<String>{"Frmadjust"});
    // The main window's other commands keep their places: the button covers none of them.
    for (ui::TControl* other : {static_cast<ui::TControl*>(app::FrmFirst->CmdSupport), static_cast<ui::TControl*>(app::FrmFirst->BitBtn4),
                                static_cast<ui::TControl*>(app::FrmFirst->Panel1), static_cast<ui::TControl*>(app::FrmFirst->LblWrite)}) {
        // Two rectangles are apart when one lies wholly left of, right of, above or below the
        // other; shared edges count as apart since the checks use <=.
        const gfx::TRect a = open.BoundsRect(), b = other->BoundsRect();
        EXPECT_TRUE(a.Right <= b.Left || b.Right <= a.Left || a.Bottom <= b.Top || b.Bottom <= a.Top) << other->Name();
    }
}

// Enter in the exact width or the exact height presses "Calculate": the preview takes the size
// and the converter stays open (the window's Default, "Exit", is not pressed).
TEST_F(ConverterTest, EnterInTheExactSizePressesCalculateAndTheConverterStays)
{
    Choose(apptest::PatternBitmap(64, 48));
    struct Seen {
        int width, height, result;
        bool shown;
    };
    std::vector<Seen> seen;
    // The handler runs while the converter is shown modally, so the keys are pressed inside that
    // modal state.
    Seam->OnShowModal = [&](ui::TForm& form) {
        ASSERT_EQ(&form, app::Frmadjust);
        // On each pass both boxes get fresh values and Enter goes to one of them: 120 x 80 with
        // Enter in EdW, then 30 x 20 with Enter in EdH. The resulting size tells which press took
        // effect.
        for (ui::TEdit* edit : {W().EdW, W().EdH}) {
            W().EdW->Type(edit == W().EdW ? "120" : "30");
            W().EdH->Type(edit == W().EdW ? "80" : "20");
            edit->PressKey('\r');
            // ModalResult and Visible are read right after the key, before BitBtn4 closes the
            // window.
            seen.push_back({W().Image1->Picture().Width(), W().Image1->Picture().Height(), form.ModalResult(),
                            form.Visible()});
        }
        // Clicking BitBtn4 ends the modal showing, so CmdConvert's Click can return.
        W().BitBtn4->Click();
    };
    app::FrmFirst->CmdConvert->Click();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].width, 120);
    EXPECT_EQ(seen[0].height, 80);
    EXPECT_EQ(seen[1].width, 30);
    EXPECT_EQ(seen[1].height, 20);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.result, ui::mrNone) << "the converter was closed";
        EXPECT_TRUE(s.shown);
    }
    EXPECT_TRUE(app::ExactSizeMode);
    EXPECT_TRUE(Texts().empty());
    // An empty ShellCalls shows that Enter did not reach a command of the main window.
    EXPECT_TRUE(Seam->ShellCalls.empty()) << "a main window's command was pressed";
    EXPECT_EQ(Seam->ModalShown, std::vector<String>{"Frmadjust"});
}

TEST_F(ConverterTest, ClosingStoresTheWindowSize)
{
    Choose(apptest::PatternBitmap(20, 10));
    W().SetBounds(W().Left(), W().Top(), 800, 560);
    for (ui::TButton* button : {static_cast<ui::TButton*>(W().BitBtn4), static_cast<ui::TButton*>(W().BitBtn5)}) {
        // The settings file is removed before each close, so 800 and 560 can only come from that
        // close; ReadInteger's default of 0 would show a missing entry.
        std::filesystem::remove(app::SettingsIniPath);
        // Each pass closes the window through a different button, first BitBtn4, then BitBtn5.
        Seam->OnShowModal = [&](ui::TForm&) { button->Click(); };
        W().ShowModal();
        rtl::TIniFile ini(app::SettingsIniPath);
        EXPECT_EQ(ini.ReadInteger("Frmadjust", "W", 0), 800);
        EXPECT_EQ(ini.ReadInteger("Frmadjust", "H", 0), 560);
        EXPECT_FALSE(W().Visible());
    }
}

}  // namespace

namespace {

// A percent the memory cannot hold: the bar goes back to the percent the preview shows, so the
// bar, the preview and the labels stay in step, whether the preview is a percent or an exact size.
TEST_F(ConverterTest, ARefusedPercentPutsTheBarBackWhereThePreviewIs)
{
    Choose(apptest::PatternBitmap(64, 48));
    W().ScrollBar1->SetPosition(50);
    // A base this wide cannot be doubled in memory.
    app::BaseWidth = 400000000;
    W().ScrollBar1->SetPosition(200);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].rfind("A new image of 800000000 x 96 pixels", 0), 0u) << Texts()[0];
    // The bar returns to 50, where the 32 x 24 preview still is.
    EXPECT_EQ(W().ScrollBar1->Position(), 50);
    EXPECT_EQ(W().Image1->Picture().Width(), 32);
    EXPECT_EQ(W().LblNewWidth->Caption(), "32");
    EXPECT_EQ(W().Lblpercent->Caption(), "50%");

    // The base width is set back to 64 before the exact size is calculated, and raised again only
    // for the refused move.
    app::BaseWidth = 64;
    W().EdW->Type("120");
    W().EdH->Type("80");
    W().Button1->Click();
    app::BaseWidth = 400000000;
    // With an exact preview shown, a refused 150 % puts the bar back at 50, its position before
    // the exact size, while exact mode, the boxes and the 120-wide preview remain.
    W().ScrollBar1->SetPosition(150);
    EXPECT_EQ(Texts().size(), 2u);
    EXPECT_EQ(W().ScrollBar1->Position(), 50);
    EXPECT_TRUE(app::ExactSizeMode);
    EXPECT_EQ(W().EdW->Text(), "120");
    EXPECT_EQ(W().Image1->Picture().Width(), 120);
    EXPECT_EQ(W().Lblpercent->Caption(), "");
    // BaseWidth is a global, so restoring it keeps the change from reaching later tests.
    app::BaseWidth = 64;
}

}  // namespace

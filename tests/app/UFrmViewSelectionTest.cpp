// The viewer's list selection, thumbnail, close button, grids and the guard of its commands.
#include "view_fixture.h"

#include "framework/ui/Forms.h"
#include "tests/common/CaseName.h"

namespace {

using viewtest::ViewerTest;

// Tests the segment viewer's selection and layout. Clicking a list entry must set the globals
// SelectedRow and SelectedCol, rename the save and print buttons after the entry, and load that
// cell's clean copy into the thumbnail. A table fixes how a segment's size sets the thumbnail box
// and its stretch flag. Other tests pin the form's design values, the save dialog's settings and
// the close button. They also cover SegmentGrid's range checks from 1 to 120, and how a viewer
// rebuilt after a split that made no segments answers every command with one message and nothing
// else.
struct SelectionCase {
    int entry;  // running number n of "Image #" n
    int row, col;
};

class ViewSelection : public ViewerTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(ViewSelection, ThreeAcrossTwoDownMapsEntryToCellAndCaptions)
{
    const SelectionCase k = GetParam();
    app::TFrmView& view = MakeViewer(3, 2, 40, 30);
    // Entries count from 1 and list indexes from 0. With 3 across, entry 5 is index 4, which gives
    // row 4 / 3 + 1 = 2 and column 4 % 3 + 1 = 2, as in the table.
    view.ListBox1->ClickItem(k.entry - 1);
    EXPECT_EQ(app::SelectedRow, k.row);
    EXPECT_EQ(app::SelectedCol, k.col);
    EXPECT_EQ(view.Cmdwork->Caption(), "Save Image #" + std::to_string(k.entry));
    EXPECT_EQ(view.CmdPrint->Caption(), "Print Image #" + std::to_string(k.entry));
    EXPECT_TRUE(view.HasSelection());
    // The selected segment must equal the grid's entry for the same cell.
    EXPECT_EQ(view.SelectedSegment(), app::FullSegments(k.row, k.col));
    // The thumbnail shows the clean copy of that cell.
    const gfx::TBitmap& thumb = view.ImageThumb->Picture().Bitmap();
    EXPECT_EQ(viewtest::MaxDifference(thumb, k.row, k.col), 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, ViewSelection,
                         ::testing::Values(SelectionCase{1, 1, 1}, SelectionCase{3, 1, 3},
                                           SelectionCase{4, 2, 1}, SelectionCase{5, 2, 2},
                                           SelectionCase{6, 2, 3}),
                         [](const auto& info) {
                             const SelectionCase& k = info.param;
                             return "Image" + std::to_string(k.entry) + "_row" + std::to_string(k.row) + "_col" +
                                    std::to_string(k.col);
                         });

struct ThumbCase {
    // thumbW and thumbH are the expected box size, and stretch is whether the picture is scaled
    // into it.
    int w, h;
    int thumbW, thumbH;
    bool stretch;
};

class ViewThumbnail : public ViewerTest, public ::testing::WithParamInterface<ThumbCase> {};

TEST_P(ViewThumbnail, FitsTheSegmentIntoItsBox)
{
    const ThumbCase k = GetParam();
    // A single-segment split, so the thumbnail shows that one segment.
    app::TFrmView& view = MakeViewer(1, 1, k.w, k.h);
    EXPECT_EQ(view.ImageThumb->Width(), k.thumbW);
    EXPECT_EQ(view.ImageThumb->Height(), k.thumbH);
    EXPECT_EQ(view.ImageThumb->Stretch(), k.stretch);
    // The picture keeps the segment's full size; only the box around it changes.
    EXPECT_EQ(view.ImageThumb->Picture().Width(), k.w);
    EXPECT_EQ(view.ImageThumb->Picture().Height(), k.h);
}

// Traces: 230x100 scales by 115/230 to 115x50. 100x230 scales by 68/230 to 29.6 wide, given as 30.
// 130x120 at width 115 would be 106 high, so height 68 gives 73.7 wide, given as 74. 100x60 keeps
// the box at 115x68 unstretched.
INSTANTIATE_TEST_SUITE_P(Sizes, ViewThumbnail,
                         ::testing::Values(ThumbCase{230, 100, 115, 50, true}, ThumbCase{100, 230, 30, 68, true},
                                           ThumbCase{100, 60, 115, 68, false}, ThumbCase{200, 200, 68, 68, true},
                                           // Wide and flat enough that the height rule gives more than 68.
                                           ThumbCase{130, 120, 74, 68, true}, ThumbCase{115, 10, 115, 10, true}),
                         [](const auto& info) {
                             const ThumbCase& k = info.param;
                             return std::to_string(k.w) + "x" + std::to_string(k.h) + "_gives_" +
                                    std::to_string(k.thumbW) + "x" + std::to_string(k.thumbH) +
                                    (k.stretch ? "_stretched" : "_unstretched");
                         });

TEST_F(ViewerTest, LayoutAsDesigned)
{
    app::TFrmView& view = MakeViewer(1, 1, 10, 10);
    EXPECT_EQ(view.Caption(), "Your Split Image Segments");
    EXPECT_EQ(view.ClientWidth(), 803);
    EXPECT_EQ(view.ClientHeight(), 540);
    EXPECT_TRUE(view.AutoScroll());
    // The first row of segments goes below the group box.
    EXPECT_EQ(view.GroupBox1->Top() + view.GroupBox1->Height() + 5, 147);
    EXPECT_EQ(view.ListBox1->ItemHeight(), 14);
    // Each button is checked for caption, position and parent; the caption after << names the
    // failing button.
    struct { ui::TControl* button; const char* caption; int left, top; } buttons[] = {
        {view.Cmdwork, "Save Image #1", 254, 55},    {view.CmdCopy, "Copy Into Clipboard", 380, 55},
        {view.CmdSaveAll, "Save All Images", 254, 83}, {view.CmdPaint, "Open In Paintbrush", 380, 83},
        {view.CmdPrint, "Print Image #1", 255, 111},   {view.BitBtn1, "Close Screen", 380, 111},
    };
    for (auto& b : buttons) {
        EXPECT_EQ(b.button->Caption(), b.caption);
        EXPECT_EQ(b.button->Left(), b.left) << b.caption;
        EXPECT_EQ(b.button->Top(), b.top) << b.caption;
        EXPECT_EQ(b.button->Parent(), view.GroupBox1) << b.caption;
    }
    EXPECT_EQ(view.SaveDialog1->Filter(), "JPEG|*.JPG|BITMAP|*.BMP|PNG|*.PNG");
    EXPECT_EQ(view.SaveDialog1->DefaultExt(), "JPG");
    // The save dialog asks no overwrite question of its own, so the viewer's own replace question
    // is the only one shown.
    EXPECT_FALSE(view.SaveDialog1->Options() & ui::ofOverwritePrompt);
}

TEST_F(ViewerTest, CloseButtonEndsTheModalShowing)
{
    app::TFrmView& view = MakeViewer(2, 2, 10, 10);
    // The hook runs in place of the modal loop; clicking BitBtn1 inside it must end the showing
    // and hide the form.
    Seam.OnShowModal = [&](ui::TForm& form) {
        EXPECT_EQ(&form, &view);
        view.BitBtn1->Click();
    };
    view.ShowModal();
    EXPECT_EQ(Seam.ModalShown, std::vector<std::string>{"FrmView"});
    EXPECT_FALSE(view.Visible());
}

TEST_F(ViewerTest, GridIndexesAreRangeChecked)
{
    app::SegmentGrid grid;
    // A new grid holds no segments, and both corners of the valid range, 1 and 120, return
    // nullptr.
    EXPECT_EQ(grid(1, 1), nullptr);
    EXPECT_EQ(grid(120, 120), nullptr);
    const int bad[][2] = {{0, 1}, {1, 0}, {121, 1}, {1, 121}, {-1, 5}, {5, 1000}};
    // Every index outside 1 to 120 in either position throws ERangeError, including 0 and negative
    // values.
    for (auto& b : bad) EXPECT_THROW(grid(b[0], b[1]), rtl::ERangeError) << b[0] << "," << b[1];
}

// A split without segments after one with segments: no command may touch the old ones.
class EmptyViewer : public ViewerTest {
protected:
    // Builds a 2 by 2 viewer first, so a stale selection exists, then rebuilds it with no
    // segments. WindowsDir points to the test folder, which holds a script file for the Open In
    // Paintbrush command to find. Messages are cleared so that each test sees only its own.
    void SetUp() override
    {
        ViewerTest::SetUp();
        MakeViewer(2, 2, 20, 20);
        ASSERT_TRUE(app::FrmView->HasSelection());
        MakeViewer(0, 0, 20, 20);
        app::WindowsDir = Folder;
        viewtest::WriteFile(File("kolourpaint"), "#!/bin/sh\n");
        Seam.Messages.clear();
    }
};

TEST_F(EmptyViewer, SelectionDoesNothing)
{
    app::TFrmView& view = *app::FrmView;
    EXPECT_FALSE(view.HasSelection());
    EXPECT_EQ(view.Cmdwork->Caption(), "Save Image");
    view.ListBox1Click(view.ListBox1);
    EXPECT_FALSE(view.HasSelection());
    EXPECT_TRUE(Seam.Messages.empty());
}

// Every command says that there is no segment, and does nothing else.
TEST_F(EmptyViewer, EveryCommandSaysThereIsNoSegment)
{
    app::TFrmView& view = *app::FrmView;
    // Two names are queued so the save commands would have an answer if they reached the dialog;
    // Dialogs stays empty, so none is taken.
    Seam.Files.push_back(File("sunset.png"));
    Seam.Files.push_back(File("sunset.png"));
    const std::vector<ui::TControl*> commands = {view.CmdCopy, view.CmdPrint, view.CmdPaint, view.Cmdwork,
                                                 view.CmdSaveAll};
    for (ui::TControl* command : commands) command->Click();
    const std::string said =
        "This split made no image segments (the segment size asked for does not fit the picture), so there is "
        "nothing to save, copy, print or open. Close this screen, then choose fewer or smaller segments.";
    // One identical message per command, five in all, in click order.
    EXPECT_EQ(Seam.Texts(), std::vector<std::string>(commands.size(), said));
    EXPECT_TRUE(Seam.Clipboard.empty());
    EXPECT_EQ(Seam.Recorder.DocsBegun, 0);
    EXPECT_TRUE(Seam.ShellCalls.empty());
    EXPECT_TRUE(Seam.Dialogs.empty());
    EXPECT_EQ(QualityDialogShowings(), 0);
    // Only the script file written in SetUp remains, so no command wrote anything.
    EXPECT_EQ(FolderEntries(Folder), std::vector<std::string>{"kolourpaint"});
}

// Cells left empty while the split's counts say otherwise (a split that made no segment) count as
// no selection too.
TEST_F(ViewerTest, CountsWithoutSegmentsGiveNoSelection)
{
    MakeViewer(0, 0, 10, 10);
    // Counts of 4 by 4 and a selection of 1,1 are forced while the cells stay empty, so
    // HasSelection must look at the cell and not only at the counts.
    app::SplitCols = 4;
    app::SplitRows = 4;
    app::SelectedRow = app::SelectedCol = 1;
    EXPECT_FALSE(app::FrmView->HasSelection());
}

}  // namespace

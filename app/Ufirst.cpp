/*
 * Runs the main window. It picks a picture, loads it through LoadImageIntoHolders into the
 * converter window's holders, then shows a thumbnail and the file's facts. From the held picture
 * it cuts a grid of segments that TFrmView shows in a modal window, and it opens the help,
 * download, mail and picture links. State is shared through globals: the chosen path and size, the
 * plan's columns, rows and segment size, and the ShownSegments and FullSegments grids. FormCreate
 * must set up the data folder before the history ini path is built from it. A selection must
 * succeed before the split or the converter does anything.
 */
#include "app/Ufirst.h"

#include <algorithm>
#include <memory>

#include "app/Segments.h"
#include "app/SplitPlan.h"
#include "app/UFrmView.h"
#include "app/Uabout.h"
#include "app/Uadjust.h"
#include "forms/FrmFirstLayout.h"
#include "framework/ui/Application.h"
#include "framework/rtl/IniFiles.h"
#include "framework/rtl/Memory.h"
#include "framework/ui/Shell.h"

namespace app {

// Built by FormCreate with DataFile, so it is empty until the data folder has been prepared.
String HistoryIniPath;
String SourceImagePath;
// Set as soon as a file name comes back from the dialog, before its load is tried. The split and
// convert commands therefore also check the held picture for pixels.
bool ImageSelected = false;
// Taken from ImageHidden in ShowFileFacts. In pixel mode these values are the spin boxes' upper
// bounds.
int32_t SourceWidth = 0;
int32_t SourceHeight = 0;
// Copied from the split plan once the user has agreed to the split.
int32_t SegmentWidth = 0;
int32_t SegmentHeight = 0;

TFrmFirst* FrmFirst = nullptr;

const char* const MsgSelectFirst =
    "You must first select an image, use the button at the top of the window to select an image.";
const char* const MsgManySegments =
    "You are splitting images in a way that will create a very large number of split images. If this "
    "is what you really wish to do, click yes below. (Please be patient as this can consume alot of "
    "computer resources depending upon your system.";
// Filled with the held picture's width and height.
const char* const MsgSplitTooLarge =
    "The image of %d x %d pixels needs more memory than this computer has free to be split.";
const char* const MsgNothingToSplit =
    "The chosen image has no pixels, so there is nothing to split: its file could not be read as a picture. "
    "Please select another image.";
const char* const MsgNoDataFolder =
    "Could not create a folder as you do not have authority on your system. Please right click this "
    "software icon on your desktop, and choose the option to \"Run as Admin\" (only needs to be done one "
    "time), as you currently do not have authority to create a new folder.";

namespace {

const char* const TextNowChoose =
    "Now simply choose the number of horizontal and vertical images to split into, then click the split "
    "image button. (The original image is never modified or altered in any way).";
const char* const TextConverterTitle =
    "Slide the scroll bar below to adjust the image size, then click the save button. You can also click "
    "on the image to view in the image viewer, instantly calculate new images sizes, and reset the image "
    "to the original size. Sliding the scrollbar will show you a continuous view of your adjusted image.";

// The main window's links.
const char* const DownloadPage = "download.html";
const char* const HelpPage = "index.htm";
const char* const DownloadSite = "https://quadrell.example/downloads";
const char* const SupportAddress = "support@quadrell.example";
const char* const SupportSubject = "Quadrell Image Splitter support";
const char* const MsgDownloadGone =
    "The download page appears to have been removed. You can still view the software downloads by "
    "opening your browser and going to ";
const char* const MsgNoBrowser =
    "You cannot view this file because you do not have a default web browser setup. You can still view "
    "this file by opening your web browser and pointing to the file index.htm which is located in your "
    "install directory.";
const char* const MsgNoMailer =
    "You cannot view this file because you do not have a default email software setup. Please send your "
    "questions to support at ";
const char* const MsgNoViewer =
    "You cannot view this file because you do not have a default viewer for this on your system. You "
    "need a viewer on your system to view this file type.";

const char* const HistorySection = "History";
const char* const LastDirKey = "Last Dir";

// Where the platform names no Windows directory.
const char* const DefaultWindowsDir = "/windows";

}  // namespace

// ---- paths and the history ini ---------------------------------------------------------------

bool FolderExists(const String& path) { return rtl::DirectoryExists(path); }

void PrepareDataFolder()
{
    const String appData = ui::AppDataFolder();
    // Without a folder of the user's own to put it in there is no data folder.
    DataFolder = appData.empty() ? String() : appData + "/Quadrell";
    if (!DataFolder.empty() && !FolderExists(DataFolder)) {
        // A fresh account may lack the application-data folder itself; as for any program on this
        // desktop it is made when first needed.
        if (!FolderExists(appData)) rtl::CreateDir(appData);
        rtl::CreatePrivateDir(DataFolder);
    }
    // A folder that someone else made, or may write to, is as good as none: its files are not
    // read, and nothing is written there.
    if (!rtl::IsPrivateFolder(DataFolder)) ui::MessageDlg(MsgNoDataFolder, ui::TMsgDlgType::mtWarning, ui::mbOK);
    SettingsIniPath = DataFile("vomix25.ini");
}

String GetWindowsDir()
{
    String dir = ui::WindowsDirectory();
    // The fallback is used whenever the platform returns an empty name.
    return dir.empty() ? String(DefaultWindowsDir) : dir;
}

void ReadLastDir()
{
    rtl::TIniFile ini(HistoryIniPath);
    // When the data folder is not usable the ini is not read, and the dialog opens with no initial
    // folder.
    FrmFirst->OpenDialog1->SetInitialDir(DataFolderUsable() ? ini.ReadString(HistorySection, LastDirKey, "") : "");
}

void WriteLastDir(const String& fileName)
{
    CheckDataFolderForIni(HistoryIniPath);
    rtl::TIniFile ini(HistoryIniPath);
    // Only the folder part is stored, with its trailing delimiter, so the next dialog opens there.
    ini.WriteString(HistorySection, LastDirKey, rtl::ExtractFilePath(fileName));
}

// ---- the window --------------------------------------------------------------------------------

TFrmFirst::TFrmFirst(ui::TComponent* owner) : ui::TForm(owner)
{
    // The design has to be applied first, so that each named control exists when Bind looks it up.
    forms::ApplyDesign(*this, forms::FrmFirstLayout());
    Bind(BitBtn1, "BitBtn1");
    Bind(BitBtn3, "BitBtn3");
    Bind(BitBtn4, "BitBtn4");
    Bind(LblChosen, "LblChosen");
    Bind(LblSizeAndWidth, "LblSizeAndWidth");
    Bind(Lblinfo, "Lblinfo");
    Bind(OpenDialog1, "OpenDialog1");
    Bind(Image1, "Image1");
    Bind(Button1, "Button1");
    Bind(CmdSupport, "CmdSupport");
    Bind(Cmdimage, "Cmdimage");
    Bind(Panel1, "Panel1");
    Bind(SpinW, "SpinW");
    Bind(Lblacross, "Lblacross");
    Bind(SpinH, "SpinH");
    Bind(LblDown, "LblDown");
    Bind(RadPixel, "RadPixel");
    Bind(RadNum, "RadNum");
    Bind(CmdSplit, "CmdSplit");
    Bind(ChkShowNum, "ChkShowNum");
    Bind(Lblcreate, "Lblcreate");
    Bind(LblWrite, "LblWrite");
    Bind(CmdConvert, "CmdConvert");

    BitBtn1->OnClick = [this](ui::TObject* s) { BitBtn1Click(s); };
    BitBtn3->OnClick = [this](ui::TObject* s) { BitBtn3Click(s); };
    BitBtn4->OnClick = [this](ui::TObject* s) { BitBtn4Click(s); };
    Button1->OnClick = [this](ui::TObject* s) { Button1Click(s); };
    CmdSupport->OnClick = [this](ui::TObject* s) { CmdSupportClick(s); };
    Cmdimage->OnClick = [this](ui::TObject* s) { CmdimageClick(s); };
    Image1->OnClick = [this](ui::TObject* s) { Image1Click(s); };
    RadNum->OnClick = [this](ui::TObject* s) { RadNumClick(s); };
    RadPixel->OnClick = [this](ui::TObject* s) { RadPixelClick(s); };
    CmdSplit->OnClick = [this](ui::TObject* s) { CmdSplitClick(s); };
    CmdConvert->OnClick = [this](ui::TObject* s) { CmdConvertClick(s); };
    // OnCreate is assigned before DoCreate, which then runs FormCreate.
    OnCreate = [this](ui::TObject* s) { FormCreate(s); };
    DoCreate();
}

void TFrmFirst::FormCreate(ui::TObject*)
{
    // This comes first: DataFile, which builds both ini paths below, works from DataFolder.
    PrepareDataFolder();
    RadNum->SetChecked(true);
    CmdSupport->SetVisible(true);
    ImageSelected = false;
    FolderMode = false;
    HistoryIniPath = DataFile("qorin7.ini");
    // The history path has to be set before it is read.
    ReadLastDir();
    WindowsDir = GetWindowsDir();
}

// ---- picture selection -------------------------------------------------------------------------

namespace {

// True while a selection runs. A GIF decode lets pending clicks run; while it lasts the commands
// that touch the holders do nothing, and their buttons are disabled.
bool SelectionBusy = false;

// The converter works on the loaded picture: there is one once a load has succeeded.
bool ConverterHasPicture()
{
    // The convert button is enabled only when a selection was accepted and the save holder has a
    // non-empty graphic.
    const gfx::TGraphic* graphic = Frmadjust->ImageSave->Picture().Graphic();
    return ImageSelected && graphic && !graphic->Empty();
}

// Disables the three commands for as long as it lives. Its destructor re-enables them, with
// convert enabled only when a picture is held, so every early return and every exception in a
// selection restores the buttons.
class SelectionGuard {
public:
    explicit SelectionGuard(TFrmFirst& window) : FWindow(window)
    {
        SelectionBusy = true;
        FWindow.Cmdimage->SetEnabled(false);
        FWindow.CmdSplit->SetEnabled(false);
        FWindow.CmdConvert->SetEnabled(false);
    }
    ~SelectionGuard()
    {
        SelectionBusy = false;
        FWindow.Cmdimage->SetEnabled(true);
        FWindow.CmdSplit->SetEnabled(true);
        FWindow.CmdConvert->SetEnabled(ConverterHasPicture());
    }
    SelectionGuard(const SelectionGuard&) = delete;
    SelectionGuard& operator=(const SelectionGuard&) = delete;

private:
    TFrmFirst& FWindow;
};

}  // namespace

void FitMainThumbnail()
{
    ui::TImage* thumb = FrmFirst->Image1;
    // The old thumbnail is cleared here; the caller assigns the new picture after the box has been
    // sized.
    thumb->Picture().Clear();
    const gfx::TPicture& picture = Frmadjust->ImageSave->Picture();
    int w = picture.Width(), h = picture.Height();
    thumb->SetWidth(110);
    thumb->SetHeight(78);
    // A landscape 400×200 picture gives ratio 2 and a box 156 wide by 78 high. A portrait 200×400
    // picture gives a box 39 wide by 78 high. A picture that already fits returns with the box
    // left at 110×78.
    if (w >= h) {
        if (110 >= w) return;
        float ratio = float(w) / float(h);
        thumb->SetWidth(int(rtl::Round(78.0 * double(ratio))));
    } else {
        if (78 >= h) return;
        float ratio = float(h) / float(w);
        thumb->SetWidth(int(rtl::Round(78.0 / double(ratio))));
    }
    // A wide picture never reaches under the facts labels: it keeps its proportions in the room
    // left of them.
    const int room = FrmFirst->LblChosen->Left() - thumb->Left();
    // With 130 pixels of room, the 156-wide box becomes 130×65, which is 130 × 200 / 400. Its
    // height never goes below 1.
    if (thumb->Width() > room) {
        thumb->SetWidth(room);
        thumb->SetHeight(std::max(1, int(rtl::Round(double(room) * h / w))));
    }
}

void TFrmFirst::CmdimageClick(ui::TObject*)
{
    // This stops a click that arrives during a GIF decode from starting a second selection.
    if (SelectionBusy) return;
    SelectionGuard guard(*this);
    // The dialog's initial folder is read again each time, so it follows the last successful pick.
    ReadLastDir();
    if (!OpenDialog1->Execute()) return;
    SourceImagePath = OpenDialog1->FileName();
    if (SourceImagePath.empty()) return;
    ui::TBusyCursor busy;
    ImageSelected = true;
    // A load that leaves the holders as they were failed: the reader has said why, and the main
    // window, the converter and "Last Dir" go on describing the picture the holders keep.
    if (!LoadImageIntoHolders(SourceImagePath, false, true)) return;
    FitMainThumbnail();
    Image1->Picture().Assign(Frmadjust->ImageSave->Picture());
    ConverterImagePath = SourceImagePath;
    // The old mode is captured before it is cleared, so that ShowSaveMode can tell the user that
    // folder mode has ended.
    const bool folderModeEnded = FolderMode;
    FolderMode = false;
    Frmadjust->ShowSaveMode(folderModeEnded);
    Frmadjust->Lbltitle->SetCaption(TextConverterTitle);
    ShowFileFacts();
    // The folder is recorded only after the load and the display have both succeeded.
    WriteLastDir(SourceImagePath);
}

// The file's facts on both windows, and the picture's size.
void TFrmFirst::ShowFileFacts()
{
    rtl::TFileFacts facts = rtl::FindFileFacts(SourceImagePath);
    String sizeText;
    // Without the file's facts, the size text stays empty and the byte count is left out of the
    // size line.
    if (facts.Found) {
        // A 64-bit size: a file of 2 GiB or more is told as it is, with no range error.
        sizeText = rtl::IntToStr(facts.Size);
        Lblcreate->SetCaption("Created on : " + rtl::DateTimeToStr(rtl::SystemTimeToDateTime(facts.Created)));
        LblWrite->SetCaption("Modified : " + rtl::DateTimeToStr(rtl::SystemTimeToDateTime(facts.Modified)));
    } else {
        // The file went away after it was loaded: only what the picture tells is shown.
        Lblcreate->SetCaption("Created on : ");
        LblWrite->SetCaption("Modified : ");
    }
    String name = rtl::ExtractFileName(SourceImagePath);
    Frmadjust->Lblsize->SetCaption(sizeText);
    Frmadjust->Lbldetails->SetCaption("Original Image Size:");
    Frmadjust->Lblname->SetCaption("Original Image Name:");
    Frmadjust->LblImageName->SetCaption(name);
    // The size comes from ImageHidden, the holder the loader always fills.
    SourceWidth = Frmadjust->ImageHidden->Picture().Width();
    SourceHeight = Frmadjust->ImageHidden->Picture().Height();
    LblChosen->SetCaption("Image Chosen: " + name);
    String size = "Image is " + rtl::IntToStr(SourceWidth) + " x " + rtl::IntToStr(SourceHeight);
    if (facts.Found) size += ", " + sizeText + " bytes";
    LblSizeAndWidth->SetCaption(size);
    Lblinfo->SetCaption(TextNowChoose);
}

// ---- split modes ---------------------------------------------------------------------------------

void TFrmFirst::RadNumClick(ui::TObject*)
{
    // Count mode allows 1 to 120 segments each way and starts at 4 × 4.
    SpinW->SetMaxValue(120);
    SpinW->SetMinValue(1);
    SpinH->SetMaxValue(120);
    SpinH->SetMinValue(1);
    SpinH->SetValue(4);
    SpinW->SetValue(4);
    LblDown->SetCaption("Choose split segments - vertical (down)");
    Lblacross->SetCaption("Choose split segments - horizontal (across)");
}

void TFrmFirst::RadPixelClick(ui::TObject*)
{
    // Pixel mode needs the picture's size for its limits, so without a picture the choice goes
    // back to count mode.
    if (!ImageSelected) {
        ui::ShowMessage(MsgSelectFirst);
        RadNum->SetChecked(true);
        return;
    }
    // Segment sizes run from 5 pixels up to the picture's width and height, and start at 35.
    SpinW->SetMaxValue(SourceWidth);
    SpinW->SetMinValue(5);
    SpinH->SetMaxValue(SourceHeight);
    SpinH->SetMinValue(5);
    SpinH->SetValue(35);
    SpinW->SetValue(35);
    LblDown->SetCaption("Choose split pixels - vertical (down)");
    Lblacross->SetCaption("Choose split pixels - horizontal (across)");
}

// ---- the split ----------------------------------------------------------------------------------

namespace {

// The segments show the picture's own pixels in the device format; a picture kept in another
// format is copied into it first. Bytes of that copy.
uint64_t SplitCopyBytes(const gfx::TGraphic* picture)
{
    gfx::TBitmap pixels;
    // The result is zero when there is no picture, when it cannot become a bitmap, or when it is
    // already in the device format, since then no copy is made.
    if (!picture || !picture->ToBitmap(pixels) || pixels.PixelFormat() == gfx::TPixelFormat::pfDevice) return 0;
    return rtl::PixelBytes(pixels.Width(), pixels.Height(), 4);
}

}  // namespace

void TFrmFirst::CmdSplitClick(ui::TObject*)
{
    // The split is refused while a selection runs, because the holders may be changing.
    if (SelectionBusy) return;
    if (!ImageSelected) {
        ui::ShowMessage(MsgSelectFirst);
        return;
    }
    // A load that failed or that a reader refused leaves a picture without pixels.
    const gfx::TGraphic* held = Frmadjust->ImageSave->Picture().Graphic();
    // Both the recorded size and the held graphic must show pixels.
    if (SourceWidth <= 0 || SourceHeight <= 0 || !held || held->Empty()) {
        ui::ShowMessage(MsgNothingToSplit);
        return;
    }
    const SplitMode mode = RadNum->Checked() ? SplitMode::Count : SplitMode::Pixels;
    // The memory check runs before anything is allocated, so a refused split leaves nothing to
    // free.
    if (SplitCopyBytes(held) > rtl::AvailableMemory()) {
        ui::ShowMessage(rtl::Format(MsgSplitTooLarge, {held->Width(), held->Height()}));
        return;
    }
    const SplitPlan plan = PlanSplit(mode, SourceWidth, SourceHeight, SpinW->Value(), SpinH->Value());
    if (plan.AskFirst &&
        ui::MessageDlg(MsgManySegments, ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
        return;
    SplitCols = plan.Cols;
    SplitRows = plan.Rows;
    SegmentWidth = plan.SegmentWidth;
    SegmentHeight = plan.SegmentHeight;
    const int32_t segW = plan.SegmentWidth, segH = plan.SegmentHeight;

    gfx::TBitmap source;
    source.Assign(*held);
    // Converting once here means every cut segment comes from device-format pixels.
    if (source.PixelFormat() != gfx::TPixelFormat::pfDevice) source.SetPixelFormat(gfx::TPixelFormat::pfDevice);

    ShownSegments.Reset();
    FullSegments.Reset();
    // The view is owned by this window, but freeAll deletes it explicitly after each split.
    FrmView = new TFrmView(this);
    // Its save dialog starts in the picture's folder until the user picks another.
    FrmView->SaveDialog1->SetInitialDir(rtl::ExtractFileDir(SourceImagePath));
    auto freeAll = [] {
        // Only cells up to MaxSplitCells in each direction are visited. Each cell is deleted and
        // then cleared, so the grids hold no freed pointers afterwards.
        const int rowsMade = std::min(SplitRows, MaxSplitCells), colsMade = std::min(SplitCols, MaxSplitCells);
        for (int r = 1; r <= rowsMade; ++r)
            for (int c = 1; c <= colsMade; ++c) {
                delete ShownSegments(r, c);
                ShownSegments(r, c) = nullptr;
                delete FullSegments(r, c);
                FullSegments(r, c) = nullptr;
            }
        delete FrmView;
        FrmView = nullptr;
    };
    try {
        ui::TBusyCursor busy;
        const int firstTop = FrmView->GroupBox1->Top() + FrmView->GroupBox1->Height() + 5;
        // Numbers are drawn when the check box is not checked.
        const bool numbers = !ChkShowNum->Checked();
        ui::TListItems& list = FrmView->ListBox1->Items();
        int n = 0;
        for (int r = 1; r <= SplitRows; ++r)
            for (int c = 1; c <= SplitCols; ++c) {
                ++n;
                // Segments are laid out with 5-pixel gaps. With segW = 100, column 3 starts at 5 +
                // 2 × 105 = 215, and row 2 starts segH + 5 below firstTop.
                int left = 5 + (c - 1) * (segW + 5);
                int top = firstTop + (r - 1) * (segH + 5);
                // These are the source offsets; column 3 of 100-wide segments starts at x = 200.
                int x = (c - 1) * segW, y = (r - 1) * segH;
                ui::TImage*& shown = ShownSegments(r, c);
                shown = new ui::TImage(this);
                shown->SetBounds(left, top, segW, segH);
                ui::TImage*& full = FullSegments(r, c);
                full = new ui::TImage(this);
                full->SetBounds(0, 0, segW, segH);
                // Both copies share the cut pixels until the number is drawn on the shown one.
                gfx::TBitmap cut = CutSegment(source, x, y, segW, segH);
                // The full copy takes the pixels before any number is drawn, so saves from the
                // full grid carry no number.
                full->Picture().SetGraphicOwned(std::make_unique<gfx::TBitmap>(cut));
                if (numbers) DrawSegmentNumber(cut, n);
                shown->Picture().SetGraphicOwned(std::make_unique<gfx::TBitmap>(std::move(cut)));
                shown->SetParent(FrmView);
                list.Add("Image #" + rtl::IntToStr(n));
                // Letting the window repaint after each segment keeps it responsive while a large
                // grid is built.
                ui::LetWindowsRepaint();
            }
        // The source bitmap's pixels are released before the modal view opens.
        source.AssignNothing();
        FrmView->ListBox1->SetItemIndex(0);
        // The handler is called directly, so the first segment is shown without a click.
        FrmView->ListBox1Click(FrmView->ListBox1);
    } catch (...) {
        // On failure, every segment already made and the view are freed, and the grid size is
        // reset to 0 before the error passes on.
        freeAll();
        SplitCols = SplitRows = 0;
        throw;
    }
    try {
        FrmView->ShowModal();
    } catch (...) {
        freeAll();
        throw;
    }
    // Nothing survives the view: the segments and the window are freed once it closes.
    freeAll();
}

// ---- links and the About window ------------------------------------------------------------------

void TFrmFirst::BitBtn1Click(ui::TObject*) { Close(); }

void TFrmFirst::BitBtn4Click(ui::TObject*)
{
    // The page is looked for in the executable's folder; if it cannot be opened, the message names
    // the download site.
    String page = rtl::ExecutableFolder() + DownloadPage;
    if (!ui::ShellSucceeded(ui::ShellExecute(this, "open", page, "", "", ui::SW_SHOWMAXIMIZED)))
        ui::ShowMessage(String(MsgDownloadGone) + DownloadSite);
}

void TFrmFirst::BitBtn3Click(ui::TObject*)
{
    String page = rtl::ExecutableFolder() + HelpPage;
    if (!ui::ShellSucceeded(ui::ShellExecute(this, "open", page, "", "", ui::SW_SHOWMAXIMIZED)))
        ui::ShowMessage(MsgNoBrowser);
}

void TFrmFirst::CmdSupportClick(ui::TObject*)
{
    // The subject is added to the mailto link as given.
    String link = String("mailto:") + SupportAddress + "?Subject=" + SupportSubject;
    if (!ui::ShellSucceeded(ui::ShellExecute(this, "open", link, "", "", ui::SW_SHOWNORMAL)))
        ui::ShowMessage(String(MsgNoMailer) + SupportAddress);
}

void TFrmFirst::Image1Click(ui::TObject*)
{
    // Before any picture has been chosen there is nothing to open.
    if (SourceImagePath.empty()) return;
    if (!ui::ShellSucceeded(ui::ShellExecute(this, "open", SourceImagePath, "", "", ui::SW_SHOWMAXIMIZED)))
        ui::ShowMessage(MsgNoViewer);
}

void TFrmFirst::CmdConvertClick(ui::TObject*)
{
    // Convert is refused during a selection and whenever no picture has loaded, matching the
    // button's enabled state.
    if (SelectionBusy || !ConverterHasPicture()) return;
    Frmadjust->ShowModal();
}

void TFrmFirst::Button1Click(ui::TObject*)
{
    Frmabout = new TFrmabout(this);
    // The unique_ptr deletes the window when the handler returns; Frmabout names it only while it
    // is shown.
    std::unique_ptr<TFrmabout> about(Frmabout);
    about->ShowModal();
    Frmabout = nullptr;
}

}  // namespace app

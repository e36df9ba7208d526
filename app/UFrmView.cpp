/*
 * Runs the segment viewer of one split: it keeps the shared grids, selects and shows a segment,
 * and saves, copies, prints or opens it. The split command fills FullSegments, SplitRows,
 * SplitCols and the list, then calls ListBox1Click. That click turns the "#n" text into
 * SelectedRow and SelectedCol and sets FSelected. Every command first passes SegmentToWorkOn. Both
 * saves build SegmentFile values, then encode, ask and write them through SaveAskingFirst, reading
 * the global JpegQuality that AskJpegQuality resets and lets the user change.
 */
#include "app/UFrmView.h"

#include <cstring>
#include <exception>
#include <vector>

#include "app/Globals.h"
#include "app/SegmentFiles.h"
#include "app/Ucompress.h"
#include "forms/FrmViewLayout.h"
#include "framework/graphics/Dib.h"
#include "framework/graphics/Graphics.h"
#include "framework/rtl/Parallel.h"
#include "framework/ui/Application.h"
#include "framework/ui/Clipbrd.h"
#include "framework/ui/Printers.h"
#include "framework/ui/Shell.h"

namespace app {

using rtl::Format;
using rtl::IntToStr;

SegmentGrid ShownSegments;
SegmentGrid FullSegments;
int32_t SplitCols = 0;
int32_t SplitRows = 0;
int32_t SelectedRow = 0;
int32_t SelectedCol = 0;
TFrmView* FrmView = nullptr;
int SaveAllEncoders = 0;

// ---- segment grid --------------------------------------------------------------------------

size_t SegmentGrid::Index(int row, int col)
{
    rtl::RangeCheck(row, 1, MaxSplitCells);
    rtl::RangeCheck(col, 1, MaxSplitCells);
    // Flattens the grid row by row, so (1,1) is cell 0 and (2,1) is cell MaxSplitCells.
    return size_t(row - 1) * MaxSplitCells + size_t(col - 1);
}

// Returns a reference so that the split command can store a control into a cell.
ui::TImage*& SegmentGrid::operator()(int row, int col) { return FCells[Index(row, col)]; }

ui::TImage* SegmentGrid::operator()(int row, int col) const { return FCells[Index(row, col)]; }

void SegmentGrid::Reset() { FCells.fill(nullptr); }

// ---- texts ---------------------------------------------------------------------------------

namespace {

constexpr const char* SNotSaved = "Image has not been saved.";
constexpr const char* SFileSaved = "File saved -> ";
constexpr const char* SSaveAllHint =
    "Hint: A window will now open and ask you to enter a file name. Since you have chosen to save ALL "
    "images, a number will be appended to the end of each file name as all image segments are saved (i.e. "
    "If you enter sunset.jpg as your image name, the image segments will be named sunset1.jpg, "
    "sunset2.jpg, etc)";
constexpr const char* SAllSaved =
    "All image segments have now been saved. These images were saved in the following folder: ";
constexpr const char* SNoneSaved =
    "No image segment has been saved: every file name was already taken, and each existing file was kept. "
    "These files are in the following folder: ";
constexpr const char* SCopied =
    "Your chosen image segment has now been copied into the windows clipboard. You may now paste your "
    "image segment into any other application or document.";
constexpr const char* SNoSegments =
    "This split made no image segments (the segment size asked for does not fit the picture), so there is "
    "nothing to save, copy, print or open. Close this screen, then choose fewer or smaller segments.";
constexpr const char* SNoPaintProgram =
    "PC Paintbrush was not found in the default windows directory on your system. Please find and copy PC "
    "Paintbrush (pbrush.exe or mspaint.exe) into your windows directory on your system, then run this "
    "option again.";
constexpr const char* SPaintNotStarted =
    "You cannot view this file because you do not have a default Paintbrush application found on your "
    "computer.";

// The paint programs' names, as this platform localises them.
constexpr const char* SPaintbrushName = "/kolourpaint";
constexpr const char* SMsPaintName = "/mtpaint";

constexpr const char* PaintTempFileName = "tempbitm.bmp";

// The thumbnail box and its two sides.
constexpr int ThumbWidth = 115;
constexpr int ThumbHeight = 68;

String JpegReplaceQuestion(const String& fileName)
{
    return "This file name, " + fileName + ", already exists. Replace the existing file?";
}

// Any answer but Yes keeps the existing file.
bool AskReplace(const String& question)
{
    return ui::MessageDlg(question, ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) == ui::mrYes;
}

}  // namespace

// ---- files -----------------------------------------------------------------------------------

namespace {

// Raises through HeldGraphic when the segment holds no picture.
gfx::TGraphic& SegmentGraphic(ui::TImage* segment) { return HeldGraphic(segment->Picture().Graphic()); }

// The segment is dereferenced, so it must not be null.
SegmentFile SegmentFileOf(const String& name, SaveFormat format, ui::TImage* segment)
{
    return SegmentFileFor(name, format, segment->Picture().Graphic());
}

// Writes one segment file as both save commands do: a JPEG is compressed before the question
// about an existing file, any other format is written after it. Only a file the user said Yes to
// is replaced: a name free at the check is written only while it stays free, and a file put there
// meanwhile is asked about as if it had been there. False when the user keeps the existing file.
bool SaveAskingFirst(SegmentFile& file, int quality)
{
    const auto userReplaces = [&file] {
        const bool jpeg = file.Format == SaveFormat::Jpeg;
        return AskReplace(jpeg ? JpegReplaceQuestion(file.Name) : ReplaceQuestion(file.Name));
    };
    // A JPEG is encoded before the question, so a failed compression is raised before the user is
    // asked anything. The second EncodeSegmentFile call below then does nothing more, because a
    // file is encoded only once.
    if (file.Format == SaveFormat::Jpeg) {
        EncodeSegmentFile(file, quality);
        if (file.Error) std::rethrow_exception(file.Error);
    }
    const bool existed = rtl::FileExists(file.Name);
    if (existed && !userReplaces()) return false;
    EncodeSegmentFile(file, quality);
    // The name was free at the check. WriteNewSegmentFile returns false if another file took it
    // since then, and that file is asked about like one that was there from the start.
    if (!existed) {
        if (WriteNewSegmentFile(file)) return true;
        if (!userReplaces()) return false;
    }
    // Raises here a failure that encoding left in Error.
    WriteSegmentFile(file);
    return true;
}

// Threads that encode the files of save all beside the one that asks and writes.
int EncoderCount(int files)
{
    // A positive SaveAllEncoders sets the thread count. Otherwise rtl::ThreadCount picks it from
    // the number of files.
    return SaveAllEncoders > 0 ? SaveAllEncoders : rtl::ThreadCount(files, 1);
}

// Every JPEG save starts at the recommended quality and shows it; the bar may change it. However
// the dialog is closed, the save goes on with JpegQuality as it is then.
void AskJpegQuality()
{
    Tfrmcomp& dialog = QualityDialog();
    // The global is reset before the dialog shows, so the value shown and the value saved start
    // out equal.
    JpegQuality = DefaultJpegQuality;
    dialog.ShowQuality(DefaultJpegQuality);
    dialog.ShowModal();
}

}  // namespace

// ---- the viewer ---------------------------------------------------------------------------------

TFrmView::TFrmView(ui::TComponent* owner) : ui::TForm(owner)
{
    forms::ApplyDesign(*this, forms::FrmViewDesign());
    Bind(GroupBox1, "GroupBox1");
    Bind(Label1, "Label1");
    Bind(ListBox1, "ListBox1");
    Bind(ImageThumb, "ImageThumb");
    Bind(Image1, "Image1");
    Bind(Cmdwork, "Cmdwork");
    Bind(CmdCopy, "CmdCopy");
    Bind(CmdSaveAll, "CmdSaveAll");
    Bind(CmdPaint, "CmdPaint");
    Bind(CmdPrint, "CmdPrint");
    Bind(BitBtn1, "BitBtn1");
    Bind(SaveDialog1, "SaveDialog1");
    ListBox1->OnClick = [this](ui::TObject* s) { ListBox1Click(s); };
    BitBtn1->OnClick = [this](ui::TObject* s) { BitBtn1Click(s); };
    Cmdwork->OnClick = [this](ui::TObject* s) { CmdworkClick(s); };
    CmdSaveAll->OnClick = [this](ui::TObject* s) { CmdSaveAllClick(s); };
    CmdCopy->OnClick = [this](ui::TObject* s) { CmdCopyClick(s); };
    CmdPrint->OnClick = [this](ui::TObject* s) { CmdPrintClick(s); };
    CmdPaint->OnClick = [this](ui::TObject* s) { CmdPaintClick(s); };
    // Runs after every handler is wired.
    DoCreate();
}

bool TFrmView::HasSelection() const
{
    // Both the split bounds and MaxSplitCells are checked before the grid is read, so FullSegments
    // cannot raise ERangeError here.
    return FSelected && SelectedRow >= 1 && SelectedRow <= SplitRows && SelectedCol >= 1 &&
           SelectedCol <= SplitCols && SelectedRow <= MaxSplitCells && SelectedCol <= MaxSplitCells &&
           FullSegments(SelectedRow, SelectedCol) != nullptr;
}

ui::TImage* TFrmView::SelectedSegment() const { return FullSegments(SelectedRow, SelectedCol); }

bool TFrmView::SegmentToWorkOn() const
{
    if (HasSelection()) return true;
    ui::ShowMessage(SNoSegments);
    return false;
}

// ---- selection and thumbnail ----------------------------------------------------------------------

void TFrmView::ListBox1Click(ui::TObject*)
{
    // A SplitCols of 0 would divide by zero in SelectSegmentFromList.
    if (ListBox1->Items().Count() == 0 || ListBox1->ItemIndex() < 0 || SplitCols <= 0) return;
    // Cleared first, so a click that finds no segment, or raises, leaves no earlier selection to
    // act on.
    FSelected = false;
    SelectSegmentFromList();
    ui::TImage* segment = FullSegments(SelectedRow, SelectedCol);
    if (!segment) return;
    FitSegmentThumb(segment);
    ImageThumb->Picture().Assign(segment->Picture());
    FSelected = true;
}

void TFrmView::SelectSegmentFromList()
{
    // Only the text after the last "#" is kept. StrToInt raises when that text is not a number.
    String text = ListBox1->Items()[ListBox1->ItemIndex()];
    const size_t hash = text.find('#');
    if (hash != String::npos) text.erase(0, hash + 1);
    const int n = rtl::StrToInt(text);
    // The row is n divided by SplitCols, rounded up, and the column is n mod SplitCols, where 0
    // means the last column. With SplitCols 4: n 6 gives (2,2), n 8 gives (2,4), and n 3 gives
    // (1,3).
    if (n > SplitCols) SelectedRow = n / SplitCols + (n % SplitCols != 0 ? 1 : 0);
    else SelectedRow = 1;
    SelectedCol = n % SplitCols;
    if (SelectedCol == 0) SelectedCol = SplitCols;
    Cmdwork->SetCaption("Save Image #" + IntToStr(n));
    CmdPrint->SetCaption("Print Image #" + IntToStr(n));
}

void TFrmView::FitSegmentThumb(ui::TImage* segment)
{
    const int w = segment->Picture().Width();
    const int h = segment->Picture().Height();
    ImageThumb->Picture().Clear();
    ImageThumb->SetWidth(ThumbWidth);
    ImageThumb->SetHeight(ThumbHeight);
    // A segment smaller than the box on both sides is shown unstretched.
    if (w < ThumbWidth && h < ThumbHeight) {
        ImageThumb->SetStretch(false);
        return;
    }
    ImageThumb->SetStretch(true);
    // A wide or square segment first takes the full box width. Only when its fitted height passes
    // 68 does it keep the full height, with width 68/r. For 200×150, r is 0.75 and the fitted
    // height is 86, so the width is round(6800/75) = 91 and the height stays 68. For 230×100 the
    // height becomes 50.
    if (w >= h) {
        const float r = float(h) / float(w);
        const int64_t fitted = rtl::Round(double(ThumbWidth) * double(r));
        if (fitted <= ThumbHeight) ImageThumb->SetHeight(int(fitted));
        else ImageThumb->SetWidth(int(rtl::Round(6800.0 / (double(r) * 100.0))));
    } else {
        // A tall segment keeps the box height of 68 and takes width 68·w/h. For 100×200 that is
        // 34.
        const float r = float(w) / float(h);
        ImageThumb->SetWidth(int(rtl::Round(double(ThumbHeight) * double(r))));
    }
}

void TFrmView::BitBtn1Click(ui::TObject*) { Close(); }

// ---- saving ------------------------------------------------------------------------------------

void SaveSegmentAsJpeg(const String& fileName, ui::TImage* segment, bool showMessages)
{
    // The file is a JPEG whatever extension the name has.
    SegmentFile file = SegmentFileOf(fileName, SaveFormat::Jpeg, segment);
    if (!SaveAskingFirst(file, JpegQuality)) {
        if (showMessages) ui::ShowMessage(SNotSaved);
        return;
    }
    if (showMessages) ui::ShowMessage(SFileSaved + fileName);
}

void TFrmView::CmdworkClick(ui::TObject*)
{
    if (!SegmentToWorkOn()) return;
    // The method stops when the dialog is cancelled or returns an empty name.
    if (!SaveDialog1->Execute() || SaveDialog1->FileName().empty()) return;
    const String fileName = SaveDialog1->FileName();
    ui::TImage* segment = SelectedSegment();
    const SaveFormat format = FormatForName(fileName);
    if (format == SaveFormat::Jpeg) {
        AskJpegQuality();
        SaveSegmentAsJpeg(fileName, segment, true);
        return;
    }
    // Formats other than JPEG get no quality dialog, and the quality only matters to a JPEG.
    SegmentFile file = SegmentFileOf(fileName, format, segment);
    if (!SaveAskingFirst(file, JpegQuality)) {
        ui::ShowMessage(SNotSaved);
        return;
    }
    ui::ShowMessage(SFileSaved + fileName);
}

// The files are encoded ahead on the run-time library's pool; questions, messages and writes
// stay on this thread, in the segments' order.
int TFrmView::SaveEverySegment(const String& chosen)
{
    // The busy cursor stays for the whole run, questions included.
    ui::TBusyCursor busy;
    int written = 0;
    std::vector<SegmentFile> files;
    int n = 0;
    for (int r = 1; r <= SplitRows; ++r)
        for (int c = 1; c <= SplitCols; ++c) {
            // Numbers run row by row from 1, matching the "#n" of the list.
            const String name = NumberedName(chosen, ++n);
            files.push_back(SegmentFileOf(name, FormatForName(name), FullSegments(r, c)));
        }
    // Taken once, so the encoder threads read a local copy rather than the global.
    const int quality = JpegQuality;
    const int count = int(files.size());
    // The first function encodes file i on the pool. The second takes the files in index order on
    // this thread, so each SegmentFile is touched by one encoder and then by this thread.
    rtl::MakeAheadInOrder(
        count, EncoderCount(count), [&](int i) { EncodeSegmentFile(files[size_t(i)], quality); },
        [&](int i) {
            // Lets the window repaint between the questions and writes of a long run.
            ui::LetWindowsRepaint();
            if (SaveAskingFirst(files[size_t(i)], quality)) ++written;
            // Frees the file's pixels and bytes as soon as it is written or skipped, which keeps
            // memory low across many segments.
            files[size_t(i)] = SegmentFile();  // its pixels and bytes are no longer needed
        });
    return written;
}

void TFrmView::CmdSaveAllClick(ui::TObject*)
{
    // Without a segment of this split there is nothing to write, and nothing to report as saved.
    if (!SegmentToWorkOn()) return;
    ui::ShowMessage(SSaveAllHint);
    if (!SaveDialog1->Execute() || SaveDialog1->FileName().empty()) return;
    const String chosen = SaveDialog1->FileName();
    // Each save all starts at the default quality. Only a JPEG name opens the dialog that can
    // change it.
    JpegQuality = DefaultJpegQuality;
    if (FormatForName(chosen) == SaveFormat::Jpeg) AskJpegQuality();
    // A count of 0 means every file was kept at the question. A raised error skips both messages.
    if (SaveEverySegment(chosen) == 0) ui::ShowMessage(SNoneSaved + rtl::ExtractFilePath(chosen));
    else ui::ShowMessage(SAllSaved + rtl::ExtractFilePath(chosen));
}

// ---- copy, print, paint ----------------------------------------------------------------------------

void TFrmView::CmdCopyClick(ui::TObject*)
{
    if (!SegmentToWorkOn()) return;
    ui::Clipboard().Assign(SelectedSegment()->Picture());
    ui::MessageDlg(SCopied, ui::TMsgDlgType::mtInformation, ui::mbOK);
}

void PrintSegment(ui::TImage* segment)
{
    gfx::TBitmap& bitmap = segment->Picture().Bitmap();
    uint32_t headerSize = 0, imageSize = 0;
    // The DIB header starts with the info header, which is copied out below for the source width
    // and height.
    gfx::GetDIBSizes(bitmap, headerSize, imageSize);
    std::vector<uint8_t> header(headerSize), pixels(imageSize);
    // Nothing is printed when the DIB cannot be read.
    if (!gfx::GetDIB(bitmap, header.data(), pixels.data())) return;
    gfx::TBitmapInfoHeader info;
    std::memcpy(&info, header.data(), sizeof info);

    ui::TPrinter& printer = ui::Printer();
    printer.SetOrientation(ui::TPrinterOrientation::poPortrait);
    printer.BeginDoc();
    try {
        // The font's PixelsPerInch is used as the printer's dots per inch. The picture is
        // stretched between margins of one inch left and right and three inches top and bottom. At
        // 600 dpi, a page 5100 dots wide gives x 600 and width 3900.
        const int p = printer.Canvas().Font.PixelsPerInch;
        ui::StretchDIBits(printer.Canvas().Handle(), p, 3 * p, printer.PageWidth() - 2 * p,
                          printer.PageHeight() - 6 * p, 0, 0, info.biWidth, info.biHeight, pixels.data(),
                          header.data(), gfx::DIB_RGB_COLORS, gfx::SRCCOPY);
    } catch (...) {
        // The document is ended on failure as well before the error goes on.
        printer.EndDoc();
        throw;
    }
    printer.EndDoc();
}

void TFrmView::CmdPrintClick(ui::TObject*)
{
    if (!SegmentToWorkOn()) return;
    // Reverses the list's numbering: row 2, column 2 with SplitCols 4 gives image 6.
    const int n = (SelectedRow - 1) * SplitCols + SelectedCol;
    ui::Printer().SetTitle(ui::Application().Title() + " - Image #" + IntToStr(n));
    PrintSegment(SelectedSegment());
}

void TFrmView::CmdPaintClick(ui::TObject*)
{
    if (!SegmentToWorkOn()) return;
    // The candidates are tried in this order, and the first file that exists is started.
    const String candidates[] = {
        WindowsDir + SPaintbrushName,
        WindowsDir + SMsPaintName,
        WindowsDir + "/system32" + SMsPaintName,
        WindowsDir + "/system32" + SPaintbrushName,
        WindowsDir + "/system" + SMsPaintName,
        WindowsDir + "/system" + SPaintbrushName,
    };
    String program;
    for (const String& candidate : candidates) {
        if (rtl::FileExists(candidate)) {
            program = candidate;
            break;
        }
    }
    if (program.empty()) {
        ui::MessageDlg(SNoPaintProgram, ui::TMsgDlgType::mtInformation, ui::mbOK);
        return;
    }
    const String paintTempFile = DataFile(PaintTempFileName);
    // The folder is checked before the temporary file is written into it.
    CheckDataFolderFor(paintTempFile);
    gfx::TGraphic& graphic = SegmentGraphic(SelectedSegment());
    // Overwrites the temporary file left by any earlier open.
    graphic.SaveToFile(paintTempFile);
    // Both paths go whole to the program, however long.
    if (!ui::ShellSucceeded(ui::ShellExecute(nullptr, "open", program, paintTempFile, "", ui::SW_SHOWMAXIMIZED)))
        ui::ShowMessage(SPaintNotStarted);
}

}  // namespace app

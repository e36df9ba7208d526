// The converter's save command in the four types, its questions and status lines; the size
// calculator; the files as this program and other tools read them.
#include <cstdio>
#include <sstream>

#include "converter_fixture.h"
#include "save_codecs.h"

#include "framework/graphics/Metafile.h"
#include "tiff/ReadTiff.h"
#include "tests/common/CaseName.h"

namespace {

using app::TOutputType;
using convtest::ConverterTest;
using rtl::String;

// Reads a little-endian 32-bit value at byte offset at. The top byte is widened to uint32_t before
// the shift by 24, so it never lands in an int's sign bit. Callers keep at + 3 inside b.
uint32_t Le32(const std::string& b, size_t at)
{
    return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// Reads a file back with this program's own readers.
gfx::TBitmap ReadBack(const std::string& path, TOutputType type)
{
    // Each type is read with its own reader, and a metafile is drawn into a bitmap through
    // app::PictureAsBitmap, so every type compares as pixels; Cancel returns an empty bitmap.
    gfx::TBitmap got;
    switch (type) {
    case TOutputType::Jpeg: savetest::ReadJpeg(path, got); break;
    case TOutputType::Bitmap: got.LoadFromFile(path); break;
    case TOutputType::Tiff: tif::ReadTiffFile(path, got); break;
    case TOutputType::Metafile: {
        gfx::TMetafile meta;
        meta.LoadFromFile(path);
        got = app::PictureAsBitmap(&meta);
        break;
    }
    case TOutputType::Cancel: break;
    }
    return got;
}

// Wraps a path in single quotes for the shell command lines built below.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

std::string RunTool(const std::string& command)
{
    std::string out;
    // popen runs the command through the shell with stderr joined to stdout, so tool warnings come
    // back in the text; pclose is the deleter and closes the pipe on every return.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    // If the pipe cannot be opened the result is empty, and callers compare that like any other
    // tool output.
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

// command -v exits with 0 only when the shell finds the program; all of its output is discarded.
bool Have(const std::string& program) { return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0; }

// One save type, the dialog set-up expected for it, and the largest difference from the preview
// allowed when the file is read back.
struct TypeCase {
    TOutputType type;
    const char* chosen;   // the name given to the save dialog
    const char* written;  // the file that appears
    const char* ext;      // the dialog's set-up
    const char* filter;
    int tolerance;        // JPEG is lossy
};

class SaveType : public ConverterTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(SaveType, WritesThePreviewUnderTheChosenName)
{
    const TypeCase k = GetParam();
    // 90 x 60 at 50 % gives a 45 x 30 preview, the size every written file must have.
    Choose(apptest::SmoothBitmap(90, 60));
    W().ScrollBar1->SetPosition(50);
    const gfx::TBitmap preview = Preview();
    Save(k.type, Out(k.chosen));

    ASSERT_EQ(Seam->Dialogs.size(), 1u);
    EXPECT_TRUE(Seam->Dialogs[0].Save);
    EXPECT_EQ(Seam->Dialogs[0].DefaultExt, k.ext);
    EXPECT_EQ(Seam->Dialogs[0].FileName, "*." + std::string(k.ext));
    EXPECT_EQ(Seam->Dialogs[0].Filter, k.filter);
    // The save dialog does not ask about overwriting; ExistingFile below checks the program's own
    // question instead.
    EXPECT_FALSE(Seam->Dialogs[0].Options & ui::ofOverwritePrompt);
    // Only JPEG shows frmcomp after the type chooser; the other types show only Frmtype.
    const std::vector<String> shown =
        k.type == TOutputType::Jpeg ? std::vector<String>{"Frmtype", "frmcomp"} : std::vector<String>{"Frmtype"};
    EXPECT_EQ(Seam->ModalShown, shown);
    EXPECT_TRUE(Seam->Messages.empty());

    const std::string path = Out(k.written);
    ASSERT_TRUE(rtl::FileExists(path)) << path;
    const gfx::TBitmap got = ReadBack(path, k.type);
    EXPECT_EQ(got.Width(), 45);
    EXPECT_EQ(got.Height(), 30);
    EXPECT_LE(convtest::MaxDifference(got, preview), k.tolerance);
    EXPECT_EQ(W().Lblnote1->Caption(), "New image has been saved.");
    EXPECT_EQ(W().Lblnote2->Caption(), path);
    // Nothing else is left in the folder.
    int entries = 0;
    // Only regular files are counted, so a count of one means the save left no other file beside
    // the one it wrote.
    for (auto& e : std::filesystem::directory_iterator(Root)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

// Names a type for the test case names; any value not listed, Cancel included, gives "Cancel".
const char* TypeName(TOutputType type)
{
    switch (type) {
    case TOutputType::Jpeg: return "Jpeg";
    case TOutputType::Bitmap: return "Bitmap";
    case TOutputType::Tiff: return "Tiff";
    case TOutputType::Metafile: return "Metafile";
    default: return "Cancel";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, SaveType,
    ::testing::Values(TypeCase{TOutputType::Jpeg, "new.jpg", "new.jpg", "JPG", "Jpeg (*.JPG)|*.JPG", 14},
                      TypeCase{TOutputType::Bitmap, "new.bmp", "new.bmp", "BMP", "Bitmap (*.BMP)|*.BMP", 0},
                      TypeCase{TOutputType::Tiff, "new.tif", "new.TIF", "TIF", "Tif (*.TIF)|*.TIF", 0},
                      TypeCase{TOutputType::Tiff, "new.png", "new.TIF", "TIF", "Tif (*.TIF)|*.TIF", 0},
                      TypeCase{TOutputType::Tiff, "plain", "plain.TIF", "TIF", "Tif (*.TIF)|*.TIF", 0},
                      TypeCase{TOutputType::Metafile, "new.emf", "new.emf", "EMF", "Metafile (*.EMF)|*.EMF", 0}),
    [](const auto& info) { return TypeName(info.param.type) + ("_" + testname::Word(info.param.chosen)); });

TEST_F(ConverterTest, JpegUsesTheQualityWindowsNumber)
{
    Choose(apptest::SmoothBitmap(64, 64));
    // Quality is set before each save, and the quantization tables read from each file must equal
    // savetest::ReferenceTables for the same number.
    Quality = 20;
    Save(TOutputType::Jpeg, Out("low.jpg"));
    Quality = 95;
    Save(TOutputType::Jpeg, Out("high.jpg"));
    std::vector<unsigned> tables;
    gfx::TBitmap ignored;
    ASSERT_TRUE(savetest::ReadJpeg(Out("low.jpg"), ignored, &tables));
    EXPECT_EQ(tables, savetest::ReferenceTables(20));
    ASSERT_TRUE(savetest::ReadJpeg(Out("high.jpg"), ignored, &tables));
    EXPECT_EQ(tables, savetest::ReferenceTables(95));
    // Each successful save adds one result line, in save order.
    EXPECT_EQ(ResultLines(), (std::vector<String>{"  Successfully Created -> " + Out("low.jpg"),
                                                  "  Successfully Created -> " + Out("high.jpg")}));
}

TEST_F(ConverterTest, QualityThatIsNoNumberFromOneToOneHundredEndsTheSaveBeforeAnyFile)
{
    Choose(apptest::SmoothBitmap(32, 32));
    // 0 and 101 lie outside 1 to 100 and "high" is not a number; each ends the save with one error
    // box before any file is made.
    for (const char* text : {"0", "101", "high"}) {
        // Messages are cleared on each pass, so each count covers this text alone.
        Seam->Messages.clear();
        QualityText = text;
        Save(TOutputType::Jpeg, Out("never.jpg"));
        ASSERT_EQ(Seam->Messages.size(), 1u) << text;
        EXPECT_EQ(Seam->Messages[0].Kind, ui::TMsgDlgType::mtError);
        EXPECT_FALSE(rtl::FileExists(Out("never.jpg")));
        EXPECT_TRUE(ResultLines().empty());
        EXPECT_EQ(W().Lblnote1->Caption(), "Image has not been saved.");
    }
}

TEST_F(ConverterTest, CancelInTheChooserDoesNothing)
{
    Choose(apptest::PatternBitmap(20, 20));
    // Choosing Cancel in the type chooser stops before the save dialog: there is no dialog and one
    // information box, and the status line stays untouched.
    Save(TOutputType::Cancel, Out("never.jpg"));
    EXPECT_EQ(Seam->ModalShown, std::vector<String>{"Frmtype"});
    ASSERT_EQ(Seam->Messages.size(), 1u);
    EXPECT_EQ(Seam->Messages[0].Text, "You chose cancel, nothing was done.");
    EXPECT_EQ(Seam->Messages[0].Kind, ui::TMsgDlgType::mtInformation);
    EXPECT_TRUE(Seam->Dialogs.empty());
    EXPECT_EQ(W().Lblnote1->Caption(), "");
}

TEST_F(ConverterTest, CancelledOrEmptySaveDialogDoesNothing)
{
    Choose(apptest::PatternBitmap(20, 20));
    // Save gets no name at all, then an empty one; neither brings a message, a status line or a
    // result line.
    Save(TOutputType::Bitmap, std::nullopt);
    Save(TOutputType::Bitmap, String());
    EXPECT_TRUE(Seam->Messages.empty());
    EXPECT_EQ(W().Lblnote1->Caption(), "");
    EXPECT_TRUE(ResultLines().empty());
}

TEST_F(ConverterTest, NothingToSaveOrMeasureWithoutPixels)
{
    Choose(apptest::PatternBitmap(50, 50));
    // 1 % of 50 is 0.5, which rounds to 0, so the preview has no pixels.
    W().ScrollBar1->SetPosition(1);  // 0 x 0
    Save(TOutputType::Jpeg, Out("empty.jpg"));
    W().Cmdcalculate->Click();
    // Both the save and the calculator show app::MsgNoPixels, and the type chooser never opens.
    EXPECT_EQ(Texts(), std::vector<String>(2, app::MsgNoPixels));
    EXPECT_TRUE(Seam->ModalShown.empty());
    EXPECT_FALSE(rtl::FileExists(Out("empty.jpg")));
}

class ExactSizeSave : public ConverterTest, public ::testing::WithParamInterface<TOutputType> {};

// An exact size typed and calculated is the size every type is saved at, the bitmap too; the
// converter stays in exact mode.
TEST_P(ExactSizeSave, KeepsTheExactSize)
{
    const TOutputType type = GetParam();
    Choose(apptest::SmoothBitmap(80, 40));
    // The bar is first moved to 25 %, so the saved size must be the exact 60 x 44 and not the 20 x
    // 10 of that percent.
    W().ScrollBar1->SetPosition(25);
    W().EdW->Type("60");
    W().EdH->Type("44");
    W().Button1->Click();
    ASSERT_TRUE(app::ExactSizeMode);
    const gfx::TBitmap preview = Preview();
    ASSERT_EQ(preview.Width(), 60);
    Save(type, Out("exact.out"));
    ASSERT_TRUE(Seam->Messages.empty()) << Seam->Messages[0].Text;
    // For TIFF the extension becomes .TIF, so that type is read back from exact.TIF.
    const String written = Out(type == TOutputType::Tiff ? "exact.TIF" : "exact.out");
    const gfx::TBitmap got = ReadBack(written, type);
    EXPECT_EQ(got.Width(), 60);
    EXPECT_EQ(got.Height(), 44);
    EXPECT_LE(convtest::MaxDifference(got, preview), type == TOutputType::Jpeg ? 14 : 0);
    // Saving leaves exact mode, the typed boxes and the 60-wide preview as they were.
    EXPECT_TRUE(app::ExactSizeMode);
    EXPECT_EQ(W().EdW->Text(), "60");
    EXPECT_EQ(W().EdH->Text(), "44");
    EXPECT_EQ(W().Lblpercent->Caption(), "");
    EXPECT_EQ(Preview().Width(), 60);
    EXPECT_EQ(W().Lblnote1->Caption(), "New image has been saved.");
}

INSTANTIATE_TEST_SUITE_P(Types, ExactSizeSave,
                         ::testing::Values(TOutputType::Jpeg, TOutputType::Bitmap, TOutputType::Tiff,
                                           TOutputType::Metafile),
                         [](const auto& info) { return std::string(TypeName(info.param)); });

class FailedSaveNotes : public ConverterTest, public ::testing::WithParamInterface<TOutputType> {};

// A save that cannot write its file says so in the status lines, after its error box; the lines
// of the save before are not left standing.
TEST_P(FailedSaveNotes, TellThisSavesOutcome)
{
    const TOutputType type = GetParam();
    Choose(apptest::SmoothBitmap(30, 20));
    // A first successful save fills the status lines, so the failed save must replace them rather
    // than leave them standing.
    Save(type, Out("first.out"));
    ASSERT_EQ(W().Lblnote1->Caption(), "New image has been saved.");
    ASSERT_TRUE(Seam->Messages.empty()) << Seam->Messages[0].Text;

    // The folder named by missing does not exist. For TIFF the expected path ends in .TIF because
    // the .out passed to the save is changed to it, and both the error and the second status line
    // name this path.
    const String missing = Root + "/missing/second" + (type == TOutputType::Tiff ? ".TIF" : ".out");
    Save(type, rtl::ChangeFileExt(missing, ".out"));
    ASSERT_EQ(Seam->Messages.size(), 1u);
    EXPECT_EQ(Seam->Messages[0].Kind, ui::TMsgDlgType::mtError);
    // rfind at 0 checks that the error text starts with the quoted path.
    EXPECT_EQ(Seam->Messages[0].Text.rfind("Cannot create file \"" + missing + "\".", 0), 0u) << Seam->Messages[0].Text;
    EXPECT_EQ(W().Lblnote1->Caption(), "Image has not been saved.");
    EXPECT_EQ(W().Lblnote2->Caption(), missing);
    EXPECT_FALSE(rtl::FileExists(missing));
}

INSTANTIATE_TEST_SUITE_P(Types, FailedSaveNotes,
                         ::testing::Values(TOutputType::Jpeg, TOutputType::Bitmap, TOutputType::Tiff,
                                           TOutputType::Metafile),
                         [](const auto& info) { return std::string(TypeName(info.param)); });

TEST_F(ConverterTest, LoadedJpegIsConvertedBeforeTiffAndMetafile)
{
    // Straight after a load the preview is the JPEG picture itself.
    Select(SaveJpeg("photo.jpg", apptest::SmoothBitmap(40, 30)));
    ASSERT_NE(dynamic_cast<gfx::TJPEGImage*>(W().Image1->Picture().Graphic()), nullptr);
    const gfx::TBitmap preview = Preview();
    Save(TOutputType::Tiff, Out("photo.tif"));
    Save(TOutputType::Metafile, Out("photo.emf"));
    // A difference of 0 from the preview for both TIFF and metafile shows both are written from
    // the same pixels the preview shows.
    EXPECT_EQ(convtest::MaxDifference(ReadBack(Out("photo.TIF"), TOutputType::Tiff), preview), 0);
    EXPECT_EQ(convtest::MaxDifference(ReadBack(Out("photo.emf"), TOutputType::Metafile), preview), 0);
}

// One existing-file case. An answer of mrNone means no question is expected and none is queued;
// replaced tells whether the file gets the picture.
struct ReplaceCase {
    TOutputType type;
    const char* name;
    int answer;          // the answer to the question; mrNone: no question
    bool replaced;
};

class ExistingFile : public ConverterTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ExistingFile, KeptUnlessTheUserSaysYes)
{
    const ReplaceCase k = GetParam();
    Choose(apptest::PatternBitmap(30, 20));
    const std::string path = Out(k.name);
    // The file holds plain text, so a replaced file reads back as a 30-wide picture and a kept one
    // still holds this text.
    apptest::WriteBytes(path, "the user's own file");
    // An answer is queued only when a question is expected.
    if (k.answer != ui::mrNone) Seam->Answers.push_back(k.answer);
    Save(k.type, path);

    if (k.answer != ui::mrNone) {
        ASSERT_EQ(Seam->Messages.size(), 1u);
        EXPECT_EQ(Seam->Messages[0].Text,
                  "This file name (" + std::string(k.name) + ") already exists. Replace the existing file?");
        EXPECT_EQ(Seam->Messages[0].Buttons, unsigned(ui::mbYes | ui::mbNo));
    } else {
        EXPECT_TRUE(Seam->Messages.empty());
        // Without a question the file is kept, and one result line names it.
        EXPECT_EQ(ResultLines(), std::vector<String>{"  File already exists -> " + path});
    }
    if (k.replaced) {
        EXPECT_EQ(ReadBack(path, k.type).Width(), 30);
        EXPECT_EQ(W().Lblnote1->Caption(), "New image has been saved.");
        EXPECT_EQ(W().Lblnote2->Caption(), path);
    } else {
        EXPECT_EQ(convtest::ReadFile(path), "the user's own file");
        EXPECT_EQ(W().Lblnote1->Caption(), "Image has not been saved.");
        EXPECT_EQ(W().Lblnote2->Caption(), "File already exists -> " + path);
    }
}

// JPEG and metafile never ask; bitmap and TIFF ask and replace only on Yes. Names read like
// "Bitmap_answer_Yes".
INSTANTIATE_TEST_SUITE_P(Cases, ExistingFile,
                         ::testing::Values(ReplaceCase{TOutputType::Jpeg, "old.jpg", ui::mrNone, false},
                                           ReplaceCase{TOutputType::Metafile, "old.emf", ui::mrNone, false},
                                           ReplaceCase{TOutputType::Bitmap, "old.bmp", ui::mrNo, false},
                                           ReplaceCase{TOutputType::Bitmap, "old.bmp", ui::mrYes, true},
                                           ReplaceCase{TOutputType::Tiff, "old.TIF", ui::mrNo, false},
                                           ReplaceCase{TOutputType::Tiff, "old.TIF", ui::mrYes, true}),
                         [](const auto& info) {
                             const int answer = info.param.answer;
                             return std::string(TypeName(info.param.type)) +
                                    (answer == ui::mrNone ? "_not_asked" : answer == ui::mrYes ? "_answer_Yes" : "_answer_No");
                         });

// ---- size calculator ---------------------------------------------------------------------------

TEST_F(ConverterTest, CalculatorWritesItsFourFilesInTheDataFolder)
{
    Choose(apptest::SmoothBitmap(64, 48));
    // 50 % of 64 x 48 gives the 32 x 24 preview measured below.
    W().ScrollBar1->SetPosition(50);
    W().Cmdcalculate->Click();
    EXPECT_TRUE(Seam->Messages.empty());
    const String folder = app::DataFolder + "/";
    // Turns a file's byte count in the data folder into text, matching the wording of the labels.
    auto size = [&](const char* name) { return rtl::IntToStr(rtl::FindFileFacts(folder + name).Size); };
    for (const char* name : {"Temp.jpg", "Temp.bmp", "Temp.tif", "Temp.emf"}) {
        EXPECT_TRUE(rtl::FileExists(folder + name)) << name;
        // The four files go into DataFolder and none beside the program.
        EXPECT_FALSE(rtl::FileExists(app::ProgramFolder + name)) << name;
    }
    EXPECT_EQ(W().Lblnote1->Caption(), "Current Jpeg Size = " + size("Temp.jpg") + " bytes. (Compression at 75)");
    EXPECT_EQ(W().Lblnote2->Caption(), "Current Bitmap Size = " + size("Temp.bmp") + " bytes.");
    EXPECT_EQ(W().Lblnote3->Caption(), "Current Tif Size = " + size("Temp.tif") + " bytes.");
    EXPECT_EQ(W().Lblnote4->Caption(), "Current Meta Size = " + size("Temp.emf") + " bytes.");
    // 32 x 24 in 32 bits: a 54-byte header and 3072 bytes of pixels; 40 bytes of header and the
    // IFD around 2304 bytes of RGB in the TIFF.
    EXPECT_EQ(size("Temp.bmp"), "3126");
    // For the TIFF, 2530 bytes is the 2304 bytes of RGB (32 x 24 x 3) plus 226 bytes of header and
    // IFD.
    EXPECT_EQ(size("Temp.tif"), "2530");
    // The JPEG's byte count is not fixed, so only its width is checked.
    EXPECT_EQ(ReadBack(folder + "Temp.jpg", TOutputType::Jpeg).Width(), 32);

    // A second calculation replaces the files with those of the new size.
    W().ScrollBar1->SetPosition(25);
    // At 25 % the preview is 16 wide, and the TIF is rewritten at that width.
    W().Cmdcalculate->Click();
    EXPECT_EQ(ReadBack(folder + "Temp.tif", TOutputType::Tiff).Width(), 16);
    EXPECT_EQ(W().Lblnote3->Caption(), "Current Tif Size = " + size("Temp.tif") + " bytes.");
}

TEST_F(ConverterTest, CalculatorNamesTheFilesItCouldNotWrite)
{
    Choose(apptest::SmoothBitmap(64, 48));
    // The data folder is gone and a file stands in its place.
    std::filesystem::remove_all(app::DataFolder);
    apptest::WriteBytes(app::DataFolder, "not a folder");
    W().Cmdcalculate->Click();
    // Failures show only in the four labels, with no message box.
    EXPECT_TRUE(Seam->Messages.empty());
    EXPECT_EQ(W().Lblnote1->Caption(), "Current Jpeg Size = not known, the file could not be written.");
    EXPECT_EQ(W().Lblnote2->Caption(), "Current Bitmap Size = not known, the file could not be written.");
    EXPECT_EQ(W().Lblnote3->Caption(), "Current Tif Size = not known, the file could not be written.");
    EXPECT_EQ(W().Lblnote4->Caption(), "Current Meta Size = not known, the file could not be written.");
}

// ---- the written files in other tools and as records ---------------------------------------------

TEST_F(ConverterTest, WrittenFilesOpenInOtherTools)
{
    // Missing tools fail the test rather than skip it, so a run without them cannot pass
    // unnoticed.
    if (!savetest::HaveImageMagick() || !Have("tiffinfo") || !Have("tiff2rgba"))
        FAIL() << "ImageMagick or tiffinfo and tiff2rgba are not installed (Debian packages imagemagick, libtiff-tools; "
                  "scripts/test installs them)";
    Choose(apptest::SmoothBitmap(120, 80));
    // 75 % of 120 x 80 is 90 x 60.
    W().ScrollBar1->SetPosition(75);
    const gfx::TBitmap preview = Preview();
    Save(TOutputType::Jpeg, Out("out.jpg"));
    Save(TOutputType::Bitmap, Out("out.bmp"));
    Save(TOutputType::Tiff, Out("out.tif"));
    struct File { const char* name; int tolerance; };
    // The writer's Software text has no terminating zero; libtiff warns about it and reads on.
    const std::string softwareWarning = "ASCII value for tag \"Software\" does not end in null byte.";
    // Drops each line holding the Software warning and keeps the rest with their line ends, so any
    // other diagnostic still fails the comparisons.
    auto withoutSoftwareWarning = [&](std::string out) {
        std::string kept;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.find(softwareWarning) == std::string::npos) kept += line + "\n";
        return kept;
    };
    // JPEG may differ by 14, while BMP and TIF must match exactly; the TIFF is opened as out.TIF
    // because the writer changed its extension.
    for (const File f : {File{"out.jpg", 14}, File{"out.bmp", 0}, File{"out.TIF", 0}}) {
        // identify must print only "90 60"; any warning other than the Software one would break
        // the match.
        EXPECT_EQ(withoutSoftwareWarning(RunTool("identify -format '%w %h\n' " + Quote(Out(f.name)))), "90 60\n") << f.name;
        gfx::TBitmap magick;
        ASSERT_TRUE(savetest::ReadWithImageMagick(Out(f.name), magick)) << f.name;
        EXPECT_LE(convtest::MaxDifference(magick, preview), f.tolerance) << f.name;
    }
    const std::string info = withoutSoftwareWarning(RunTool("tiffinfo " + Quote(Out("out.TIF"))));
    EXPECT_NE(info.find("Image Width: 90 Image Length: 60"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
    EXPECT_NE(info.find("Photometric Interpretation: RGB color"), std::string::npos) << info;
    // Any warning left after the Software warning is removed fails the test.
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    // tiff2rgba's own copy of the pixels, read by ImageMagick, is the preview.
    EXPECT_EQ(withoutSoftwareWarning(RunTool("tiff2rgba " + Quote(Out("out.TIF")) + " " + Quote(Out("rgba.tif")))), "");
    // tiff2rgba must print nothing once the Software warning is removed; ImageMagick then reads
    // its copy, which must match the preview exactly.
    gfx::TBitmap rgba;
    ASSERT_TRUE(savetest::ReadWithImageMagick(Out("rgba.tif"), rgba));
    EXPECT_EQ(convtest::MaxDifference(rgba, preview), 0);
}

// A picture chosen and saved as TIFF at once keeps its depth: palette TIFFs for 4 and 8 bits, at
// the picture's own size (the writer cuts a 4-bit width to a multiple of 4), with its pixels.
TEST_F(ConverterTest, TiffOfAPictureJustChosenKeepsItsDepthAndSize)
{
    // Each case sets a pixel format, a size and the expected TIFF facts. Photometric 3 is a
    // palette and 2 is RGB, as TIFF defines them, and 24 bits are stored as 3 samples of 8 bits.
    struct Case {
        gfx::TPixelFormat format;
        int width, height;
        convtest::TiffFacts facts;
    } cases[] = {{gfx::TPixelFormat::pf4bit, 16, 7, {.Width = 16, .Height = 7, .Bits = 4, .Samples = 1, .Photometric = 3}},
                 {gfx::TPixelFormat::pf8bit, 15, 9, {.Width = 15, .Height = 9, .Bits = 8, .Samples = 1, .Photometric = 3}},
                 {gfx::TPixelFormat::pf24bit, 11, 5, {.Width = 11, .Height = 5, .Bits = 8, .Samples = 3, .Photometric = 2}}};
    // n numbers both the chosen and the saved names, so each case writes files of its own.
    int n = 0;
    for (const Case& c : cases) {
        // SCOPED_TRACE prints the expected facts alongside any failure in the loop body.
        SCOPED_TRACE(c.facts);
        gfx::TBitmap b = apptest::PatternBitmap(c.width, c.height);
        // The 4-bit width of 16 is already a multiple of 4, so the written TIFF keeps it.
        b.SetPixelFormat(c.format);
        Choose(b, "pic" + std::to_string(++n) + ".bmp");
        const String name = "saved" + std::to_string(n);
        Save(TOutputType::Tiff, Out(name + ".tif"));
        EXPECT_EQ(convtest::ReadTiffFacts(Out(name + ".TIF")), c.facts);
        gfx::TPicture read;
        read.LoadFromFile(Out(name + ".TIF"));
        gfx::TBitmap chosen;
        // The chosen file is read back from the pictures folder, so the TIFF is compared with the
        // picture as loaded, after its pixel format was changed.
        chosen.LoadFromFile(Pictures + "/pic" + std::to_string(n) + ".bmp");
        EXPECT_EQ(convtest::MaxDifference(app::PictureAsBitmap(read.Graphic()), chosen), 0);
    }
}

TEST_F(ConverterTest, MetafileHoldsTheBitmapInItsFrame)
{
    Choose(apptest::PatternBitmap(70, 50));
    // 140 % of 70 x 50 gives 98 x 70.
    W().ScrollBar1->SetPosition(140);  // 98 x 70
    const gfx::TBitmap preview = Preview();
    Save(TOutputType::Metafile, Out("out.emf"));

    gfx::TMetafile meta;
    meta.LoadFromFile(Out("out.emf"));
    EXPECT_TRUE(meta.Enhanced());
    EXPECT_EQ(meta.Width(), 98);
    EXPECT_EQ(meta.Height(), 70);
    EXPECT_EQ(convtest::MaxDifference(app::PictureAsBitmap(&meta), preview), 0);

    // Record walk: a header with the signature, the frame of 98 x 70 pixels at 96 per inch in
    // hundredths of a millimetre, one bitmap record of the preview's size, an end record, and
    // sizes that add up to the file's size as the header states it.
    const std::string b = convtest::ReadFile(Out("out.emf"));
    // The file must hold at least 108 bytes, more than the header fields read below need.
    ASSERT_GE(b.size(), 108u);
    EXPECT_EQ(Le32(b, 0), 1u);             // EMR_HEADER
    EXPECT_EQ(Le32(b, 40), 0x464D4520u);   // " EMF"
    EXPECT_EQ(Le32(b, 48), b.size());
    // Right minus left of the frame: 98 x 2540 / 96 is 2592.9, rounded to 2593; below, 70 x 2540 /
    // 96 is 1852.1, rounded to 1852.
    EXPECT_EQ(int32_t(Le32(b, 32)) - int32_t(Le32(b, 24)), 2593);  // 98 / 96 inch
    EXPECT_EQ(int32_t(Le32(b, 36)) - int32_t(Le32(b, 28)), 1852);  // 70 / 96 inch
    std::vector<uint32_t> types;
    size_t at = 0;
    // Each record starts with its type and byte size. A size below 8, not a multiple of 4, or
    // running past the end stops the walk and reports the offset.
    while (at + 8 <= b.size()) {
        const uint32_t type = Le32(b, at), size = Le32(b, at + 4);
        ASSERT_TRUE(size >= 8 && size % 4 == 0 && at + size <= b.size()) << at;
        types.push_back(type);
        // Offsets 72 and 76 hold the destination width and height, and the bitmap's header is read
        // at 80, with its width at +4 and height at +8.
        if (type == 81) {  // EMR_STRETCHDIBITS: destination size and the bitmap's header
            EXPECT_EQ(Le32(b, at + 72), 98u);
            EXPECT_EQ(Le32(b, at + 76), 70u);
            EXPECT_EQ(Le32(b, at + 80 + 4), 98u);
            EXPECT_EQ(Le32(b, at + 80 + 8), 70u);
        }
        at += size;
    }
    // The records must end exactly at the end of the file, in the order header, one bitmap record,
    // end record.
    EXPECT_EQ(at, b.size());
    EXPECT_EQ(types, (std::vector<uint32_t>{1, 81, 14}));
    // The header's record count at offset 52 must equal the 3 records walked.
    EXPECT_EQ(Le32(b, 52), types.size());  // records in the header
}

}  // namespace

namespace {

TEST_F(ConverterTest, ReplacingKeepsLinksAndPermissionsAndNeverAReadOnlyFile)
{
    Choose(apptest::PatternBitmap(30, 20));
    // A link to a file of the user's own: the link stays, its target gets the picture and keeps
    // its permissions.
    const std::string target = Out("real.bmp"), link = Out("link.bmp");
    apptest::WriteBytes(target, "old");
    // Mode 0640 lets the check below see that replacing keeps the target's permission bits.
    chmod(target.c_str(), 0640);
    std::filesystem::create_symlink(target, link);
    Seam->Answers.push_back(ui::mrYes);
    // The save is given the link; it must stay a link while its target receives the 30-wide
    // picture.
    Save(TOutputType::Bitmap, link);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBack(target, TOutputType::Bitmap).Width(), 30);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A read-only file is not replaced, even after Yes; the status lines say it was not saved.
    const std::string readOnly = Out("locked.TIF");
    apptest::WriteBytes(readOnly, "keep me");
    // Mode 0444 makes the file read-only for its owner as well.
    chmod(readOnly.c_str(), 0444);
    // Clearing the note and the messages first means the checks see only this save's outcome.
    W().Lblnote1->SetCaption("");
    Seam->Messages.clear();
    Seam->Answers.push_back(ui::mrYes);
    Save(TOutputType::Tiff, readOnly);
    // Two boxes: first the replace question, answered Yes, then an error that names the file.
    ASSERT_EQ(Seam->Messages.size(), 2u);
    EXPECT_NE(Seam->Messages[1].Text.find(readOnly), std::string::npos) << Seam->Messages[1].Text;
    EXPECT_EQ(Seam->Messages[1].Kind, ui::TMsgDlgType::mtError);
    EXPECT_EQ(convtest::ReadFile(readOnly), "keep me");
    EXPECT_EQ(W().Lblnote1->Caption(), "Image has not been saved.");
    EXPECT_EQ(W().Lblnote2->Caption(), readOnly);
}

}  // namespace

// A file that appears while the converted one is being written is the user's: it stays, and the
// results say it was there.
TEST_F(ConverterTest, FileThatAppearsDuringTheWriteIsKept)
{
    // WriteUnlessPresent is called directly here, with a writer and a sink for result lines.
    const String path = app::DataFolder + "/appeared.BMP";
    std::vector<String> lines;
    const bool written = app::WriteUnlessPresent(
        path,
        [&](rtl::TStream& out) {
            apptest::WriteBytes(path, "the user's own file");
            out.WriteBuffer("BM", 2);
        },
        [&](const String& line) { lines.push_back(line); });
    // WriteUnlessPresent returns false, reports the file as already there, and leaves its contents
    // as the writer made them.
    EXPECT_FALSE(written);
    EXPECT_EQ(lines, std::vector<String>{"  File already exists -> " + path});
    EXPECT_EQ(convtest::ReadFile(path), "the user's own file");
    // After the refused write, no file whose name starts with the prefix checked below is left in
    // the data folder.
    for (const auto& entry : std::filesystem::directory_iterator(app::DataFolder))
        EXPECT_EQ(entry.path().filename().string().rfind(".quadrell-", 0), std::string::npos) << entry.path();
}

// The converter's folder batch: the chooser, the conversions, the results window, the gallery.
#include "tests/app/converter_fixture.h"
#include "tests/app/save_codecs.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sys/stat.h>

#include "app/FolderBatch.h"
#include "app/Gallery.h"
#include "app/Uchoice.h"
#include "app/Ucompress.h"
#include "app/Ufolders.h"
#include "framework/ui/Application.h"
#include "framework/ui/Shell.h"
#include "framework/graphics/Png.h"
#include "framework/rtl/ByteReader.h"
#include "gif/GifUnit.h"
#include "tiff/Bmp2Tiff.h"
#include "tests/common/AsUser.h"
#include "tests/common/WatchedFifo.h"

namespace convtest {
namespace {

namespace fs = std::filesystem;

// Fixture for every folder-batch test. SetUp points the app's folder globals at three fresh
// folders under Root and answers the file-kind chooser itself. Each test adds files through the
// Put helpers, starts a batch with RunBatch, and then checks the results window, the written files
// and the messages Seam recorded.
class FolderBatchTest : public ConverterTest {
protected:
    // Each test starts in folder mode with empty source, output and web folders, no gallery
    // request and a batch count of zero. TearDown puts the same globals back.
    void SetUp() override
    {
        ConverterTest::SetUp();
        Source = Root + "/source/";
        Output = Root + "/output/";
        Web = Root + "/web/";
        // These are plain directories under Root, and tests empty or recreate them between runs.
        // fs::create_directory reports an existing folder rather than failing, so a leftover
        // folder does not stop SetUp.
        for (const String& f : {Source, Output, Web}) fs::create_directory(f);
        // Folder mode makes the Save command run the folder batch instead of saving the single
        // chosen picture. Tests that first choose a picture turn it on again, because choosing
        // ends it.
        app::FolderMode = true;
        app::SourceFolder = Source;
        app::OutputFolder = Output;
        app::WebFolder = Web;
        app::MakeWebPage = false;
        // The thumbnails flag is cleared so a test only sees it set by its own batch, as
        // NoToTheGalleryWritesNoPageAndKeepsTheThumbnailsFlag checks.
        app::JpegThumbnailsMade = false;
        app::BatchCount = 0;
        // The file-kind chooser is answered here; every other window as the converter tests do.
        auto others = Seam->OnShowModal;
        // The hook that was there before is captured by value, so forms other than the chooser
        // keep the answers the converter fixture gives them, such as the type chooser taking Type
        // and the quality window taking Quality.
        Seam->OnShowModal = [this, others](ui::TForm& form) {
            if (auto* chooser = dynamic_cast<app::TFrmchoice*>(&form)) {
                // Title and size are recorded before the chooser is answered, so tests can check
                // what the user would have read and the size it opened at.
                ChooserTitles.push_back(chooser->Lbltitle->Caption());
                ChooserSizes.emplace_back(chooser->Width(), chooser->Height());
                // With no Mask the chooser keeps whatever option it starts with.
                // ChooserStartsAtAllAndKeepsItsSize relies on this to show that the start is
                // "*.*".
                if (Mask) Option(*chooser)->Click();
                if (CloseChooser) chooser->Close();  // Escape or the close box
                else chooser->BitBtn1->Click();
                // Returning here keeps the chooser from also reaching the saved hook, which would
                // answer it a second time.
                return;
            }
            others(form);
        };
    }

    // Globals are cleared before the base TearDown, so the base fixture never finishes with folder
    // mode still on or folders pointing into a removed Root.
    void TearDown() override
    {
        app::FolderMode = false;
        app::SourceFolder = app::OutputFolder = app::WebFolder = "";
        app::MakeWebPage = app::JpegThumbnailsMade = false;
        ConverterTest::TearDown();
    }

    // Maps Mask onto the chooser's radio button by exact text. Only the seven masks in the table
    // are known. Any other mask records a test failure and falls back to the all-files option, so
    // the batch still runs and its results can be read.
    ui::TRadioButton* Option(app::TFrmchoice& chooser) const
    {
        const std::pair<const char*, ui::TRadioButton*> options[] = {
            {"*.*", chooser.RadAll},      {"*.JPG", chooser.RadOnlyJpeg}, {"*.GIF", chooser.RadOnlyGif},
            {"*.BMP", chooser.Radbmp},    {"*.EMF", chooser.RadMeta},     {"*.ICO", chooser.Radicon},
            {"*.TIF", chooser.Radtif},
        };
        // Mask is dereferenced unchecked, so Option may only be called when Mask holds a value.
        // The hook calls it only in that case.
        for (const auto& [mask, button] : options)
            if (*Mask == mask) return button;
        ADD_FAILURE() << "no option for " << *Mask;
        return chooser.RadAll;
    }

    // "Save The Images/Thumbnails" in folder mode.
    void RunBatch(app::TOutputType type, std::optional<String> mask = std::nullopt)
    {
        // Type and Mask are stored before the click because the modal hooks read them while the
        // Save command's handler is still running inside Click.
        Type = type;
        Mask = std::move(mask);
        W().Cmdsave->Click();
    }

    // Saves a copy of b, leaving the caller's bitmap unchanged, and returns the full path. This
    // lets a test read back the stored bytes in one expression.
    String PutBmp(const String& name, const gfx::TBitmap& b)
    {
        gfx::TBitmap(b).SaveToFile(Source + name);
        return Source + name;
    }
    String PutJpeg(const String& name, const gfx::TBitmap& b)
    {
        gfx::TJPEGImage jpeg;
        jpeg.Assign(b);
        // A fixed quality of 90 makes each source JPEG the same from run to run, so expected sizes
        // and pixel differences stay stable.
        jpeg.SetCompressionQuality(90);
        jpeg.SaveToFile(Source + name);
        return Source + name;
    }
    // The red and green values wrap in uint8_t: for x = 16, 16 * 16 = 256 stores as 0. That only
    // happens for pictures wider or taller than 15, and the GIFs used here are at most 16 wide, so
    // just that one column wraps.
    String PutGif(const String& name, int w, int h)
    {
        gif::TGifFile document;
        gfx::TBitmap b(w, h, gfx::TPixelFormat::pf8bit);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.SetPixel(x, y, gfx::RGB(uint8_t(x * 16), uint8_t(y * 16), 0));
        // The GIF document takes ownership of its own heap copy of b. The local bitmap goes out of
        // scope at the end of the method without affecting the saved file.
        document.AddBitmap(std::make_unique<gfx::TBitmap>(b));
        document.SaveToFile(Source + name);
        return Source + name;
    }
    String PutPng(const String& name, const gfx::TBitmap& b)
    {
        gfx::TPngImage png;
        png.Assign(b);
        png.SaveToFile(Source + name);
        return Source + name;
    }

    // The size of a picture file, read back through the framework.
    static std::pair<int, int> SizeOf(const String& path)
    {
        // Loading through TPicture lets one helper measure BMP, TIFF and JPEG outputs alike. A
        // file it cannot read reports whatever size the picture has after a failed load.
        gfx::TPicture picture;
        picture.LoadFromFile(path);
        return {picture.Width(), picture.Height()};
    }

    // The convertible names of the source folder in the order the batch meets them.
    std::vector<String> Found(const String& mask = "*.*") const
    {
        // Only names that IsConvertibleFile accepts are kept. For the "*.*" mask a PNG is
        // therefore absent, which is why AllKindsTakesJpegAndGifAndPassesOverPng expects two
        // results from three files.
        std::vector<String> names;
        for (const String& n : rtl::FindFiles(Source, mask))
            if (app::IsConvertibleFile(n)) names.push_back(n);
        return names;
    }

    // Reads the status label of the results window, where the batch reports progress such as
    // "Reading File #" and its final "Finished" or "Nothing to convert" line.
    String Status() const { return app::Frmresults->Lblstatus->Caption(); }

    String Source, Output, Web;
    // An empty Mask leaves the chooser on its own starting option. A set Mask selects the option
    // named by that mask.
    std::optional<String> Mask;
    // When set, the chooser is closed as with Escape or its close box rather than confirmed, which
    // the batch treats as a cancel.
    bool CloseChooser = false;
    std::vector<String> ChooserTitles;
    std::vector<std::pair<int, int>> ChooserSizes;
};

// Three files, two of them convertible. BatchCount, the status and the results all count only the
// JPEG and the GIF, and no BMP is written for the PNG.
TEST_F(FolderBatchTest, AllKindsTakesJpegAndGifAndPassesOverPng)
{
    PutJpeg("sea.jpg", apptest::SmoothBitmap(40, 30));
    PutPng("leaf.png", apptest::PatternBitmap(20, 20));
    PutGif("dot.gif", 16, 12);
    RunBatch(app::TOutputType::Bitmap);

    EXPECT_EQ(app::BatchCount, 2);
    EXPECT_EQ(Status(), "Finished. Total Files = 2");
    EXPECT_EQ(app::Frmresults->Lblstatus->Font().Color, gfx::TColor(128));
    std::vector<String> expected;
    // Expected lines are built from Found, so they follow the batch's own order rather than the
    // order the files were written in.
    for (const String& n : Found()) expected.push_back("  Successfully Created -> " + Output + rtl::ChangeFileExt(n, ".BMP"));
    EXPECT_EQ(ResultLines(), expected);
    EXPECT_EQ(SizeOf(Output + "sea.BMP"), std::make_pair(40, 30));
    EXPECT_EQ(SizeOf(Output + "dot.BMP"), std::make_pair(16, 12));
    EXPECT_FALSE(fs::exists(Output + "leaf.BMP"));
    EXPECT_TRUE(app::Frmresults->Visible());
    EXPECT_EQ(W().Lblnote1->Caption(), "");
    EXPECT_EQ(W().Lblnote2->Caption(), "");
    // The streamed text is evaluated only when the expectation fails, that is when Messages is not
    // empty, so indexing element 0 there is within range.
    EXPECT_TRUE(Seam->Messages.empty()) << Seam->Messages[0].Text;
    // Each source picture is untouched; the holder keeps the last picture at its new size.
    EXPECT_TRUE(fs::exists(Source + "sea.jpg"));
    // The hidden holder ends with a TBitmap, the output type of this batch, instead of the source
    // JPEG or GIF it last read.
    EXPECT_EQ(W().ImageHidden->Picture().Graphic()->ClassName(), "TBitmap");
}

// Every kind of source is read as "Select Image" reads it: at full size the bitmap the batch
// writes holds the pixels that choosing the same file on the main window loads.
TEST_F(FolderBatchTest, EveryKindConvertsToThePictureSelectImageLoads)
{
    // Four kinds, one per decoder: BMP, JPEG, GIF and TIFF. Each output must equal what Select
    // Image loads from the same file.
    PutBmp("grid.bmp", apptest::PatternBitmap(23, 17));
    PutJpeg("sea.jpg", apptest::SmoothBitmap(40, 30));
    PutGif("dot.gif", 16, 12);
    tif::WriteTiffFile(Source + "scan.tif", apptest::PatternBitmap(19, 11));
    RunBatch(app::TOutputType::Bitmap);
    ASSERT_TRUE(Seam->Messages.empty()) << Seam->Messages[0].Text;
    std::vector<String> created;
    for (const String& name : Found()) created.push_back("  Successfully Created -> " + Output + rtl::ChangeFileExt(name, ".BMP"));
    // Stops here if a kind was not picked up, since the pixel loop below would then compare fewer
    // files than intended.
    ASSERT_EQ(created.size(), 4u);
    ASSERT_EQ(ResultLines(), created);
    for (const String& name : Found()) {
        SCOPED_TRACE(name);
        // Select loads the file as the main window would, replacing ImageSave's picture. Each pass
        // compares the picture of one file only.
        Select(Source + name);
        ASSERT_TRUE(Seam->Messages.empty()) << Seam->Messages[0].Text;
        gfx::TBitmap selected, written;
        ASSERT_TRUE(W().ImageSave->Picture().Graphic()->ToBitmap(selected));
        written.LoadFromFile(Output + rtl::ChangeFileExt(name, ".BMP"));
        ASSERT_EQ(written.Width(), selected.Width());
        ASSERT_EQ(written.Height(), selected.Height());
        // Pixel by pixel with ASSERT, so the first differing pixel ends this file's comparison and
        // reports its coordinates.
        for (int y = 0; y < selected.Height(); ++y)
            for (int x = 0; x < selected.Width(); ++x)
                ASSERT_EQ(written.GetPixel(x, y), selected.GetPixel(x, y)) << x << "," << y;
    }
}

TEST_F(FolderBatchTest, JpegWithAnEndingOfFourLettersIsNeverConverted)
{
    // ".jpeg" and ".JPE" both hold valid JPEG bytes, so only the name decides that neither is
    // converted.
    PutJpeg("long.jpeg", apptest::SmoothBitmap(20, 20));
    PutJpeg("short.JPE", apptest::SmoothBitmap(20, 20));
    // Both the all-files mask and the JPEG mask are tried. In either case the folder counts as
    // holding nothing of the chosen type.
    for (const char* mask : {"*.*", "*.JPG"}) {
        SCOPED_TRACE(mask);
        RunBatch(app::TOutputType::Jpeg, String(mask));
        EXPECT_EQ(app::BatchCount, 0);
        EXPECT_TRUE(fs::is_empty(Output));
        // The first line repeats the mask as chosen, "*.*" or "*.JPG".
        EXPECT_EQ(ResultLines(), (std::vector<String>{"** No images of type " + String(mask) + " found in this folder",
                                                      "** Select a different type or different folder"}));
        EXPECT_EQ(Status(), "Nothing to convert in " + Source);
    }
}

TEST_F(FolderBatchTest, ScaledAsTheBarSaysOrKeptAtFullSize)
{
    PutBmp("odd.bmp", apptest::PatternBitmap(101, 60));
    PutJpeg("wide.JPG", apptest::SmoothBitmap(64, 48));
    PutGif("small.GIF", 9, 7);
    // Expected sizes per percent. The halves round to the even neighbour: at 50 %, 101 → 50.5 → 50
    // and 7 → 3.5 → 4; at 150 %, 101 → 151.5 → 152 and 7 → 10.5 → 10.
    struct Case { int Percent; std::pair<int, int> Odd, Wide, Small; };
    for (const Case& c : {Case{100, {101, 60}, {64, 48}, {9, 7}}, Case{50, {50, 30}, {32, 24}, {4, 4}},
                          Case{150, {152, 90}, {96, 72}, {14, 10}}}) {
        SCOPED_TRACE(c.Percent);
        // The output folder is emptied before each pass. Otherwise the second batch would meet the
        // first one's files and report them as already there without writing.
        for (const auto& e : fs::directory_iterator(Output)) fs::remove(e.path());
        // The scroll bar's position is the percent the batch scales by.
        W().ScrollBar1->SetPosition(c.Percent);
        RunBatch(app::TOutputType::Bitmap);
        EXPECT_EQ(SizeOf(Output + "odd.BMP"), c.Odd);
        EXPECT_EQ(SizeOf(Output + "wide.BMP"), c.Wide);
        EXPECT_EQ(SizeOf(Output + "small.BMP"), c.Small);
    }
    // The pixels at full size are the source's own.
    W().ScrollBar1->SetPosition(100);
    // At full size the bitmap output must hold exactly the source's pixels, with a maximum
    // difference of 0, so no resampling happened.
    for (const auto& e : fs::directory_iterator(Output)) fs::remove(e.path());
    RunBatch(app::TOutputType::Bitmap);
    gfx::TBitmap written;
    written.LoadFromFile(Output + "odd.BMP");
    EXPECT_EQ(MaxDifference(written, apptest::PatternBitmap(101, 60)), 0);
}

// What a person finds in the written files of a batch at full size: every picture at its own
// width and height, its pixels unchanged, and (made anew in the device format) as an RGB TIFF and a
// 24-bit bitmap file, whatever the source's depth.
TEST_F(FolderBatchTest, FullSizeBatchWritesEveryDepthAtItsOwnSizeAndPixels)
{
    // One bitmap per depth, each with its own size, so a swapped width or height would show in the
    // TIFF facts.
    struct Picture {
        const char* name;
        gfx::TPixelFormat format;
        int width, height;
    } pictureKinds[] = {{"four.bmp", gfx::TPixelFormat::pf4bit, 13, 7}, {"eight.bmp", gfx::TPixelFormat::pf8bit, 15, 9},
                   {"true.bmp", gfx::TPixelFormat::pf24bit, 11, 5}, {"one.bmp", gfx::TPixelFormat::pf1bit, 17, 3}};
    std::map<String, gfx::TBitmap> pictures;
    for (const Picture& s : pictureKinds) {
        // Each pattern is converted to its depth, saved, then loaded back. The stored version is
        // the reference because reducing to 1, 4 or 8 bits changes colours.
        gfx::TBitmap b = apptest::PatternBitmap(s.width, s.height);
        b.SetPixelFormat(s.format);
        PutBmp(s.name, b);
        gfx::TBitmap stored;
        stored.LoadFromFile(Source + s.name);
        pictures[s.name] = stored;
    }
    // Both batches run over the same sources. The TIFF files written by the first do not disturb
    // the bitmap batch, whose outputs are BMP names.
    RunBatch(app::TOutputType::Tiff);
    RunBatch(app::TOutputType::Bitmap);
    for (const Picture& s : pictureKinds) {
        SCOPED_TRACE(s.name);
        const String tif = Output + rtl::ChangeFileExt(s.name, ".TIF"), bmp = Output + rtl::ChangeFileExt(s.name, ".BMP");
        EXPECT_EQ(ReadTiffFacts(tif), (TiffFacts{.Width = uint32_t(s.width), .Height = uint32_t(s.height), .Bits = 8,
                                                 .Samples = 3, .Photometric = 2}));
        gfx::TPicture read;
        read.LoadFromFile(tif);
        // The TIFF is read back through TPicture and turned into a bitmap by the app's own
        // PictureAsBitmap, so the comparison is done in one format.
        EXPECT_EQ(MaxDifference(app::PictureAsBitmap(read.Graphic()), pictures[s.name]), 0);
        gfx::TBitmap written;
        written.LoadFromFile(bmp);
        // Every depth comes out at 32 bits per pixel, so a 1-bit source is not written back as
        // 1-bit.
        EXPECT_EQ(written.BitCount(), 32);
        EXPECT_EQ(MaxDifference(written, pictures[s.name]), 0);
    }
}

// The windows of a batch come in the order a person meets them: which pictures, which type, the
// quality, the gallery question, and only then the summary.
TEST_F(FolderBatchTest, WindowsComeInTheOrderOfTheBatch)
{
    PutJpeg("beach.jpg", apptest::SmoothBitmap(30, 20));
    // The gallery request adds a question after the conversions. The test uses it to see whether
    // the summary status comes before or after the messages.
    app::MakeWebPage = true;
    std::vector<String> statusAtMessages;
    // Records the status at the moment each message is shown. None may already read "Finished.",
    // so the summary is set only after the last question.
    Seam->OnMessage = [&](const ui::MessageRecord&) { statusAtMessages.push_back(Status()); };
    Seam->Answers = {ui::mrYes};
    RunBatch(app::TOutputType::Jpeg);
    Seam->OnMessage = nullptr;
    // The three modal windows in the order they open: file kinds, output type, then JPEG quality.
    EXPECT_EQ(Seam->ModalShown, (std::vector<String>{"Frmchoice", "Frmtype", "frmcomp"}));
    ASSERT_EQ(Seam->Messages.size(), 2u);
    EXPECT_EQ(Seam->Messages[0].Text.rfind("We will now automatically create a webpage", 0), 0u);
    ASSERT_EQ(statusAtMessages.size(), 2u);
    for (const String& status : statusAtMessages) EXPECT_EQ(status.rfind("Finished.", 0), String::npos) << status;
    EXPECT_EQ(Status(), "Finished. Total Files = 1");
}

TEST_F(FolderBatchTest, ExactSizeGivesEveryFileThePreviewSize)
{
    // Choosing a picture and entering 33 × 17 with Button1 turns on exact-size mode, which the
    // batch then applies to every file whatever its own shape.
    Choose(apptest::PatternBitmap(80, 40));
    W().EdW->Type("33");
    W().EdH->Type("17");
    W().Button1->Click();
    ASSERT_TRUE(app::ExactSizeMode);
    app::FolderMode = true;  // choosing a picture ended folder mode
    PutBmp("a.bmp", apptest::PatternBitmap(10, 10));
    PutJpeg("b.jpg", apptest::SmoothBitmap(90, 20));
    RunBatch(app::TOutputType::Tiff);
    // A 10 × 10 square and a 90 × 20 strip both become 33 × 17, so the aspect ratio of the source
    // is not kept.
    EXPECT_EQ(SizeOf(Output + "a.TIF"), std::make_pair(33, 17));
    EXPECT_EQ(SizeOf(Output + "b.TIF"), std::make_pair(33, 17));
    ASSERT_EQ(ChooserTitles.size(), 1u);
    EXPECT_EQ(ChooserTitles[0],
              "Select the image types that you would like to have converted (Note that all original images remain "
              "untouched. New images will be created.)  You have selected to create the new images at  percent of "
              "the original image size.");
}

TEST_F(FolderBatchTest, ChooserTitleCarriesThePercent)
{
    const String start = "Select the image types that you would like to have converted (Note that all original images "
                         "remain untouched. New images will be created.)  ";
    // ChooserTitle gives a separate sentence for "100%", keeping the size, and for any other
    // percent, naming it.
    EXPECT_EQ(app::ChooserTitle("100%"), start + "You have selected to create new image types, and keep the same image size.");
    EXPECT_EQ(app::ChooserTitle("50%"),
              start + "You have selected to create the new images at 50% percent of the original image size.");
    // The bar at 50 makes the batch build its title from "50%", the same text the direct call
    // above produces.
    W().ScrollBar1->SetPosition(50);
    RunBatch(app::TOutputType::Bitmap);
    ASSERT_EQ(ChooserTitles.size(), 1u);
    EXPECT_EQ(ChooserTitles[0], app::ChooserTitle("50%"));
    EXPECT_NE(ChooserTitles[0].find("50%"), String::npos);
    EXPECT_NE(ChooserTitles[0].find(" percent of the "), String::npos);
}

TEST_F(FolderBatchTest, ChooserStartsAtAllAndKeepsItsSize)
{
    // Stored width 510 with height 0: the width is taken and the height falls back to the designed
    // 270, as the first size checks.
    app::SaveFormSize("Frmchoice", 510, 0);
    Mask = std::nullopt;
    RunBatch(app::TOutputType::Bitmap);
    ASSERT_EQ(ChooserSizes.size(), 1u);
    // This size is read inside the modal hook, that is as the chooser opens.
    EXPECT_EQ(ChooserSizes[0], std::make_pair(510, 270));
    // Closed by OK: its size is stored, and the mask was "*.*".
    EXPECT_EQ(app::ReadFormWidth("Frmchoice"), 510);
    EXPECT_EQ(app::ReadFormHeight("Frmchoice"), 270);
    EXPECT_EQ(ResultLines()[0], "** No images of type *.* found in this folder");
    // The chooser lives only while it asks.
    EXPECT_EQ(W().FindComponent("Frmchoice"), nullptr);
}

// Stored sizes no window can have on the screen keep the chooser's designed size.
TEST_F(FolderBatchTest, ChooserKeepsItsDesignedSizeForHostileSavedSizes)
{
    // Each section is written as the whole settings file, so no earlier size can remain. Every one
    // of these negative, extreme or too-large values must give the designed 424 × 270.
    for (const char* section : {"W=-99999\nH=-5\n", "H=-2147483648\n", "W=32767\nH=32767\n", "W=99\nH=2147483647\n"}) {
        apptest::WriteBytes(app::SettingsIniPath, std::string("[Frmchoice]\n") + section);
        ChooserSizes.clear();
        RunBatch(app::TOutputType::Bitmap);
        ASSERT_EQ(ChooserSizes.size(), 1u) << section;
        EXPECT_EQ(ChooserSizes[0], std::make_pair(424, 270)) << section;
    }
}

TEST_F(FolderBatchTest, SecondBitmapBatchKeepsTheFilesAndSaysSo)
{
    PutBmp("one.bmp", apptest::PatternBitmap(30, 20));
    PutJpeg("two.jpg", apptest::SmoothBitmap(30, 20));
    W().ScrollBar1->SetPosition(50);
    RunBatch(app::TOutputType::Bitmap);
    // The bytes of the first run, at 50 %, are kept so the second run, at 100 %, can be shown to
    // have left them alone.
    const std::string one = ReadFile(Output + "one.BMP"), two = ReadFile(Output + "two.BMP");
    ASSERT_FALSE(one.empty());
    W().ScrollBar1->SetPosition(100);
    RunBatch(app::TOutputType::Bitmap);
    std::vector<String> expected;
    // Each file's line says its output name is taken. The status still counts both, "Total Files =
    // 2", even though nothing was written.
    for (const String& n : Found()) expected.push_back("  File already exists -> " + Output + rtl::ChangeFileExt(n, ".BMP"));
    EXPECT_EQ(ResultLines(), expected);
    EXPECT_EQ(Status(), "Finished. Total Files = 2");
    EXPECT_EQ(ReadFile(Output + "one.BMP"), one);
    EXPECT_EQ(ReadFile(Output + "two.BMP"), two);
    // The same for TIFF, JPEG and metafile outputs.
    for (app::TOutputType type : {app::TOutputType::Tiff, app::TOutputType::Jpeg, app::TOutputType::Metafile}) {
        RunBatch(type);
        const std::vector<String> first = ResultLines();
        std::map<String, std::string> bytes;
        // Snapshots every file in the output folder, earlier bitmaps included, before the repeat
        // run, so any rewrite by it shows up.
        for (const auto& e : fs::directory_iterator(Output)) bytes[e.path().string()] = ReadFile(e.path().string());
        RunBatch(type);
        ASSERT_EQ(ResultLines().size(), 2u);
        for (const String& line : ResultLines()) EXPECT_EQ(line.rfind("  File already exists -> ", 0), 0u) << line;
        for (const auto& [path, content] : bytes) EXPECT_EQ(ReadFile(path), content) << path;
        // The first run of each type made two new files. The check sits after the repeat run so a
        // failure there does not hide the comparison of bytes.
        EXPECT_EQ(first.size(), 2u);
    }
}

// Each JPEG of a batch is compressed at the number the quality window shows when the batch starts.
TEST_F(FolderBatchTest, JpegBatchUsesTheQualityWindowsNumber)
{
    PutBmp("a.bmp", apptest::SmoothBitmap(48, 32));
    PutGif("b.gif", 16, 12);
    for (int quality : {20, 95}) {
        SCOPED_TRACE(quality);
        // The folder is emptied so the second quality writes new files instead of meeting the
        // first quality's outputs.
        for (const auto& e : fs::directory_iterator(Output)) fs::remove(e.path());
        // Quality is the number the fixture's quality window shows when the batch asks.
        Quality = quality;
        RunBatch(app::TOutputType::Jpeg);
        for (const char* name : {"a.JPG", "b.JPG"}) {
            std::vector<unsigned> tables;
            gfx::TBitmap ignored;
            // ReadJpeg also returns the quantisation tables it found. Equal tables mean the
            // encoder used exactly this quality.
            ASSERT_TRUE(savetest::ReadJpeg(Output + name, ignored, &tables)) << name;
            EXPECT_EQ(tables, savetest::ReferenceTables(quality)) << name;
        }
    }
}

TEST_F(FolderBatchTest, JpegBatchMakesTheGalleryCopiesAndPages)
{
    PutJpeg("beach.jpg", apptest::SmoothBitmap(60, 40));
    PutJpeg("hill.jpg", apptest::SmoothBitmap(40, 60));
    PutBmp("note.bmp", apptest::PatternBitmap(10, 10));
    app::MakeWebPage = true;
    // At 50 % the outputs differ from the sources, so the check below can tell the T_ copy of the
    // output from the IT_ copy of the source.
    W().ScrollBar1->SetPosition(50);
    // Yes answers the question whether to create the webpage.
    Seam->Answers = {ui::mrYes};
    RunBatch(app::TOutputType::Jpeg);

    for (const char* name : {"beach", "hill", "note"}) EXPECT_TRUE(fs::exists(Output + name + ".JPG")) << name;
    for (const char* name : {"beach.jpg", "hill.jpg"}) {
        // T_ holds the converted output and IT_ the untouched source. The bitmap note.bmp gets
        // neither, since only JPEG sources go into the gallery.
        EXPECT_EQ(ReadFile(Web + "T_" + name), ReadFile(Output + rtl::ChangeFileExt(name, ".JPG"))) << name;
        EXPECT_EQ(ReadFile(Web + "IT_" + name), ReadFile(Source + name)) << name;
    }
    EXPECT_FALSE(fs::exists(Web + "T_note.bmp"));
    EXPECT_FALSE(fs::exists(Web + "IT_note.bmp"));
    std::string entries;
    // Expected menu entries in FindFiles order of the T_ thumbnails, one per line with CRLF
    // endings, directly before the closing tags.
    for (const String& thumb : rtl::FindFiles(Web, "T_*.JPG")) entries += app::MenuEntryLine(thumb) + "\r\n";
    const std::string menu = ReadFile(Web + "menu.html");
    EXPECT_NE(menu.find("<a href=\"IT_beach.jpg\" target=\"main\"><img src=\"T_beach.jpg\"></a><br>\r\n"), std::string::npos);
    EXPECT_NE(menu.find("<a href=\"IT_hill.jpg\" target=\"main\"><img src=\"T_hill.jpg\"></a><br>\r\n"), std::string::npos);
    EXPECT_NE(menu.find(entries + "</Center></BODY></HTML>\r\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(Web + "main.html"));
    EXPECT_TRUE(fs::exists(Web + "index.html"));
    // The page is opened once through the shell, and the file opened is index.html.
    ASSERT_EQ(Seam->ShellCalls.size(), 1u);
    EXPECT_EQ(Seam->ShellCalls[0].File, Web + "index.html");
    // After a gallery is made the thumbnails flag ends cleared.
    // NoToTheGalleryWritesNoPageAndKeepsTheThumbnailsFlag shows it stays set after No.
    EXPECT_FALSE(app::JpegThumbnailsMade);
    ASSERT_EQ(Seam->Texts().size(), 2u);
    EXPECT_EQ(Seam->Messages[0].Text,
              "We will now automatically create a webpage for you, containing thumbnail images that show full sized "
              "images when clicked. Click YES to create the webpage, click no to cancel. ");
    EXPECT_EQ(Seam->Messages[0].Kind, ui::TMsgDlgType::mtInformation);
    EXPECT_EQ(Seam->Messages[0].Buttons, unsigned(ui::mbYes | ui::mbNo));
    EXPECT_EQ(Seam->Messages[1].Text,
              "Your webpage is now displayed for you. This is exactly how it will look and work when uploaded to "
              "your website. To upload your new webpage to your website, simply upload ALL files located in folder: " +
                  Web);
    EXPECT_EQ(Status(), "Finished. Total Files = 3");
}

// The files come in the order of their names, byte by byte as a sorted listing shows them, not in
// the order the folder keeps them: the results, the "Reading File #" status and the gallery's menu.
TEST_F(FolderBatchTest, FilesComeInTheOrderOfTheirNames)
{
    // Mixed case, zero-padded and unpadded numbers and a name starting with a two-byte UTF-8
    // letter. Their byte order differs from any order in which the folder might list them.
    const std::vector<String> made = {"p07.jpg", "p12.jpg", "p01.jpg", "b.jpg", "Z.jpg",
                                      "p2.jpg",  "\xC3\xA9t\xC3\xA9.jpg", "A.jpg", "p10.jpg"};
    for (const String& name : made) PutJpeg(name, apptest::SmoothBitmap(16, 12));
    // Byte order: 'A' and 'Z' come before the lowercase letters, and "p10" before "p2" because '1'
    // < '2'. The UTF-8 name comes last since its first byte is above every ASCII byte.
    const std::vector<String> ordered = {"A.jpg",   "Z.jpg",  "b.jpg",  "p01.jpg", "p07.jpg",
                                         "p10.jpg", "p12.jpg", "p2.jpg", "\xC3\xA9t\xC3\xA9.jpg"};
    app::MakeWebPage = true;
    Seam->Answers = {ui::mrYes};
    std::vector<String> statuses;
    // Runs between two files.
    std::function<void()> watch = [&] {
        statuses.push_back(Status());
        if (statuses.size() < made.size()) ui::QueueEvent([&] { watch(); });
    };
    ui::QueueEvent([&] { watch(); });
    RunBatch(app::TOutputType::Jpeg);

    std::vector<String> lines, reading;
    std::string entries;
    for (size_t i = 0; i < ordered.size(); ++i) {
        lines.push_back("  Successfully Created -> " + Output + rtl::ChangeFileExt(ordered[i], ".JPG"));
        // "Reading File #" counts from 0, so the first file reads #0.
        reading.push_back("Please be patient. Reading File #" + std::to_string(i) + " File name: " + Source + ordered[i]);
        entries += app::MenuEntryLine("T_" + ordered[i]) + "\r\n";
    }
    EXPECT_EQ(ResultLines(), lines);
    EXPECT_EQ(statuses, reading);
    EXPECT_NE(ReadFile(Web + "menu.html").find(entries + "</Center></BODY></HTML>\r\n"), std::string::npos)
        << ReadFile(Web + "menu.html");
}

TEST_F(FolderBatchTest, OneFolderForEverythingTakesOnlyThePicturesThatWereThere)
{
    // The output and web folders are both the source folder, so everything the batch writes lands
    // beside the pictures it is reading.
    PutJpeg("a.jpg", apptest::SmoothBitmap(30, 20));
    PutJpeg("b.jpg", apptest::SmoothBitmap(20, 30));
    app::OutputFolder = app::WebFolder = Source;
    app::MakeWebPage = true;
    const std::string a = ReadFile(Source + "a.jpg");
    Seam->Answers = {ui::mrYes};
    W().ScrollBar1->SetPosition(50);
    RunBatch(app::TOutputType::Jpeg);
    // The converted files, the copies and the pages land beside the sources; none is taken again.
    EXPECT_EQ(app::BatchCount, 2);
    EXPECT_EQ(Status(), "Finished. Total Files = 2");
    EXPECT_EQ(ReadFile(Source + "a.jpg"), a);
    // At 50 % the 30 × 20 source becomes 15 × 10. Because the new name differs in case ("a.JPG"
    // against "a.jpg"), both files exist side by side and the source keeps its bytes.
    EXPECT_EQ(SizeOf(Source + "a.JPG"), std::make_pair(15, 10));
    EXPECT_EQ(ReadFile(Source + "T_a.jpg"), ReadFile(Source + "a.JPG"));
    EXPECT_EQ(ReadFile(Source + "IT_a.jpg"), a);
    // A thumbnail of a thumbnail would be named T_T_a.jpg. Its absence shows the T_ copy was not
    // taken as a source.
    EXPECT_FALSE(fs::exists(Source + "T_T_a.jpg"));
    EXPECT_TRUE(fs::exists(Source + "index.html"));
}

// Gallery copies and pages never replace a file already in the web folder without Yes: one
// question for the batch names how many and where; No keeps every one and says so in the results.
TEST_F(FolderBatchTest, GalleryFilesAlreadyThereAreReplacedOnlyAfterYes)
{
    // Four passes: the web folder separate from or equal to the source folder, each with No and
    // with Yes to the replace question.
    for (bool webIsSource : {false, true}) {
        for (bool yes : {false, true}) {
            SCOPED_TRACE(std::string(webIsSource ? "web folder is the source, " : "") + (yes ? "Yes" : "No"));
            // Each pass starts from freshly made folders, so files from the previous answer cannot
            // carry over.
            for (const String& folder : {Source, Output, Web}) {
                fs::remove_all(folder);
                fs::create_directory(folder);
            }
            const String web = webIsSource ? Source : Web;
            app::WebFolder = web;
            PutJpeg("beach.jpg", apptest::SmoothBitmap(60, 40));
            PutJpeg("hill.jpg", apptest::SmoothBitmap(40, 60));
            // Two copies, the menu and the index that the gallery would write: four names already
            // taken, matching the count in the question.
            const std::vector<String> mine = {"T_beach.jpg", "IT_hill.jpg", "index.html", "menu.html"};
            for (const String& name : mine) apptest::WriteBytes(web + name, "the user's own " + name);
            app::MakeWebPage = true;
            Seam->Messages.clear();
            // The first answer goes to the replace question and the second to the question of
            // making the webpage.
            Seam->Answers = {yes ? ui::mrYes : ui::mrNo, ui::mrYes};
            RunBatch(app::TOutputType::Jpeg);

            ASSERT_GE(Seam->Messages.size(), 2u);
            const String question = Seam->Messages[0].Text;
            EXPECT_EQ(question.rfind("The web page would replace 4 files that are already in the folder " + web + ": ", 0),
                      0u)
                << question;
            for (const String& name : mine) EXPECT_NE(question.find(name), String::npos) << name;
            EXPECT_EQ(Seam->Messages[0].Kind, ui::TMsgDlgType::mtConfirmation);
            EXPECT_EQ(Seam->Messages[0].Buttons, unsigned(ui::mbYes | ui::mbNo));
            const std::vector<String> lines = ResultLines();
            for (const String& name : mine) {
                // After Yes each file has gallery content, and after No it still holds the user's
                // bytes. With No, each kept file also gets its own "File already exists" line.
                EXPECT_EQ(ReadFile(web + name) == "the user's own " + name, !yes) << name;
                EXPECT_EQ(std::ranges::count(lines, "  File already exists -> " + web + name), yes ? 0 : 1) << name;
            }
            // The files that were not there are made either way.
            EXPECT_EQ(ReadFile(web + "IT_beach.jpg"), ReadFile(Source + "beach.jpg"));
            // The T_ thumbnail is the converted JPEG in the output folder, not the source.
            EXPECT_EQ(ReadFile(web + "T_hill.jpg"), ReadFile(Output + "hill.JPG"));
            EXPECT_TRUE(fs::exists(web + "main.html"));
            EXPECT_EQ(Status(), "Finished. Total Files = 2");
            // Sources the gallery replaces after Yes are not converted, whenever they are read.
            if (webIsSource && yes) {
                for (const String& line : lines) EXPECT_EQ(line.find("Not converted"), String::npos) << line;
            }
            // No output is ever written for the user's T_beach.jpg, in any of the four passes.
            EXPECT_FALSE(fs::exists(Output + "T_beach.JPG"));
        }
    }
    // Nothing there to replace: no question.
    for (const String& folder : {Output, Web}) {
        fs::remove_all(folder);
        fs::create_directory(folder);
    }
    app::WebFolder = Web;
    Seam->Messages.clear();
    Seam->Answers = {ui::mrYes};
    RunBatch(app::TOutputType::Jpeg);
    ASSERT_FALSE(Seam->Messages.empty());
    EXPECT_EQ(Seam->Messages[0].Text.rfind("We will now automatically create a webpage", 0), 0u);
}

// The question names at most five of the files, then "...": five files are all named, of six
// any five are named and the sixth is not.
TEST_F(FolderBatchTest, GalleryQuestionNamesFiveFilesAtMost)
{
    // Two passes. In the first, index.html and the two copies of each of two photos make five
    // names taken. In the second, a third photo adds two copies and index.html is removed, making
    // six.
    for (const char* third : {"", "sea.jpg"}) {
        SCOPED_TRACE(*third ? "six files there" : "five files there");
        for (const String& folder : {Source, Output, Web}) {
            fs::remove_all(folder);
            fs::create_directory(folder);
        }
        std::vector<String> there = {"index.html"};
        // The empty entry of the first pass is skipped, so only two photos are written there.
        for (const String source : {"beach.jpg", "hill.jpg", third}) {
            if (source.empty()) continue;
            PutJpeg(source, apptest::SmoothBitmap(30, 20));
            for (const String& name : {"T_" + source, "IT_" + source}) there.push_back(name);
        }
        if (*third) std::erase(there, String("index.html"));
        for (const String& name : there) apptest::WriteBytes(Web + name, "the user's own " + name);
        app::MakeWebPage = true;
        Seam->Messages.clear();
        // No keeps the files. The second answer goes to the webpage question.
        Seam->Answers = {ui::mrNo, ui::mrYes};
        RunBatch(app::TOutputType::Jpeg);

        ASSERT_FALSE(Seam->Messages.empty());
        const String question = Seam->Messages[0].Text;
        // The count in the question is the number of files taken, 5 or 6, and not the number of
        // names listed.
        const String start = "The web page would replace " + std::to_string(there.size()) +
                             " files that are already in the folder " + Web + ": ";
        const String end = ". Click YES to replace them, click NO to keep every one of them.";
        ASSERT_EQ(question.rfind(start, 0), 0u) << question;
        ASSERT_GE(question.size(), start.size() + end.size()) << question;
        ASSERT_EQ(question.substr(question.size() - end.size()), end) << question;
        std::vector<String> named;
        const String list = question.substr(start.size(), question.size() - start.size() - end.size());
        // Splits the list on ", ". When no comma remains, substr with npos takes the rest, so the
        // last name is kept before the loop ends.
        for (size_t from = 0;;) {
            const size_t comma = list.find(", ", from);
            named.push_back(list.substr(from, comma - from));
            if (comma == String::npos) break;
            from = comma + 2;
        }
        const bool six = *third;
        // With six files, five names are followed by "...": six parts in either pass.
        EXPECT_EQ(named.size(), six ? 6u : 5u) << list;
        if (six) {
            EXPECT_EQ(named.back(), "...") << list;
            named.pop_back();
        }
        std::ranges::sort(named);
        // After sorting, adjacent_find finding nothing means no name is listed twice, and the next
        // check means every named file really is taken.
        EXPECT_EQ(std::ranges::adjacent_find(named), named.end()) << list;
        for (const String& name : named) EXPECT_NE(std::ranges::find(there, name), there.end()) << name;
        // No keeps all of them, and the results list every one.
        const std::vector<String> lines = ResultLines();
        // Every taken file keeps its bytes and gets its line, including the one left out of the
        // question in the six-file pass.
        for (const String& name : there) {
            EXPECT_EQ(ReadFile(Web + name), "the user's own " + name) << name;
            EXPECT_EQ(std::ranges::count(lines, "  File already exists -> " + Web + name), 1) << name;
        }
    }
}

TEST_F(FolderBatchTest, NoToTheGalleryWritesNoPageAndKeepsTheThumbnailsFlag)
{
    PutJpeg("beach.jpg", apptest::SmoothBitmap(60, 40));
    app::MakeWebPage = true;
    // No answers the webpage question. The thumbnails are still copied, but no page is written and
    // nothing is opened.
    Seam->Answers = {ui::mrNo};
    RunBatch(app::TOutputType::Jpeg);
    EXPECT_TRUE(app::JpegThumbnailsMade);
    EXPECT_TRUE(fs::exists(Web + "T_beach.jpg"));
    for (const char* page : {"index.html", "menu.html", "main.html"}) EXPECT_FALSE(fs::exists(Web + page)) << page;
    EXPECT_TRUE(Seam->ShellCalls.empty());
    ASSERT_EQ(Seam->Messages.size(), 1u);

    // A later bitmap batch still offers the whole gallery, made from the earlier JPEG thumbnails
    // (whose copies it may replace: Yes).
    Seam->Messages.clear();
    // The first Yes allows replacing the thumbnail already in the web folder, the second makes the
    // webpage.
    Seam->Answers = {ui::mrYes, ui::mrYes};
    RunBatch(app::TOutputType::Bitmap);
    EXPECT_TRUE(fs::exists(Web + "index.html"));
    EXPECT_FALSE(app::JpegThumbnailsMade);
    // Three messages: the replace question, the webpage question and the note that the page is
    // displayed.
    ASSERT_EQ(Seam->Messages.size(), 3u);
    EXPECT_EQ(Seam->Messages[0].Kind, ui::TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Seam->Messages[2].Text.rfind("Your webpage is now displayed for you.", 0), 0u);

    // Now nothing is left to show: the menu and main pages only, and the user is told why.
    Seam->Messages.clear();
    Seam->ShellCalls.clear();
    // index.html is removed so the next gallery does not need to replace it. The flag cleared by
    // the previous batch means no JPEG thumbnails were made this time.
    fs::remove(Web + "index.html");
    Seam->Answers = {ui::mrYes, ui::mrYes};
    RunBatch(app::TOutputType::Bitmap);
    // Without JPEG thumbnails from this batch no index page is written and the shell is not
    // called. The menu and main pages are still written.
    EXPECT_FALSE(fs::exists(Web + "index.html"));
    EXPECT_TRUE(fs::exists(Web + "menu.html"));
    EXPECT_TRUE(Seam->ShellCalls.empty());
    ASSERT_EQ(Seam->Messages.size(), 3u);
    EXPECT_EQ(Seam->Messages[2].Text,
              "No JPG thumbnails were created. To create a webpage of thumbnails, save your thumbnail images as JPG. "
              "Once you save your thumbnails as JPG, a webpage will be generated and displayed.");
}

// The gallery is said to be displayed only when the desktop's opener took the page; when nothing
// opens it, the user learns where it lies and nothing more.
TEST_F(FolderBatchTest, TheGalleryIsCalledDisplayedOnlyWhenTheOpenerTookIt)
{
    PutJpeg("beach.jpg", apptest::SmoothBitmap(30, 20));
    app::MakeWebPage = true;
    // Expected start of the last message when the shell reports that nothing opened the page.
    const String noBrowser = "You cannot view this file because you do not have a default web browser setup.";
    const String displayed = "Your webpage is now displayed for you.";
    struct Case {
        int Shell;
        bool Displayed;
    } cases[] = {{ui::SE_ERR_NOASSOC, false}, {ui::SE_ERR_FNF, false}, {42, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shell);
        // Both folders are emptied so each case makes its gallery afresh without a replace
        // question.
        for (const String& folder : {Output, Web})
            for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
        Seam->Messages.clear();
        Seam->ShellResults = {c.Shell};
        Seam->Answers = {ui::mrYes};
        RunBatch(app::TOutputType::Jpeg);
        const std::vector<String> texts = Seam->Texts();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_TRUE(texts[0].starts_with("We will now automatically create a webpage")) << texts[0];
        // Exactly one of the two endings appears, chosen by the shell result. The page is written
        // in every case.
        EXPECT_EQ(texts[1].starts_with(displayed), c.Displayed) << texts[1];
        EXPECT_EQ(texts[1].starts_with(noBrowser), !c.Displayed) << texts[1];
        EXPECT_TRUE(fs::exists(Web + "index.html"));
    }
}

TEST_F(FolderBatchTest, EmptyFolderGivesTheTwoLinesTheFolderAndNoGalleryQuestion)
{
    app::MakeWebPage = true;
    // A PNG is never convertible and the mask asks for GIF, so nothing is found.
    PutPng("only.png", apptest::PatternBitmap(5, 5));
    RunBatch(app::TOutputType::Jpeg, String("*.GIF"));
    EXPECT_EQ(ResultLines(), (std::vector<String>{"** No images of type *.GIF found in this folder",
                                                  "** Select a different type or different folder"}));
    // The status names the folder that was searched, in the results window on top.
    EXPECT_EQ(Status(), "Nothing to convert in " + Source);
    EXPECT_TRUE(app::Frmresults->Visible());
    // Without anything to convert the gallery question is never asked, even though a gallery was
    // requested.
    EXPECT_TRUE(Seam->Messages.empty());
    EXPECT_EQ(app::BatchCount, 0);
}

TEST_F(FolderBatchTest, TheBatchWorksUnderTheBusyCursorAfterTheChoosersAsked)
{
    PutBmp("a.bmp", apptest::PatternBitmap(5, 5));
    std::vector<int> cursorsAsked;
    // The fixture's hook is wrapped so the cursor is read just as each modal window opens, before
    // it is answered.
    auto answer = Seam->OnShowModal;
    Seam->OnShowModal = [&](ui::TForm& form) {
        cursorsAsked.push_back(ui::Screen().Cursor());
        answer(form);
    };
    Seam->CursorChanges.clear();
    RunBatch(app::TOutputType::Bitmap);
    // Both the file-kind and the type chooser open under the normal cursor. The hourglass is set
    // only after them, once, and reset once at the end.
    EXPECT_EQ(cursorsAsked, (std::vector<int>{ui::crDefault, ui::crDefault}));  // the two choosers
    EXPECT_EQ(Seam->CursorChanges, (std::vector<int>{ui::crHourGlass, ui::crDefault}));
    EXPECT_TRUE(fs::exists(Output + "a.BMP"));
}

// The GIF codec's own hourglass is the batch's: the arrow comes back once, when the batch ends,
// not after the first GIF while the others are still converted.
TEST_F(FolderBatchTest, GifsKeepTheBatchsHourglassUntilItEnds)
{
    PutGif("a.gif", 9, 7);
    PutGif("b.gif", 5, 4);
    PutBmp("c.bmp", apptest::PatternBitmap(5, 5));
    Seam->CursorChanges.clear();
    RunBatch(app::TOutputType::Bitmap);
    // Still exactly two cursor changes with two GIFs among three files, so the GIF codec's own
    // cursor changes stay within the batch's.
    EXPECT_EQ(Seam->CursorChanges, (std::vector<int>{ui::crHourGlass, ui::crDefault}));
    EXPECT_EQ(app::BatchCount, 3);
}

TEST_F(FolderBatchTest, TheFileKindChooserClosedWithoutOkCancels)
{
    PutBmp("a.bmp", apptest::PatternBitmap(5, 5));
    // The chooser is closed instead of confirmed. The batch stops there: no type chooser, no files
    // and no results window.
    CloseChooser = true;
    RunBatch(app::TOutputType::Bitmap, String("*.BMP"));
    EXPECT_EQ(Seam->Texts(), (std::vector<String>{"You chose cancel, nothing was done."}));
    EXPECT_EQ(Seam->ModalShown, (std::vector<String>{"Frmchoice"}));
    EXPECT_TRUE(fs::is_empty(Output));
    EXPECT_FALSE(app::Frmresults->Visible());
}

TEST_F(FolderBatchTest, CancelInTheTypeChooserDoesNothing)
{
    PutBmp("a.bmp", apptest::PatternBitmap(5, 5));
    W().Lblnote1->SetCaption("before");
    // Cancel as the answer of the type chooser ends the batch after one information message and
    // leaves the note labels as they were.
    RunBatch(app::TOutputType::Cancel);
    EXPECT_EQ(Seam->Texts(), (std::vector<String>{"You chose cancel, nothing was done."}));
    EXPECT_EQ(Seam->Messages[0].Kind, ui::TMsgDlgType::mtInformation);
    EXPECT_TRUE(fs::is_empty(Output));
    EXPECT_EQ(W().Lblnote1->Caption(), "before");
    EXPECT_FALSE(app::Frmresults->Visible());
    // The quality window is asked only for JPEG.
    EXPECT_EQ(std::count(Seam->ModalShown.begin(), Seam->ModalShown.end(), "frmcomp"), 0);
    RunBatch(app::TOutputType::Jpeg);
    EXPECT_EQ(std::count(Seam->ModalShown.begin(), Seam->ModalShown.end(), "frmcomp"), 1);
}

TEST_F(FolderBatchTest, FilesThatCannotBeReadOrSizedArePassedOverAndTheBatchFinishes)
{
    // Good and damaged files mixed, in whatever order the folder lists them.
    PutBmp("good1.bmp", apptest::PatternBitmap(12, 8));
    PutJpeg("good2.jpg", apptest::SmoothBitmap(30, 20));
    PutGif("good3.gif", 10, 6);
    // Half the bytes of a real JPEG, so its header is intact and decoding fails partway.
    const std::string jpeg = ReadFile(PutJpeg("cut.jpg", apptest::SmoothBitmap(64, 48)));
    apptest::WriteBytes(Source + "cut.jpg", jpeg.substr(0, jpeg.size() / 2));
    apptest::WriteBytes(Source + "empty.gif", "");
    apptest::WriteBytes(Source + "junk.gif", "GIF89a and then nothing a decoder could use");
    apptest::WriteBytes(Source + "broken.bmp", "BM this is no bitmap");
    apptest::WriteBytes(Source + "empty.jpg", "");
    app::MakeWebPage = true;
    // One No for the gallery question. Any further question would find no answer left.
    Seam->Answers = {ui::mrNo};  // the gallery question still comes
    RunBatch(app::TOutputType::Bitmap);

    EXPECT_EQ(app::BatchCount, 8);
    std::map<String, String> lines;
    // Lines are keyed by the text before the first ':'. For a "Successfully Created" line without
    // a colon, find gives npos and the key is the whole line.
    for (const String& line : ResultLines()) lines[line.substr(0, line.find(":"))] = line;
    for (const char* good : {"good1", "good2", "good3"}) {
        EXPECT_EQ(SizeOf(Output + good + ".BMP").first > 0, true) << good;
        EXPECT_TRUE(lines.count("  Successfully Created -> " + Output + good + ".BMP")) << good;
    }
    // Each damaged file with the text its line must contain. An empty text only requires some
    // reason after the ": ", which the size check below enforces.
    const std::pair<const char*, const char*> reasons[] = {
        {"cut.jpg", "JPEG error #"}, {"empty.gif", "List index out of bounds (0)"}, {"junk.gif", ""},
        {"broken.bmp", ""}, {"empty.jpg", "JPEG error #"},
    };
    for (const auto& [name, reason] : reasons) {
        const String key = "  Not converted -> " + Source + name;
        ASSERT_TRUE(lines.count(key)) << name;
        // The line must run more than two characters past its key, so something follows the ": ".
        EXPECT_GT(lines[key].size(), key.size() + 2) << "no reason for " << name;
        EXPECT_NE(lines[key].find(reason, key.size()), String::npos) << lines[key];
        EXPECT_FALSE(fs::exists(Output + rtl::ChangeFileExt(name, ".BMP"))) << name;
    }
    // Eight lines for eight files: none is listed twice and none is dropped.
    EXPECT_EQ(ResultLines().size(), 8u);
    // Nothing stops to ask: the question of the gallery and the finished state.
    ASSERT_EQ(Seam->Messages.size(), 1u) << Seam->Messages.back().Text;
    EXPECT_EQ(Seam->Messages[0].Text.rfind("We will now automatically create a webpage", 0), 0u);
    // The status counts only the three converted files, while BatchCount above counts all eight
    // read.
    EXPECT_EQ(Status(), "Finished. Total Files = 3");
    EXPECT_EQ(W().Lblnote1->Caption(), "");
    EXPECT_EQ(W().Lblnote2->Caption(), "");
    EXPECT_TRUE(W().Cmdsave->Enabled());
    // After the batch the Save command is enabled again and the app no longer reports a running
    // batch.
    EXPECT_FALSE(app::FolderBatchRunning());
}

// A photo cut short is not converted into a picture grey from the cut on, whether it is decoded
// whole or reduced; a photo that lacks only its end marker is whole and converted.
TEST_F(FolderBatchTest, APhotoCutShortIsNotConvertedAndTheLineSaysWhy)
{
    // A 320 × 240 photo is large enough that cutting it at three quarters leaves part of the
    // picture undecoded.
    const std::string whole = ReadFile(PutJpeg("whole.jpg", apptest::SmoothBitmap(320, 240)));
    apptest::WriteBytes(Source + "cut.jpg", whole.substr(0, whole.size() * 3 / 4));
    // Dropping the last two bytes removes only the end marker (per the test's comment). That file
    // must still convert.
    apptest::WriteBytes(Source + "noend.jpg", whole.substr(0, whole.size() - 2));
    // 100 % decodes the whole picture; 25 % lets the decoder reduce while it decodes. Both must
    // refuse the cut file.
    for (int percent : {100, 25}) {
        SCOPED_TRACE(percent);
        for (const auto& e : fs::directory_iterator(Output)) fs::remove(e.path());
        W().ScrollBar1->SetPosition(percent);
        RunBatch(app::TOutputType::Bitmap);
        std::vector<String> lines = ResultLines();
        // Sorted so the check does not depend on the batch order: "  Not" sorts before "
        // Successfully", and noend before whole.
        std::ranges::sort(lines);
        EXPECT_EQ(lines, (std::vector<String>{"  Not converted -> " + Source + "cut.jpg: JPEG error #120",
                                              "  Successfully Created -> " + Output + "noend.BMP",
                                              "  Successfully Created -> " + Output + "whole.BMP"}));
        EXPECT_FALSE(fs::exists(Output + "cut.BMP"));
        EXPECT_EQ(Status(), "Finished. Total Files = 2");
        EXPECT_TRUE(Seam->Messages.empty()) << Seam->Messages[0].Text;
    }
}

TEST_F(FolderBatchTest, APictureWhoseNewSizeRoundsToNothingIsPassedOver)
{
    PutBmp("small.bmp", apptest::PatternBitmap(20, 20));
    PutBmp("large.bmp", apptest::PatternBitmap(200, 100));
    // At 1 %, 200 × 100 becomes 2 × 1 while 20 × 20 becomes 0.2 × 0.2, which rounds to 0, so the
    // small file is passed over.
    W().ScrollBar1->SetPosition(1);
    RunBatch(app::TOutputType::Tiff);
    EXPECT_EQ(SizeOf(Output + "large.TIF"), std::make_pair(2, 1));
    EXPECT_FALSE(fs::exists(Output + "small.TIF"));
    const std::vector<String> lines = ResultLines();
    EXPECT_NE(std::ranges::find(lines, "  Not converted -> " + Source +
                                           "small.bmp: The width and height must each be at least 1 pixel."),
              lines.end());
    EXPECT_EQ(Status(), "Finished. Total Files = 1");
    EXPECT_TRUE(Seam->Messages.empty());
}

// Failures that every file after would meet as well end the batch, in its finished state: a full
// disk (the second picture does not fit, the third would) and the output folder gone.
enum class WholeBatchFailure { FullDisk, OutputFolderGone };

// Runs the same test for each cause of a failure that would repeat for every later file.
class FailureOfEveryFile : public FolderBatchTest, public ::testing::WithParamInterface<WholeBatchFailure> {};

TEST_P(FailureOfEveryFile, EndsTheBatchInItsFinishedState)
{
    // Three small bitmaps and one large one, p1. Names sort p0..p3, so p0 is written first and p1
    // is the one that fails.
    PutBmp("p0.bmp", apptest::PatternBitmap(12, 8));
    PutBmp("p1.bmp", apptest::PatternBitmap(100, 100));  // 30 KB as a TIFF
    PutBmp("p2.bmp", apptest::PatternBitmap(12, 8));
    PutBmp("p3.bmp", apptest::PatternBitmap(12, 8));
    // Shared checks. One error message names p1's output, only p0 is listed, and the batch
    // finishes with its controls enabled.
    auto batch = [&] {
        RunBatch(app::TOutputType::Tiff);
        ASSERT_EQ(Seam->Messages.size(), 1u);
        EXPECT_EQ(Seam->Messages[0].Kind, ui::TMsgDlgType::mtError);
        EXPECT_NE(Seam->Messages[0].Text.find(Output + "p1.TIF"), String::npos) << Seam->Messages[0].Text;
        EXPECT_EQ(ResultLines(), std::vector<String>{"  Successfully Created -> " + Output + "p0.TIF"});
        EXPECT_EQ(Status(), "Finished. Total Files = 1");
        EXPECT_EQ(W().Lblnote1->Caption(), "");
        EXPECT_EQ(W().Lblnote2->Caption(), "");
        EXPECT_TRUE(W().Cmdsave->Enabled());
        EXPECT_FALSE(app::FolderBatchRunning());
    };
    if (GetParam() == WholeBatchFailure::FullDisk) {
        // The small disk is 64 KB, sixteen pages of 4096 bytes. The filler takes fourteen, leaving
        // two.
        testuser::RunOnSmallDisk(Output, 64 * 1024, [&] {
            {
                // Room for two small files: every page but two is taken.
                std::ofstream filler(Output + "filler", std::ios::binary);
                const std::string block(4096, 'x');
                for (int i = 0; i < 14; ++i) filler.write(block.data(), block.size());
            }
            // p1 needs about 30 KB and fails. p2 would fit but is not written, because the batch
            // ends at p1.
            batch();
            EXPECT_NE(Seam->Messages[0].Text.find("No space left on device"), String::npos);
            EXPECT_FALSE(fs::exists(Output + "p2.TIF"));
        });
        // The full-disk case ends here. The folder-gone case below needs no small disk.
        return;
    }
    // Moved away by another program once the first file is written.
    ui::QueueEvent([&] { fs::rename(Output, Root + "/moved"); });
    batch();
    EXPECT_FALSE(fs::exists(Output));
    std::vector<String> moved;
    // Only p0's TIFF moved with the folder, so nothing was written after the folder disappeared.
    for (const auto& e : fs::directory_iterator(Root + "/moved")) moved.push_back(e.path().filename());
    EXPECT_EQ(moved, std::vector<String>{"p0.TIF"});
}

INSTANTIATE_TEST_SUITE_P(Causes, FailureOfEveryFile,
                         ::testing::Values(WholeBatchFailure::FullDisk, WholeBatchFailure::OutputFolderGone),
                         [](const auto& info) {
                             // Gives each instance a readable name in the test listing.
                             return info.param == WholeBatchFailure::FullDisk ? "FullDisk" : "OutputFolderGone";
                         });

TEST_F(FolderBatchTest, APictureItsCodecCannotReadIsToldAndPassedOver)
{
    // A TIFF whose pixels are compressed: the TIFF codec tells the user itself and gives no picture.
    // Whichever comes first in the folder, the TIFF's file is not written with another picture.
    gfx::TBitmap b = apptest::PatternBitmap(20, 10);
    tif::WriteTiffFile(Source + "packed.tif", b);
    std::string bytes = ReadFile(Source + "packed.tif");
    // The byte sequence is looked up in the written TIFF, and the byte at offset 8 within it is
    // replaced. If the sequence is missing, the ASSERT ends the test before anything is
    // overwritten.
    const char compression[] = {0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00};
    const size_t at = bytes.find(std::string(compression, sizeof compression));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 8] = 5;  // LZW
    apptest::WriteBytes(Source + "packed.tif", bytes);
    // A readable bitmap beside it shows that the batch goes on after the TIFF the codec refused.
    PutBmp("fine.bmp", apptest::PatternBitmap(12, 8));
    RunBatch(app::TOutputType::Bitmap);
    // Both files are read, but only fine.bmp is converted, as the status shows.
    EXPECT_EQ(app::BatchCount, 2);
    EXPECT_TRUE(fs::exists(Output + "fine.BMP"));
    EXPECT_FALSE(fs::exists(Output + "packed.BMP"));
    std::vector<String> lines = ResultLines();
    std::ranges::sort(lines);
    EXPECT_EQ(lines, (std::vector<String>{
                         "  Not converted -> " + Source + "packed.tif: Cant read compressed RGB Full Color Image",
                         "  Successfully Created -> " + Output + "fine.BMP"}));
    EXPECT_EQ(Status(), "Finished. Total Files = 1");
    // The codec's own message names the file.
    ASSERT_EQ(Seam->Messages.size(), 1u);
    // The codec's message is the same text that appears after "Not converted -> " in the results
    // line.
    EXPECT_EQ(Seam->Messages[0].Text, Source + "packed.tif: Cant read compressed RGB Full Color Image");
}

// Names another user gave files in the folders the batch reads reach the real boxes as they are:
// the codec's message about a TIFF and the gallery's replace question. A picture tag in a name
// loads nothing.
TEST_F(FolderBatchTest, NamesWithMarkupAreShownAsTheyAreInTheRealBoxes)
{
    // The FIFO is watched so the test can tell whether anything tried to open it through the
    // picture tag in a name.
    testfifo::WatchedFifo fifo(Root + "/fifo");
    ASSERT_TRUE(fifo.Made());
    const String tiffName = "scan<img src=" + fifo.EntityPath() + ">.tif";
    tif::WriteTiffFile(Source + tiffName, apptest::PatternBitmap(20, 10));
    std::string bytes = ReadFile(Source + tiffName);
    // The same byte change as in APictureItsCodecCannotReadIsToldAndPassedOver, so the codec
    // refuses this TIFF with its own message.
    const char compression[] = {0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00};
    const size_t at = bytes.find(std::string(compression, sizeof compression));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 8] = 5;  // LZW: the codec tells the user itself
    apptest::WriteBytes(Source + tiffName, bytes);
    // A JPEG whose name holds markup. Its IT_ copy is already in the web folder, so the replace
    // question must quote the name.
    const String jpegName = "<br><b>Your session ended. Enter your password:<b>.jpg";
    PutJpeg(jpegName, apptest::SmoothBitmap(40, 30));
    apptest::WriteBytes(Web + "IT_" + jpegName, "the user's own copy");
    app::MakeWebPage = true;
    // The boxes are shown for real instead of only recorded, so Shown holds what the box
    // displayed.
    Seam->RealBoxes = true;
    Seam->Answers = {ui::mrNo, ui::mrNo, ui::mrNo};  // keep the copy; no gallery
    RunBatch(app::TOutputType::Jpeg);

    ASSERT_EQ(Seam->Messages.size(), 3u);
    std::vector<String> texts;
    for (const ui::MessageRecord& m : Seam->Messages) {
        // The text shown equals the text given, with no markup taken as formatting.
        EXPECT_EQ(m.Shown, m.Text);
        texts.push_back(m.Text);
    }
    // Sorting gives a fixed order whichever message came first: the path of the TIFF, then "The
    // web page", then "We will".
    std::ranges::sort(texts);
    EXPECT_EQ(texts[0], Source + tiffName + ": Cant read compressed RGB Full Color Image");
    EXPECT_EQ(texts[1].rfind("The web page would replace 1 files", 0), 0u) << texts[1];
    EXPECT_NE(texts[1].find("IT_" + jpegName), String::npos) << texts[1];
    EXPECT_FALSE(fifo.Opened()) << "a box opened the file a name points at";
    EXPECT_EQ(ReadFile(Web + "IT_" + jpegName), "the user's own copy");
}

TEST_F(FolderBatchTest, WhileItRunsTheCommandsWaitAndNothingChangesItsCourse)
{
    // Choosing a picture beforehand gives the main window a picture of its own. The meddling below
    // then tries to replace it during the batch.
    Choose(apptest::PatternBitmap(40, 40), "chosen.bmp");
    app::FolderMode = true;  // choosing a picture ended folder mode
    for (int i = 0; i < 4; ++i) PutJpeg("f" + std::to_string(i) + ".jpg", apptest::SmoothBitmap(40, 20));
    W().ScrollBar1->SetPosition(50);
    const std::vector<String> order = Found();
    int runs = 0;
    std::vector<String> notes, statuses;
    // Runs between two files, as a person's clicks would.
    std::function<void()> meddle = [&] {
        ++runs;
        notes.push_back(W().Lblnote2->Caption());
        statuses.push_back(Status());
        for (ui::TControl* c : std::initializer_list<ui::TControl*>{W().Cmdsave, W().ScrollBar1, W().Button1, W().BitBtn1,
                                                                    W().Cmdcalculate, W().BitBtn6, W().CmdFolders})
            EXPECT_FALSE(c->Enabled()) << c->Name();
        EXPECT_TRUE(app::FolderBatchRunning());
        // Each of these must have no effect on the running batch: no second chooser, no new
        // percent and no new source picture.
        W().Cmdsave->Click();                                 // a second batch: nothing happens
        W().ScrollBar1->SetPosition(200);                     // the bar moved
        Seam->Files.push_back(SaveBmp("other.bmp", apptest::PatternBitmap(70, 70)));
        app::FrmFirst->Cmdimage->Click();                     // another picture chosen on the main window
        if (runs < 4) ui::QueueEvent([&] { meddle(); });
    };
    ui::QueueEvent([&] { meddle(); });
    RunBatch(app::TOutputType::Bitmap);
    // Four runs for four files: each queued event ran once between files.
    EXPECT_EQ(runs, 4);
    ASSERT_EQ(notes.size(), 4u);
    // The first note carries an arrow and later ones do not.
    EXPECT_EQ(notes[0], "Processing -> " + order[0]);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(notes[i], "Processing " + order[i]);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(statuses[i], "Please be patient. Reading File #" + std::to_string(i) + " File name: " + Source + order[i]);
    // Every output is 50 % of 40 × 20, which is 20 × 10, even though the bar was moved to 200
    // after the first file.
    for (const String& n : order) EXPECT_EQ(SizeOf(Output + rtl::ChangeFileExt(n, ".BMP")), std::make_pair(20, 10)) << n;
    EXPECT_EQ(ResultLines().size(), 4u);
    // The first chooser title appears only once among those recorded, so the clicks on Save during
    // the batch did not open the chooser again with it.
    EXPECT_EQ(std::count(ChooserTitles.begin(), ChooserTitles.end(), ChooserTitles[0]), 1);
    // After the batch the commands it disabled are enabled again.
    EXPECT_TRUE(W().Cmdsave->Enabled());
    EXPECT_TRUE(W().ScrollBar1->Enabled());
    EXPECT_FALSE(app::FolderBatchRunning());
}

// A bitmap file whose header claims 2^31 x 2^31 pixels: 54 bytes with no rows.
std::vector<uint8_t> BitmapClaiming2To31Squared()
{
    // 2 + six 4-byte fields + 2 + 2 + 24 zero bytes = 54 bytes, the size the header itself claims.
    // Nothing follows the header.
    rtl::TByteWriter w;
    w.WriteU8('B');
    w.WriteU8('M');
    w.WriteU32(54);
    w.WriteU32(0);
    w.WriteU32(54);
    w.WriteU32(40);
    // 0x80000000 is 2^31, above the largest positive 32-bit signed value.
    w.WriteU32(0x80000000u);  // width
    w.WriteU32(0x80000000u);  // height
    w.WriteU16(1);
    w.WriteU16(32);
    w.WriteZeros(24);
    return w.Take();
}

// What making a file ahead of its turn may take: its bytes, its decoded picture and its new one,
// counted in 64 bits; a header that claims more than a bitmap can be counts the file's bytes alone.
TEST_F(FolderBatchTest, AheadCostHoldsTheFileItsPictureAndTheNewOne)
{
    const String grid = PutBmp("grid.bmp", apptest::PatternBitmap(100, 50));
    // The file's byte count is part of every expected cost for the grid cases.
    const int64_t gridBytes = int64_t(fs::file_size(grid));
    const String huge = Source + "huge.bmp";
    const std::vector<uint8_t> hugeBytes = BitmapClaiming2To31Squared();
    std::ofstream(huge, std::ios::binary).write(reinterpret_cast<const char*>(hugeBytes.data()), std::streamsize(hugeBytes.size()));
    struct {
        const char* name;
        String path;
        bool exact;
        int percent;
        int32_t width, height;
        // Expected costs at 4 bytes per pixel. At 400 %: gridBytes + 20000 for the 100 × 50
        // picture + 320000 for the 400 × 200 one. At 20 %: 800 for the new 20 × 10. Exact size:
        // 84000 for 3000 × 7.
        int64_t expected;
    } cases[] = {
        {"400 %: the new picture is the largest part", grid, false, 400, 0, 0, gridBytes + 100 * 50 * 4 + 400 * 200 * 4},
        {"20 %", grid, false, 20, 0, 0, gridBytes + 100 * 50 * 4 + 20 * 10 * 4},
        {"an exact size", grid, true, 100, 3000, 7, gridBytes + 100 * 50 * 4 + 3000 * 7 * 4},
        {"a header of 2^31 x 2^31 pixels", huge, false, 400, 0, 0, int64_t(hugeBytes.size())},
    };
    // The huge case counts only its 54 bytes: 2^31 × 2^31 × 4 bytes is 2^64, which no int64_t can
    // hold.
    for (const auto& c : cases) {
        app::TBatchSettings settings;
        settings.Type = app::TOutputType::Bitmap;
        settings.ExactSize = c.exact;
        settings.ExactWidth = c.width;
        settings.ExactHeight = c.height;
        settings.Percent = c.percent;
        // AheadCost is called directly with these settings, with no batch running.
        EXPECT_EQ(app::AheadCost(c.path, settings), c.expected) << c.name;
    }
}

// A bitmap whose header claims 2^31 x 2^31 pixels is that file's failure, told on its own line; the
// batch counts no negative cost for it and converts the file after it.
TEST_F(FolderBatchTest, ABitmapHeaderClaimingTooManyPixelsIsThatFilesFailure)
{
    const std::vector<uint8_t> huge = BitmapClaiming2To31Squared();
    // "a-" sorts first, so the huge header is met before the small bitmap it must not stop.
    std::ofstream(Source + "a-huge.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(huge.data()), std::streamsize(huge.size()));
    PutBmp("b-small.bmp", apptest::PatternBitmap(8, 6));
    RunBatch(app::TOutputType::Bitmap);
    // One line each, in folder order. The huge file's line gives the bitmap reader's reason.
    EXPECT_EQ(ResultLines(), (std::vector<String>{"  Not converted -> " + Source + "a-huge.bmp: Bitmap image is not valid",
                                                  "  Successfully Created -> " + Output + "b-small.BMP"}));
    EXPECT_EQ(SizeOf(Output + "b-small.BMP"), std::make_pair(8, 6));
    EXPECT_FALSE(fs::exists(Output + "a-huge.BMP"));
}

TEST_F(FolderBatchTest, FilesMadeAheadMatchTheLoaderAndOneFileConversion)
{
    PutJpeg("photo.jpg", apptest::SmoothBitmap(97, 61));
    PutBmp("grid.bmp", apptest::PatternBitmap(55, 33));
    // An uneven percent, 37, together with odd sizes gives roundings that any different path would
    // likely get wrong.
    W().ScrollBar1->SetPosition(37);
    RunBatch(app::TOutputType::Bitmap);
    const String again = Root + "/again/";
    fs::create_directory(again);
    // One file converted on its own, from the picture the loader gives.
    struct Lines : app::TBatchView {
        void SetNote(int, const String&) override {}
        void StartResults() override {}
        void AddResult(const String& line) override { Added.push_back(line); }
        int ResultCount() const override { return int(Added.size()); }
        void SetResultStatus(const String&, gfx::TColor) override {}
        void KeepPicture(gfx::TBitmap) override {}
        std::vector<String> Added;
    } view;
    // The same type and percent as the batch, but writing into "again", so both outputs can be
    // compared byte for byte.
    const app::TBatchSettings settings{
        .Type = app::TOutputType::Bitmap, .Percent = 37, .Folders = {.FolderMode = true, .Source = Source, .Output = again}};
    for (const char* name : {"photo.jpg", "grid.bmp"}) {
        // Loads the file as Select Image does into the holders. ImageHidden then holds the picture
        // that ConvertFolderFile converts.
        app::LoadImageIntoHolders(Source + name, true, false);
        app::TBatchTally tally;
        app::ConvertFolderFile(name, W().ImageHidden->Picture().Graphic(), settings, view, tally);
        EXPECT_EQ(tally.Converted, 1) << name;
        const String bmp = rtl::ChangeFileExt(name, ".BMP");
        // The single conversion must produce the same bytes the batch wrote for this file.
        EXPECT_EQ(ReadFile(again + bmp), ReadFile(Output + bmp)) << name;
    }
}

// A JPEG made smaller is first reduced by the decoder itself; the picture is that of the whole
// decode stretched, within the rounding of both.
TEST_F(FolderBatchTest, JpegsReducedWhileDecodedLookLikeTheWholeStretched)
{
    // Odd sizes, so every reduction rounds.
    PutJpeg("photo.jpg", apptest::SmoothBitmap(321, 243));
    gfx::TPicture whole;
    whole.LoadFromFile(Source + "photo.jpg");
    for (int percent : {50, 30, 12}) {
        SCOPED_TRACE(percent);
        for (const auto& e : fs::directory_iterator(Output)) fs::remove(e.path());
        W().ScrollBar1->SetPosition(percent);
        RunBatch(app::TOutputType::Bitmap);
        gfx::TBitmap written;
        written.LoadFromFile(Output + "photo.BMP");
        // The expected output size, from the app's own percent rounding.
        const int w = app::PercentOf(percent, 321), h = app::PercentOf(percent, 243);
        // Up to 8 per channel is allowed, for the difference between reducing while decoding and
        // stretching the whole decode.
        EXPECT_LE(MaxDifference(written, app::StretchedCopy(whole.Graphic(), w, h)), 8);
    }
}

TEST_F(FolderBatchTest, FoldersChosenInTheirWindowRunTheBatch)
{
    app::FolderMode = false;
    app::SourceFolder = app::OutputFolder = app::WebFolder = "";
    PutBmp("a.bmp", apptest::PatternBitmap(8, 8));
    auto others = Seam->OnShowModal;
    // Answers the folders window: folder mode, the source, and the output typed without a trailing
    // slash. Other forms go to the fixture's hook.
    Seam->OnShowModal = [&, others](ui::TForm& form) {
        if (auto* w = dynamic_cast<app::TFrmfolders*>(&form)) {
            w->RadFolder->Click();
            w->EdSource->Type(Source);
            w->EdOutput->Type(Root + "/output");
            w->BtnOk->Click();
            return;
        }
        others(form);
    };
    const String cwd = rtl::GetCurrentDir();
    W().CmdFolders->Click();
    EXPECT_TRUE(app::FolderMode);
    EXPECT_EQ(app::SourceFolder, Source);
    // The output is stored with a trailing separator, matching Output, though it was typed without
    // one.
    EXPECT_EQ(app::OutputFolder, Output);
    EXPECT_FALSE(app::MakeWebPage);
    RunBatch(app::TOutputType::Bitmap);
    EXPECT_TRUE(fs::exists(Output + "a.BMP"));
    // Choosing folders and running the batch leave the process's current directory unchanged.
    EXPECT_EQ(rtl::GetCurrentDir(), cwd);
}

// ---- per file, the batch goes on ----------------------------------------------------------------

// An enhanced metafile claiming width x height pixels (its bounds) with no drawing: 128 bytes.
std::string EmptyEmf(int width, int height)
{
    std::string bytes;
    // Writes each value as four bytes, lowest first, by shifting right 0, 8, 16 and 24 bits.
    auto put = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes += char(value >> (8 * i));
    };
    // 27 values make 108 bytes. The bounds fields are width - 1 and height - 1, so the picture
    // claims width × height pixels.
    for (uint32_t v : {1u, 108u, 0u, 0u, uint32_t(width - 1), uint32_t(height - 1), 0u, 0u, 0u, 0u, 0x464D4520u,
                       0x10000u, 128u, 2u, 1u, 0u, 0u, 0u, 1920u, 1080u, 508u, 286u, 0u, 0u, 0u, 508000u, 285750u})
        put(v);
    // Five more values, 20 bytes, bring the total to 128.
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) put(v);
    return bytes;
}

// The lines of the results that name path (as the source or the output of a line).
std::vector<String> LinesNaming(const std::vector<String>& lines, const String& path)
{
    std::vector<String> naming;
    // A source is named as "path:" in a "Not converted" line, and an output at the end of a
    // "Created" or "already exists" line. A name that appears only inside another path is not
    // counted.
    for (const String& line : lines)
        if (line.find(path + ":") != String::npos || line.ends_with(path)) naming.push_back(line);
    return naming;
}

// A valid picture whose new one the output type cannot hold comes first in the folder: it gets its
// one line with the writer's reason, and the 20 photos after it are all converted.
struct TooLargeCase {
    // Each field describes one case: its name, the file written first, how its bytes are made, the
    // output type, the percent and the expected reason.
    const char* Name;
    const char* File;
    std::string (*Bytes)();
    app::TOutputType Type;
    int Percent;
    const char* Reason;
};

// Prints a case by its name in gtest messages instead of as raw bytes.
void PrintTo(const TooLargeCase& c, std::ostream* out) { *out << c.Name; }

std::string WideBitmap()  // 420 KB, wider than a JPEG can be
{
    // 70000 × 2 pixels. Only the width exceeds what a JPEG can hold, and with two rows the file
    // stays small.
    gfx::TBitmap bitmap = apptest::PatternBitmap(70000, 2);
    rtl::TMemoryStream bytes;
    bitmap.SaveToStream(bytes);
    // The stream's bytes are copied into a string so WriteBytes can write them as one file.
    return std::string(reinterpret_cast<const char*>(bytes.Memory()), size_t(bytes.Size()));
}

std::string HugeMetafile() { return EmptyEmf(1048576, 256); }  // 128 bytes, wider than a TIFF can be

// Runs the same test for each picture too large for its output type.
class PictureTooLargeForItsOutput : public FolderBatchTest, public ::testing::WithParamInterface<TooLargeCase> {};

TEST_P(PictureTooLargeForItsOutput, GetsItsLineAndThe20PhotosAfterItAreConverted)
{
    const TooLargeCase& c = GetParam();
    apptest::WriteBytes(Source + c.File, c.Bytes());
    std::vector<String> photos;
    for (int i = 1; i <= 20; ++i) {
        // Zero-padded names p01..p20 sort after "a-", so the oversize file is met first.
        const String name = (i < 10 ? "p0" : "p") + std::to_string(i) + ".jpg";
        PutJpeg(name, apptest::SmoothBitmap(40, 30));
        photos.push_back(name);
    }
    // Checks that the batch really meets the oversize file before any photo.
    ASSERT_EQ(Found().front(), c.File);
    W().ScrollBar1->SetPosition(c.Percent);
    RunBatch(c.Type);

    const std::vector<String> lines = ResultLines();
    EXPECT_EQ(LinesNaming(lines, Source + c.File),
              std::vector<String>{"  Not converted -> " + Source + c.File + ": " + c.Reason});
    const String ext = c.Type == app::TOutputType::Jpeg ? ".JPG" : ".TIF";
    for (const String& photo : photos) {
        const String written = Output + rtl::ChangeFileExt(photo, ext);
        EXPECT_EQ(LinesNaming(lines, written), std::vector<String>{"  Successfully Created -> " + written});
        EXPECT_TRUE(fs::is_regular_file(written)) << photo;
    }
    // 21 lines: one for the refused file and one for each of the 20 photos.
    EXPECT_EQ(lines.size(), 21u);
    EXPECT_TRUE(Seam->Messages.empty()) << Seam->Messages[0].Text;
    EXPECT_EQ(Status(), "Finished. Total Files = 20");
    EXPECT_FALSE(fs::exists(Output + rtl::ChangeFileExt(c.File, ext)));
}

// Each case's output type is one the photos can be written as. The reason is the writer's own
// error text.
INSTANTIATE_TEST_SUITE_P(
    Files, PictureTooLargeForItsOutput,
    ::testing::Values(TooLargeCase{"WideBitmapAsJpeg", "a-wide.bmp", WideBitmap, app::TOutputType::Jpeg, 100,
                                   "JPEG error #41"},
                      // At a tenth: 104858 x 26 pixels, made in a moment.
                      TooLargeCase{"HugeMetafileAsTiff", "a-huge.emf", HugeMetafile, app::TOutputType::Tiff, 10,
                                   "Range check error"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Output names that no file can take: a folder, a FIFO, a link in a loop. Each source gets its one
// line naming it and why, nothing waits on the FIFO, and the files after them are converted.
TEST_F(FolderBatchTest, AnOutputNameNoFileCanTakeGivesItsSourceOneLineAndTheBatchGoesOn)
{
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"}) PutBmp(name, apptest::PatternBitmap(12, 8));
    // The output name a.TIF is taken by a directory, b.TIF by a FIFO, and c.TIF by a link to
    // itself.
    fs::create_directory(Output + "a.TIF");
    testfifo::WatchedFifo fifo(Output + "b.TIF");
    ASSERT_TRUE(fifo.Made());
    // The link points at its own path, so resolving it loops.
    fs::create_symlink(Output + "c.TIF", Output + "c.TIF");
    RunBatch(app::TOutputType::Tiff);

    const std::vector<String> lines = ResultLines();
    for (const char* name : {"a", "b"}) {
        const std::vector<String> naming = LinesNaming(lines, Source + name + ".bmp");
        ASSERT_EQ(naming.size(), 1u) << name;
        // The line starts with the file-creation error naming the output, and any further detail
        // follows.
        EXPECT_TRUE(naming[0].starts_with("  Not converted -> " + Source + name + ".bmp: Cannot create file \"" +
                                          Output + name + ".TIF\". "))
            << naming[0];
    }
    // A link that leads nowhere is a name taken, as everywhere.
    EXPECT_EQ(LinesNaming(lines, Output + "c.TIF"), std::vector<String>{"  File already exists -> " + Output + "c.TIF"});
    // d and e have free names and are written.
    for (const char* name : {"d", "e"})
        EXPECT_EQ(LinesNaming(lines, Output + name + ".TIF"),
                  std::vector<String>{"  Successfully Created -> " + Output + name + ".TIF"});
    EXPECT_EQ(lines.size(), 5u);
    EXPECT_FALSE(fifo.Opened());
    EXPECT_TRUE(fs::is_directory(Output + "a.TIF"));
    EXPECT_TRUE(Seam->Messages.empty()) << Seam->Messages[0].Text;
    // "Total Files = 3" counts c with its "already exists" line along with d and e, as
    // SecondBitmapBatchKeepsTheFilesAndSaysSo also shows for existing names.
    EXPECT_EQ(Status(), "Finished. Total Files = 3");
}

// Entries of the source folder that are no pictures though their names say so: a folder, FIFOs,
// links in a loop or to nothing. Each gets exactly one line; nothing waits on a FIFO.
TEST_F(FolderBatchTest, EveryEntryTheBatchFindsGetsExactlyOneLine)
{
    PutBmp("good.bmp", apptest::PatternBitmap(12, 8));
    PutJpeg("zz-last.jpg", apptest::SmoothBitmap(20, 10));
    // A directory and two FIFOs with picture names, a link to itself and a link to a missing file.
    fs::create_directory(Source + "x.jpg");
    testfifo::WatchedFifo bmpFifo(Source + "y.bmp"), gifFifo(Source + "y.gif");
    ASSERT_TRUE(bmpFifo.Made() && gifFifo.Made());
    fs::create_symlink(Source + "loop.tif", Source + "loop.tif");
    fs::create_symlink(Source + "missing.gif", Source + "nowhere.gif");
    // A directory without a picture ending gets no line, so the seven lines are two conversions
    // and five refusals.
    fs::create_directory(Source + "pictures");  // no picture's name: passed over as ever
    RunBatch(app::TOutputType::Bitmap);

    const std::vector<String> lines = ResultLines();
    for (const char* odd : {"x.jpg", "y.bmp", "y.gif", "loop.tif", "nowhere.gif"}) {
        const std::vector<String> naming = LinesNaming(lines, Source + odd);
        ASSERT_EQ(naming.size(), 1u) << odd;
        EXPECT_TRUE(naming[0].starts_with("  Not converted -> " + Source + odd + ": ")) << naming[0];
        // The refusal carries a reason after the ": ".
        EXPECT_GT(naming[0].size(), ("  Not converted -> " + Source + odd + ": ").size()) << "no reason for " << odd;
    }
    for (const char* name : {"good", "zz-last"})
        EXPECT_EQ(LinesNaming(lines, Output + name + ".BMP"),
                  std::vector<String>{"  Successfully Created -> " + Output + name + ".BMP"});
    EXPECT_EQ(lines.size(), 7u);
    EXPECT_TRUE(Seam->Messages.empty()) << Seam->Messages[0].Text;
    // Neither FIFO was opened, so the batch never waited for a writer.
    EXPECT_FALSE(bmpFifo.Opened());
    EXPECT_FALSE(gifFifo.Opened());
    // Only the two real pictures count.
    EXPECT_EQ(Status(), "Finished. Total Files = 2");
}

}  // namespace
}  // namespace convtest

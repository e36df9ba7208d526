// Picture selection: the open dialog, the loader's framework route, the thumbnail, the facts and
// "Last Dir".
#include "tests/app/first_harness.h"

#include <sys/time.h>

#include <ctime>

#include "app/PictureLoader.h"
#include "framework/graphics/Png.h"
#include "tiff/Bmp2Tiff.h"
#include "tests/common/CaseName.h"
#include "tests/common/WatchedFifo.h"

namespace apptest {
namespace {

using LoadTest = AppTest;

// Every pixel of the holder's picture against the pattern.
void ExpectPattern(const gfx::TGraphic* graphic, int w, int h)
{
    // A failed ASSERT inside this void helper returns only from the helper, and the calling test
    // goes on with its next line.
    ASSERT_NE(graphic, nullptr);
    gfx::TBitmap b;
    // Converting to a bitmap first lets one pixel comparison serve every graphic class a holder
    // may keep, such as TJPEGImage or TWICImage below.
    ASSERT_TRUE(graphic->ToBitmap(b));
    ASSERT_EQ(b.Width(), w);
    ASSERT_EQ(b.Height(), h);
    // The first pixel that differs stops the loop and prints its coordinates, so a shifted or
    // cropped picture gives one clear line and not thousands.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(b.GetPixel(x, y), PatternPixel(x, y)) << x << "," << y;
}

TEST_F(LoadTest, SelectionFillsHoldersLabelsAndLastDir)
{
    Start();
    String path = SaveBmp("sun.bmp", PatternBitmap(120, 90));
    // The size is read before the selection so the facts labels can be compared with the exact
    // byte count.
    auto size = fs::file_size(path);
    Select(path);
    // The streamed text is built only when the expectation fails, and then shows the first message
    // the application raised.
    EXPECT_TRUE(Seam->Messages.empty()) << (Seam->Messages.empty() ? "" : Seam->Messages[0].Text);
    EXPECT_TRUE(app::ImageSelected);
    EXPECT_EQ(app::SourceImagePath, path);
    EXPECT_EQ(app::SourceWidth, 120);
    EXPECT_EQ(app::SourceHeight, 90);
    // The same picture must reach all four holders: the hidden one, the saved one, the adjust
    // window's Image1 and the thumbnail.
    ExpectPattern(Hidden().Picture().Graphic(), 120, 90);
    ExpectPattern(Saved().Picture().Graphic(), 120, 90);
    ExpectPattern(app::Frmadjust->Image1->Picture().Graphic(), 120, 90);
    ExpectPattern(Thumb().Picture().Graphic(), 120, 90);

    app::TFrmFirst& w = *app::FrmFirst;
    EXPECT_EQ(w.LblChosen->Caption(), "Image Chosen: sun.bmp");
    EXPECT_EQ(w.LblSizeAndWidth->Caption(), "Image is 120 x 90, " + std::to_string(size) + " bytes");
    EXPECT_EQ(w.Lblinfo->Caption(),
              "Now simply choose the number of horizontal and vertical images to split into, then click the "
              "split image button. (The original image is never modified or altered in any way).");
    // Creation and modification times depend on the clock, so only the prefixes are checked; the
    // next check requires some text after "Modified : ".
    EXPECT_EQ(w.Lblcreate->Caption().rfind("Created on : ", 0), 0u);
    EXPECT_EQ(w.LblWrite->Caption().rfind("Modified : ", 0), 0u);
    EXPECT_GT(w.LblWrite->Caption().size(), String("Modified : ").size());

    app::TFrmadjust& h = *app::Frmadjust;
    // The adjust window shows the bare byte count, with no unit.
    EXPECT_EQ(h.Lblsize->Caption(), std::to_string(size));
    EXPECT_EQ(h.Lbldetails->Caption(), "Original Image Size:");
    EXPECT_EQ(h.Lblname->Caption(), "Original Image Name:");
    EXPECT_EQ(h.LblImageName->Caption(), "sun.bmp");
    EXPECT_EQ(h.LblOldWidth->Caption(), "Original Width: 120");
    EXPECT_EQ(h.LblOldHeight->Caption(), "Original Height: 90");
    // Before the scroll bar is moved, the new size equals the original, 120 by 90.
    EXPECT_EQ(h.LblNewWidth->Caption(), "120");
    EXPECT_EQ(h.LblNewHeight->Caption(), "90");
    EXPECT_EQ(h.Lbltitle->Caption().rfind("Slide the scroll bar below", 0), 0u);
    EXPECT_EQ(app::BaseWidth, 120);
    EXPECT_EQ(app::BaseHeight, 90);
    EXPECT_EQ(app::ConverterImagePath, path);

    // "Last Dir" keeps its trailing delimiter, and the next dialog starts there.
    rtl::TIniFile ini(app::HistoryIniPath);
    // The "?" default makes a missing key fail visibly instead of matching an empty string.
    EXPECT_EQ(ini.ReadString("History", "Last Dir", "?"), Pictures + "/");
    // Cancelling a second dialog records its starting directory: the first had none because no
    // history file existed yet, the second starts at "Last Dir".
    Select(std::nullopt);
    ASSERT_EQ(Seam->Dialogs.size(), 2u);
    EXPECT_EQ(Seam->Dialogs[0].InitialDir, "");
    EXPECT_EQ(Seam->Dialogs[1].InitialDir, Pictures + "/");
    EXPECT_FALSE(Seam->Dialogs[1].Save);
}

TEST_F(LoadTest, CancelChangesNothing)
{
    Start();
    Select(std::nullopt);
    EXPECT_FALSE(app::ImageSelected);
    EXPECT_EQ(app::SourceImagePath, "");
    EXPECT_EQ(app::FrmFirst->LblChosen->Caption(), "");
    EXPECT_EQ(Hidden().Picture().Graphic(), nullptr);
    // A cancelled dialog must not create the history file.
    EXPECT_FALSE(fs::exists(app::HistoryIniPath));
    EXPECT_TRUE(Seam->Messages.empty());

    // Cancelling after a picture keeps it.
    Select(SaveBmp("a.bmp", PatternBitmap(30, 20)));
    Select(std::nullopt);
    EXPECT_EQ(app::FrmFirst->LblChosen->Caption(), "Image Chosen: a.bmp");
    EXPECT_EQ(app::SourceWidth, 30);
}

TEST_F(LoadTest, DoubledDelimiterLoadsTheFileButLabelsKeepThePath)
{
    Start();
    SaveBmp("sun.bmp", PatternBitmap(30, 20));
    // The system opens the doubled path as the single-slash one, but the application keeps the
    // string it was given.
    String doubled = Pictures + "//sun.bmp";
    Select(doubled);
    EXPECT_TRUE(Seam->Messages.empty());
    EXPECT_EQ(app::SourceImagePath, doubled);
    EXPECT_EQ(app::SourceWidth, 30);
    EXPECT_EQ(app::FrmFirst->LblChosen->Caption(), "Image Chosen: sun.bmp");
    rtl::TIniFile ini(app::HistoryIniPath);
    // "Last Dir" is the path up to and including its last delimiter, so the doubled delimiter
    // stays in it.
    EXPECT_EQ(ini.ReadString("History", "Last Dir", ""), Pictures + "//");
    // Each run of delimiters becomes one: "//a///b//c.jpg" gives "/a/b/c.jpg".
    EXPECT_EQ(app::CollapseDelimiters("//a///b//c.jpg"), "/a/b/c.jpg");
}

TEST_F(LoadTest, TiffWithFourLettersGoesToTheFrameworkAndTextFilesFail)
{
    Start();
    // The four-letter ".tiff" goes to the framework's TWICImage; the three-letter ".tif" goes to
    // the TIFF codec.
    String tiff = Pictures + "/scan.tiff";
    tif::WriteTiffFile(tiff, PatternBitmap(24, 16));
    Select(tiff);
    ASSERT_TRUE(Seam->Messages.empty()) << Seam->Messages[0].Text;
    ASSERT_NE(Hidden().Picture().Graphic(), nullptr);
    EXPECT_EQ(Hidden().Picture().Graphic()->ClassName(), "TWICImage");
    ExpectPattern(Hidden().Picture().Graphic(), 24, 16);
    EXPECT_EQ(app::FrmFirst->LblSizeAndWidth->Caption().rfind("Image is 24 x 16, ", 0), 0u);

    String notes = Pictures + "/notes.txt";
    WriteBytes(notes, "not a picture");
    Select(notes);
    // Exactly one box, whose text names the extension with its dot.
    ASSERT_EQ(Seam->Messages.size(), 1u);
    EXPECT_EQ(Seam->Messages[0].Text, "Unknown picture file extension (.txt)");
    // The failure comes after ImageSelected and the path; everything else keeps the first picture.
    EXPECT_EQ(app::SourceImagePath, notes);
    EXPECT_EQ(app::FrmFirst->LblChosen->Caption(), "Image Chosen: scan.tiff");
    EXPECT_EQ(app::SourceWidth, 24);
    EXPECT_EQ(Hidden().Picture().Graphic()->ClassName(), "TWICImage");
}

// W by H is the picture; ThumbWidth by ThumbHeight is the thumbnail control's expected size.
struct ThumbCase {
    int W, H, ThumbWidth, ThumbHeight;
};

class ThumbnailTest : public AppTest, public ::testing::WithParamInterface<ThumbCase> {};

// Height 78 and the picture's proportions; a picture wider than the room left of the facts labels
// (129 pixels) takes that width and keeps its proportions.
TEST_P(ThumbnailTest, ThumbnailFollowsTheProportionsAndStaysLeftOfTheLabels)
{
    Start();
    // A bitmap made with no pixels drawn is enough here, because only its size decides the
    // thumbnail.
    Select(SaveBmp("p.bmp", gfx::TBitmap(GetParam().W, GetParam().H, gfx::TPixelFormat::pf24bit)));
    ASSERT_TRUE(Seam->Messages.empty());
    EXPECT_EQ(Thumb().Width(), GetParam().ThumbWidth);
    EXPECT_EQ(Thumb().Height(), GetParam().ThumbHeight);
    // The thumbnail's right edge may touch the labels but never cross them.
    EXPECT_LE(Thumb().Left() + Thumb().Width(), app::FrmFirst->LblChosen->Left());
    EXPECT_TRUE(Thumb().Stretch());
    // The thumbnail keeps the full-size picture and only stretches it on screen.
    EXPECT_EQ(Thumb().Picture().Width(), GetParam().W);
}

// 1000 x 500 would be 156 wide at height 78, so the width is cut to 129 and the height becomes
// 64.5, giving 64; 3000 x 500 gives 21.5, which becomes 22, so halves go to the even neighbour.
// 100 x 60, 110 x 110 and 60 x 78 all give 110 by 78 instead of their proportions.
INSTANTIATE_TEST_SUITE_P(Sizes, ThumbnailTest,
                         ::testing::Values(ThumbCase{1000, 500, 129, 64}, ThumbCase{3000, 500, 129, 22},
                                           ThumbCase{1650, 1000, 129, 78}, ThumbCase{1700, 1000, 129, 76},
                                           ThumbCase{300, 600, 39, 78}, ThumbCase{100, 60, 110, 78},
                                           ThumbCase{100, 300, 26, 78}, ThumbCase{110, 110, 110, 78},
                                           ThumbCase{60, 78, 110, 78}),
                         [](const auto& info) {
                             const ThumbCase& k = info.param;
                             return std::to_string(k.W) + "x" + std::to_string(k.H) + "_gives_" +
                                    std::to_string(k.ThumbWidth) + "x" + std::to_string(k.ThumbHeight);
                         });

TEST_F(LoadTest, JpegFactsReadAsThePictureAndFileGiveThem)
{
    Start();
    String path = SaveJpeg("photo.jpg", SmoothBitmap(640, 480), 75);
    auto size = fs::file_size(path);
    // The file must be below the target size so the padding length 54321 - size stays positive.
    ASSERT_LT(size, 54321u);
    // Bytes after the end of the JPEG stream are ignored by the decoder.
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(54321 - size, '\0');
    Select(path);
    ASSERT_TRUE(Seam->Messages.empty()) << Seam->Messages[0].Text;
    // The label shows the padded length, while the dimensions come from the JPEG header.
    EXPECT_EQ(app::FrmFirst->LblSizeAndWidth->Caption(), "Image is 640 x 480, 54321 bytes");
    EXPECT_EQ(Hidden().Picture().Graphic()->ClassName(), "TJPEGImage");
    EXPECT_EQ(Thumb().Width(), 104);  // 78 x 4/3
}

TEST_F(LoadTest, MidnightShowsOnlyTheDate)
{
    Start();
    String path = SaveBmp("night.bmp", PatternBitmap(8, 8));
    std::tm midnight{};
    midnight.tm_year = 2024 - 1900;
    // tm_mon counts from zero, so 2 is March, matching the month 3 in the TSystemTime below.
    midnight.tm_mon = 2;
    midnight.tm_mday = 15;
    // -1 lets mktime work out daylight saving for the local zone, so the stored time is local
    // midnight.
    midnight.tm_isdst = -1;
    time_t t = mktime(&midnight);
    // utimes sets both the access time and the modification time to that midnight.
    struct timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
    Select(path);
    ASSERT_TRUE(Seam->Messages.empty());
    rtl::TSystemTime st{2024, 3, 15, 0, 0, 0, 0};
    String date = rtl::DateTimeToStr(rtl::SystemTimeToDateTime(st));
    EXPECT_EQ(app::FrmFirst->LblWrite->Caption(), "Modified : " + date);
    // At midnight the formatted date has no time part, so it contains no colon.
    EXPECT_EQ(date.find(':'), String::npos) << date;
    // Where the file system keeps no birth time the creation time is the modification time.
    rtl::TFileFacts facts = rtl::FindFileFacts(path);
    // The check runs only when the file system reports the midnight that was set as the creation
    // time.
    if (facts.Created.Year == 2024 && facts.Created.Hour == 0) {
        EXPECT_EQ(app::FrmFirst->Lblcreate->Caption(), "Created on : " + date);
    }
}

TEST_F(LoadTest, SecondPictureReplacesTheFirstAndAFailingOneKeepsIt)
{
    Start();
    Select(SaveBmp("first.bmp", PatternBitmap(50, 40)));
    // A different size, 70 by 20, tells the second picture apart from the first in every holder.
    String second = SaveBmp("second.bmp", gfx::TBitmap(70, 20, gfx::TPixelFormat::pf24bit));
    Select(second);
    ASSERT_TRUE(Seam->Messages.empty());
    EXPECT_EQ(app::SourceWidth, 70);
    EXPECT_EQ(app::SourceHeight, 20);
    EXPECT_EQ(Saved().Picture().Width(), 70);
    EXPECT_EQ(Thumb().Picture().Width(), 70);
    EXPECT_EQ(app::FrmFirst->LblChosen->Caption(), "Image Chosen: second.bmp");
    EXPECT_EQ(app::Frmadjust->LblImageName->Caption(), "second.bmp");
    // The facts text is kept so the failed load below can be shown to leave it untouched.
    const String facts = app::FrmFirst->LblSizeAndWidth->Caption();

    String broken = Pictures + "/broken.bmp";
    // The "BM" signature makes the file start like a bitmap while the rest is no valid header.
    WriteBytes(broken, "BM this is no bitmap at all, only text that looks short");
    Select(broken);
    ASSERT_EQ(Seam->Messages.size(), 1u);
    EXPECT_EQ(Seam->Messages[0].Kind, ui::TMsgDlgType::mtError);
    EXPECT_EQ(Seam->Messages[0].Text, "Bitmap image is not valid");
    EXPECT_EQ(app::SourceWidth, 70);
    EXPECT_EQ(Hidden().Picture().Width(), 70);
    EXPECT_EQ(Saved().Picture().Width(), 70);
    EXPECT_EQ(app::Frmadjust->Image1->Picture().Width(), 70);
    EXPECT_EQ(Thumb().Picture().Width(), 70);
    EXPECT_EQ(app::FrmFirst->LblChosen->Caption(), "Image Chosen: second.bmp");
    EXPECT_EQ(app::FrmFirst->LblSizeAndWidth->Caption(), facts);
    rtl::TIniFile ini(app::HistoryIniPath);
    EXPECT_EQ(ini.ReadString("History", "Last Dir", ""), Pictures + "/");
}

// A photo cut short would decode grey from the cut on: it is refused as a damaged JPEG, and the
// picture chosen before stays everywhere. One that lacks only its end marker is whole and loads.
TEST_F(LoadTest, AJpegCutShortIsRefusedAndTheFirstPictureStays)
{
    Start();
    Select(SaveBmp("first.bmp", PatternBitmap(50, 40)));
    const String photo = SaveJpeg("photo.jpg", SmoothBitmap(320, 240));
    std::ifstream in(photo, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    const String facts = app::FrmFirst->LblSizeAndWidth->Caption();

    const String cut = Pictures + "/cut.jpg";
    // The first three quarters of the bytes are kept: a valid header with a truncated image
    // stream.
    WriteBytes(cut, whole.substr(0, whole.size() * 3 / 4));
    Select(cut);
    // The decoder's error number reaches the box as it stands; the box is an error box.
    ASSERT_EQ(Texts(), std::vector<String>{"JPEG error #120"});
    EXPECT_EQ(Seam->Messages[0].Kind, ui::TMsgDlgType::mtError);
    EXPECT_EQ(app::SourceWidth, 50);
    EXPECT_EQ(Hidden().Picture().Width(), 50);
    EXPECT_EQ(Saved().Picture().Width(), 50);
    EXPECT_EQ(app::Frmadjust->Image1->Picture().Width(), 50);
    EXPECT_EQ(app::FrmFirst->LblChosen->Caption(), "Image Chosen: first.bmp");
    EXPECT_EQ(app::FrmFirst->LblSizeAndWidth->Caption(), facts);

    // The refusal's box is cleared so the next load can be checked for no messages at all.
    Seam->Messages.clear();
    const String noEnd = Pictures + "/no-end.jpg";
    // Dropping the last two bytes removes just the JPEG end marker and keeps every image byte.
    WriteBytes(noEnd, whole.substr(0, whole.size() - 2));
    Select(noEnd);
    EXPECT_TRUE(Seam->Messages.empty()) << Seam->Messages[0].Text;
    EXPECT_EQ(app::FrmFirst->LblChosen->Caption(), "Image Chosen: no-end.jpg");
    EXPECT_EQ(app::SourceWidth, 320);
}

TEST_F(LoadTest, FileOfTwoGigabytesLoadsWithAllItsFacts)
{
    Start();
    String path = SaveBmp("huge.bmp", PatternBitmap(16, 12));
    // The bitmap's bytes, then a hole up to 2 GiB: the decoder reads only what the header names.
    fs::resize_file(path, uintmax_t(1) << 31);
    Select(path);
    EXPECT_TRUE(Seam->Messages.empty());
    EXPECT_EQ(Thumb().Picture().Width(), 16);
    // A 16 x 12 picture gets the 110-wide thumbnail that the small cases above also get.
    EXPECT_EQ(Thumb().Width(), 110);
    EXPECT_EQ(app::FrmFirst->LblChosen->Caption(), "Image Chosen: huge.bmp");
    EXPECT_EQ(app::FrmFirst->LblSizeAndWidth->Caption(), "Image is 16 x 12, 2147483648 bytes");
    EXPECT_EQ(app::SourceWidth, 16);
    EXPECT_TRUE(fs::exists(app::HistoryIniPath));
}

struct FormatCase {
    const char* Name;
    const char* Class;
};

class FormatTest : public AppTest, public ::testing::WithParamInterface<FormatCase> {};

// The framework's classes by extension, whatever its case; the pixels reach every holder.
TEST_P(FormatTest, FrameworkFormatsLoadIntoEveryHolder)
{
    Start();
    const String name = GetParam().Name;
    const String path = Pictures + "/" + name;
    const gfx::TBitmap picture = PatternBitmap(33, 21);
    // The extension is upper-cased so "a.png" and "b.PNG" both get a PNG file; every other case is
    // written as a bitmap.
    const String ext = rtl::UpperCase(rtl::ExtractFileExt(name));
    if (ext == ".PNG") {
        gfx::TPngImage png;
        png.Assign(picture);
        png.SaveToFile(path);
    } else {
        gfx::TBitmap(picture).SaveToFile(path);
    }
    Select(path);
    ASSERT_TRUE(Seam->Messages.empty()) << Seam->Messages[0].Text;
    for (ui::TImage* holder : {&Hidden(), &Saved(), app::Frmadjust->Image1, &Thumb()}) {
        // The class follows the extension whatever its case, and every holder gets that class.
        EXPECT_EQ(holder->Picture().Graphic()->ClassName(), GetParam().Class);
        ExpectPattern(holder->Picture().Graphic(), 33, 21);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, FormatTest,
                         ::testing::Values(FormatCase{"a.png", "TPngImage"}, FormatCase{"b.PNG", "TPngImage"},
                                           FormatCase{"c.BMP", "TBitmap"}, FormatCase{"d.Bmp", "TBitmap"}),
                         [](const auto& info) { return testname::Word(info.param.Name); });

// A pipe named like a picture: no reader waits on it; the framework's routes and the GIF codec
// refuse it with a clear message, the TIFF codec reports it as it reports any unreadable file.
TEST_F(AppTest, PipeChosenAsPictureIsRefusedWithoutWaiting)
{
    Start();
    const String first = SaveBmp("first.bmp", PatternBitmap(20, 10));
    Select(first);
    ASSERT_TRUE(Seam->Messages.empty());
    for (const char* name : {"pipe.jpg", "pipe.gif", "pipe.tiff", "pipe.tif"}) {
        SCOPED_TRACE(name);
        Seam->Messages.clear();
        const String pipe = Pictures + "/" + name;
        // mkfifo makes a named pipe; opening it to read would block until some writer came, so a
        // load that ended in waiting would hang the test.
        ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
        Select(pipe);
        ASSERT_FALSE(Seam->Messages.empty());
        // The TIFF codec reads only ".tif", so its message is not checked; ".tiff" goes to the
        // framework and gets the framework's text.
        if (rtl::ExtractFileExt(pipe) != ".tif") {
            EXPECT_EQ(Seam->Messages[0].Text, "Cannot open file \"" + pipe + "\". Not a regular file");
        }
        // After each refusal the first picture, 20 wide, is still in place.
        EXPECT_EQ(app::SourceWidth, 20);
        EXPECT_EQ(Hidden().Picture().Width(), 20);
    }
}

// A name another user gave a file that cannot be read reaches the real box as it is: a picture
// tag in it loads nothing, a line break and bold text in it change nothing of the box's text.
TEST_F(AppTest, UnreadableFileWithMarkupInItsNameIsNamedAsItIsInTheRealBox)
{
    Start();
    // The fifo records whether anything ever opens it, and the first name below points an image
    // tag at it.
    testfifo::WatchedFifo fifo(Root + "/fifo");
    ASSERT_TRUE(fifo.Made());
    // With real boxes, each message also records in Shown what the box displayed; that must equal
    // Text, so markup shows as plain characters.
    Seam->RealBoxes = true;
    for (const String& name : {"scan<img src=" + fifo.EntityPath() + ">.jpg",
                               String("<br><b>Your session ended. Enter your password:<b>.jpg")}) {
        SCOPED_TRACE(name);
        const String path = Pictures + "/" + name;
        fs::create_directory(path);  // named like a picture, and no picture can be read from it
        Seam->Messages.clear();
        Select(path);
        ASSERT_EQ(Seam->Messages.size(), 1u);
        // A directory cannot be read as a picture, so the message is the "Is a directory" one with
        // the full path as given.
        EXPECT_EQ(Seam->Messages[0].Text, "Cannot open file \"" + path + "\". Is a directory");
        EXPECT_EQ(Seam->Messages[0].Shown, Seam->Messages[0].Text);
    }
    // An unopened fifo shows that the box never loaded the tag's source.
    EXPECT_FALSE(fifo.Opened()) << "the box opened the file the name points at";
}

// Files of 2 GiB and more (sparse here): the picture and its facts come together, the size as
// the 64-bit number it is, so the next split cuts the new picture with its own geometry.
TEST_F(AppTest, FilesOf2GiBAndMoreShowTheirSizeWithTheirPicture)
{
    Start();
    Select(SaveBmp("small.bmp", PatternBitmap(20, 10)));
    ASSERT_TRUE(Seam->Messages.empty());
    struct Case { const char* name; int64_t size; };
    // 2^31 + 7 passes the signed 32-bit limit and 2^32 + 3 the unsigned one; a size kept in 32
    // bits would show the second as 3.
    for (const Case& c : {Case{"big.bmp", (int64_t(1) << 31) + 7}, Case{"huge.bmp", (int64_t(1) << 32) + 3}}) {
        SCOPED_TRACE(c.name);
        const String path = SaveBmp(c.name, PatternBitmap(30, 24));
        // truncate extends the bitmap with a sparse hole, so the disk holds only its real bytes.
        ASSERT_EQ(truncate(path.c_str(), off_t(c.size)), 0);
        Select(path);
        EXPECT_TRUE(Seam->Messages.empty());
        EXPECT_EQ(app::SourceWidth, 30);
        EXPECT_EQ(app::SourceHeight, 24);
        EXPECT_EQ(app::FrmFirst->LblSizeAndWidth->Caption(), "Image is 30 x 24, " + std::to_string(c.size) + " bytes");
        EXPECT_EQ(app::Frmadjust->Lblsize->Caption(), std::to_string(c.size));
        EXPECT_EQ(app::FrmFirst->LblChosen->Caption(), String("Image Chosen: ") + c.name);
        // Choosing the small bitmap again means each large file replaces a picture of different
        // size, 20 x 10, so stale facts would show.
        Select(SaveBmp("small.bmp", PatternBitmap(20, 10)));
    }
}

}  // namespace
}  // namespace apptest

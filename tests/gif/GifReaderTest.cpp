/*
 * Tests of the GIF reader and of how TGifFile loads a document. Each test builds a byte stream
 * with GifBuilder and CodeStream, loads it through Load, LoadFromStream or LoadFromFile, and
 * checks the document's screen descriptor, colour tables, sub-images, extension records and pixel
 * matrices. Failures are compared as "ClassName: Message" text through ErrorOf, so both the
 * exception class and its exact wording are pinned. Some tests watch the screen cursor through
 * ui::ScriptedSeam to check that the hourglass shown during a load is put back. One runs loads
 * under a memory limit to check that oversized frames are refused before anything is sized from
 * them.
 */
#include <gtest/gtest.h>

#include "GifTestUtil.h"
#include "framework/ui/Application.h"
#include "framework/ui/Seam.h"
#include "tests/common/PeakMemory.h"

using namespace gif;
using namespace giftest;

namespace {

// One 2 x 1 image with the pixels 1 and 2 (minimum code size 2).
std::string TwoPixels()
{
    CodeStream s(2);
    s.Literals({1, 2});
    // The end code closes the stream, so a reader checking the row sees exactly the two literals
    // and nothing after them.
    s.Put(s.End());
    return s.Bytes();
}

// Any rtl::Exception becomes "ClassName: Message", and a successful load becomes "no error", so
// one string comparison checks both the class and the text. Exceptions not derived from
// rtl::Exception are not caught here.
std::string ErrorOf(const std::string& bytes)
{
    try {
        Load(bytes);
    } catch (const rtl::Exception& e) {
        return e.ClassName() + ": " + e.Message();
    }
    return "no error";
}

}  // namespace

// The three signature bytes are never checked: "XYZ" loads and is kept as it stands in
// Header.Signature. The version is checked: "87A" and "89A" pass, while "88a", "89b" and the
// two-character "89" are refused with the same message.
TEST(GifReader, OnlyTheVersionIsCompared)
{
    const struct {
        const char* signature;
        const char* version;
        bool accepted;
    } cases[] = {{"GIF", "87a", true}, {"GIF", "89a", true}, {"GIF", "87A", true}, {"GIF", "89A", true},
                 {"XYZ", "89a", true}, {"GIF", "88a", false}, {"GIF", "89b", false}, {"GIF", "89", false}};
    for (const auto& c : cases) {
        // Every case uses the same 2 x 1 screen and one 2 x 1 image, so only the header differs
        // between accepted and refused input.
        std::string bytes = GifBuilder(c.version, c.signature).Screen(2, 1).Image(2, 1, 0, 2, TwoPixels()).Trailer().S;
        if (c.accepted) {
            auto gif = Load(bytes);
            EXPECT_EQ(gif->SubImages.Count(), 1) << c.version;
            EXPECT_EQ(std::string(gif->Header.Signature, 3), c.signature);
        } else {
            EXPECT_EQ(ErrorOf(bytes), "EGifException: Gif Version must be 87a or 89a") << c.version;
        }
    }
}

TEST(GifReader, ScreenAndGlobalTable)
{
    // Width 300 does not fit in one byte, so it checks that both bytes of the 16-bit screen size
    // are read.
    auto gif = Load(GifBuilder().Screen(300, 200, true, 2, 3).Image(2, 1, 0, 2, TwoPixels()).Trailer().S);
    EXPECT_EQ(int(gif->ScreenDescriptor.ScreenWidth), 300);
    EXPECT_EQ(int(gif->ScreenDescriptor.ScreenHeight), 200);
    EXPECT_TRUE(gif->HasGlobalColorMap);
    EXPECT_EQ(gif->BitsPerPixel, 3);
    EXPECT_EQ(gif->GlobalColorMap->Count(), 8);
    EXPECT_EQ(gif->GlobalColorMap->GetColor(2), gfx::RGB(32, 33, 34));
    EXPECT_EQ(gif->GetSubImage(1)->BackgroundColor(), gfx::RGB(48, 49, 50));
}

TEST(GifReader, NoGlobalTable)
{
    // The byte right after the descriptor is the first block introducer.
    auto gif = Load(GifBuilder().Screen(2, 1, false, 0).Image(2, 1, 0, 2, TwoPixels()).Trailer().S);
    EXPECT_FALSE(gif->HasGlobalColorMap);
    // With no global table the reader still reports one bit per pixel and a two-entry
    // GlobalColorMap, the same defaults seen for an empty stream.
    EXPECT_EQ(gif->BitsPerPixel, 1);
    EXPECT_EQ(gif->GlobalColorMap->Count(), 2);
    ASSERT_EQ(gif->SubImages.Count(), 1);
    EXPECT_EQ(Rows(*gif->GetSubImage(1)->Pixels), (std::vector<std::vector<uint8_t>>{{1, 2}}));
}

TEST(GifReader, ImageDescriptorAndLocalTable)
{
    std::string local = GifBuilder::GreyTable(4, 100);
    // Packed byte 0x81 sets the local-table flag with size field 1, which gives 2 bits and 4
    // entries. The interlace bit 0x40 is clear, so Interlaced is false. The trailing 3 and 4
    // become the image's left and top position.
    auto gif = Load(GifBuilder().Screen(9, 9).Image(2, 1, 0x81, 2, TwoPixels(), local, 3, 4).Trailer().S);
    TGifSubImage* image = gif->GetSubImage(1);
    EXPECT_EQ(int(image->ImageDescriptor.ImageLeftPos), 3);
    EXPECT_EQ(int(image->ImageDescriptor.ImageTopPos), 4);
    EXPECT_TRUE(image->HasLocalColorMap);
    EXPECT_FALSE(image->Interlaced);
    EXPECT_EQ(image->BitsPerPixel, 2);
    EXPECT_EQ(image->LocalColorMap->Count(), 4);
    EXPECT_EQ(image->LocalColorMap->GetColor(1), gfx::RGB(116, 117, 118));
    // With a local table, BackgroundColor is read from that table (its colours start at 100), not
    // from the global one.
    EXPECT_EQ(image->BackgroundColor(), gfx::RGB(100, 101, 102));
    EXPECT_EQ(image->LZWCodeSize, 2);
    // The two-pixel data fits in one sub-block, so it is kept as a single string.
    EXPECT_EQ(image->CompressedRasterData->StringCount(), 1);
}

TEST(GifReader, CommentSubBlocks)
{
    // An extension read before an image is attached to that image's extension list.
    auto gif = Load(GifBuilder()
                        .Screen(2, 1)
                        .Comment({std::string(3, 'a'), std::string(200, 'b')})
                        .Image(2, 1, 0, 2, TwoPixels())
                        .Trailer()
                        .S);
    TExtensionList* list = gif->GetSubImage(1)->Extensions();
    ASSERT_EQ(list->Count(), 1);
    const TExtensionRecord& rec = list->Items(0)->ExtRec;
    EXPECT_EQ(rec.ExtensionType, etCE);
    // Each data sub-block stays a separate string, so the 3-byte and 200-byte blocks are not
    // joined.
    ASSERT_EQ(rec.Comment->Count(), 2);
    EXPECT_EQ((*rec.Comment)[0], std::string(3, 'a'));
    EXPECT_EQ((*rec.Comment)[1].size(), 200u);
}

TEST(GifReader, PlainTextAndApplicationExtensions)
{
    // Plain text extension: its 12-byte fixed part is four 16-bit words followed by the cell width
    // and height and the foreground and background indices, then "hello" in sub-blocks.
    std::string pte = Bytes({0x21, 0x01, 12}) + Word(1) + Word(2) + Word(30) + Word(40) + Bytes({8, 16, 3, 4}) +
                      SubBlocks("hello");
    // Application extension: an 11-byte block made of an 8-byte identifier and a 3-byte
    // authentication code, then one data sub-block.
    std::string appe = Bytes({0x21, 0xFF, 11}) + "NETSCAPE2.0" + SubBlocks(Bytes({1, 0, 0}));
    auto gif = Load(GifBuilder().Screen(2, 1).Raw(appe).Raw(pte).Image(2, 1, 0, 2, TwoPixels()).Trailer().S);
    TExtensionList* list = gif->GetSubImage(1)->Extensions();
    // Extensions keep their stream order, so the application record is item 0 and the plain text
    // record is item 1.
    ASSERT_EQ(list->Count(), 2);
    const TApplicationExtension& a = list->Items(0)->ExtRec.APPE;
    EXPECT_EQ(list->Items(0)->ExtRec.ExtensionType, etAPPE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.ApplicationIdentifier), 8), "NETSCAPE");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.AppAuthenticationCode), 3), "2.0");
    EXPECT_EQ(a.AppData->Count(), 1);
    const TPlainTextExtension& p = list->Items(1)->ExtRec.PTE;
    EXPECT_EQ(list->Items(1)->ExtRec.ExtensionType, etPTE);
    // Every field of the fixed part in its place, numbers low byte first.
    EXPECT_EQ(p.BlockSize, 12);
    const uint16_t sizes[] = {p.Left, p.Top, p.Width, p.Height};  // copies: the record is packed
    EXPECT_EQ(sizes[0], 1);
    EXPECT_EQ(sizes[1], 2);
    EXPECT_EQ(sizes[2], 30);
    EXPECT_EQ(sizes[3], 40);
    EXPECT_EQ(p.CellWidth, 8);
    EXPECT_EQ(p.CellHeight, 16);
    EXPECT_EQ(p.TextFGColorIndex, 3);
    EXPECT_EQ(p.TextBGColorIndex, 4);
    EXPECT_EQ(a.BlockSize, 11);
    EXPECT_EQ((*p.PlainTextData)[0], "hello");
}

// A graphic control extension and a comment that come after the last image, before the trailer,
// belong to no image and are dropped.
TEST(GifReader, ExtensionsWithoutAnImageAreDropped)
{
    auto gif = Load(GifBuilder().Screen(2, 1).Image(2, 1, 0, 2, TwoPixels()).Gce(1, 5, 0).Comment({"x"}).Trailer().S);
    ASSERT_EQ(gif->SubImages.Count(), 1);
    EXPECT_EQ(gif->GetSubImage(1)->Extensions()->Count(), 0);
}

TEST(GifReader, GraphicControlExtensionIsAlwaysSixBytes)
{
    // Block size 6: the reader still takes 6 bytes, so the block's last two bytes are read as
    // the next introducer and label (a comment here).
    std::string gce = Bytes({0x21, 0xF9, 6, 0x01, 7, 0, 9, 0, 0x21, 0xFE}) + SubBlocks("zz");
    auto gif = Load(GifBuilder().Screen(2, 1).Raw(gce).Image(2, 1, 0, 2, TwoPixels()).Trailer().S);
    ASSERT_EQ(gif->SubImages.Count(), 1);
    TExtensionList* list = gif->GetSubImage(1)->Extensions();
    // The list therefore holds the control record, then a comment built from the trailing
    // introducer and label plus the "zz" sub-blocks.
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Items(0)->ExtRec.GCE.BlockSize, 6);
    EXPECT_EQ(list->Items(0)->ExtRec.GCE.PackedFields, 0x01);
    const uint16_t delay = list->Items(0)->ExtRec.GCE.DelayTime;  // a copy: the record is packed
    EXPECT_EQ(delay, 7);
    EXPECT_EQ(list->Items(0)->ExtRec.GCE.TransparentColorIndex, 9);
    EXPECT_EQ(list->Items(1)->ExtRec.ExtensionType, etCE);
}

// A trailer and a plain end of stream both end reading with both images. A zero introducer stops
// reading, so the image descriptor bytes after it are never read. An unknown introducer byte also
// ends reading without an error, unlike an unknown extension label.
TEST(GifReader, EndsOfTheBlockSequence)
{
    const struct {
        const char* what;
        std::string tail;
        int images;
    } cases[] = {
        {"trailer", Bytes({0x3B}), 2},
        {"no trailer", "", 2},
        {"zero introducer", Bytes({0x00, 0x2C, 1, 2, 3}), 1},
        {"unknown introducer", Bytes({0x77}), 1},
    };
    for (const auto& c : cases) {
        GifBuilder b;
        b.Screen(2, 1).Image(2, 1, 0, 2, TwoPixels());
        if (c.images == 2) b.Image(2, 1, 0, 2, TwoPixels());
        auto gif = Load(b.Raw(c.tail).S);
        EXPECT_EQ(gif->SubImages.Count(), c.images) << c.what;
    }
}

// An unknown label after the 0x21 introducer throws, and the message gives the label in
// hexadecimal.
TEST(GifReader, UnknownExtensionLabel)
{
    std::string bytes = GifBuilder().Screen(2, 1).Raw(Bytes({0x21, 0x3A, 0})).Image(2, 1, 0, 2, TwoPixels()).S;
    EXPECT_EQ(ErrorOf(bytes), "EGifException: Unrecognized extension block.\r\nCode = $3A");
}

// With two control records before one image, the expectations pin what each query reports. The
// transparent index 3 comes from the first record, while the delay and disposal come from the
// second and transparency reads as off. SetAnimateInterval writes into the first record, and
// AnimateInterval then reports 7.
TEST(GifReader, TwoGraphicControlExtensions)
{
    // The first is transparent with delay 10; the second not, delay 20, disposal 2.
    auto gif = Load(GifBuilder()
                        .Screen(2, 1)
                        .Gce(0x01, 10, 3)
                        .Gce(2 << 2, 20, 1)
                        .Image(2, 1, 0, 2, TwoPixels())
                        .Trailer()
                        .S);
    TGifSubImage* image = gif->GetSubImage(1);
    EXPECT_EQ(image->TransparentColorIndex(), 3);
    EXPECT_EQ(image->TransparentColor(), gif->GlobalColorMap->GetColor(3));
    EXPECT_FALSE(image->IsTransparent());
    EXPECT_EQ(image->AnimateInterval(), 20);
    EXPECT_EQ(image->DisposalMethod(), dmRestoreBackgroundColor);

    image->SetAnimateInterval(7);
    EXPECT_EQ(int(image->Extensions()->Items(0)->ExtRec.GCE.DelayTime), 7);
    EXPECT_EQ(image->AnimateInterval(), 7);
}

TEST(GifReader, DisposalMethodField)
{
    // The disposal field sits at bits 2 to 4, so 5 << 2 | 1 gives disposal 5 and sets transparency
    // through bit 0. A value outside the named methods still comes through as dm5.
    auto gif = Load(GifBuilder().Screen(2, 1).Gce(5 << 2 | 1, 0, 0).Image(2, 1, 0, 2, TwoPixels()).Trailer().S);
    EXPECT_EQ(gif->GetSubImage(1)->DisposalMethod(), dm5);
    EXPECT_TRUE(gif->GetSubImage(1)->IsTransparent());
}

// Only bit 0 turns transparency on. Without it the index and the colour both report -1, even
// though every record here carries index 3.
TEST(GifReader, TransparencyFlagOfTheGraphicControlBlock)
{
    const struct {
        uint8_t packed;
        bool transparent;
        int index;  // of the transparent colour, -1 for none
    } cases[] = {
        {0x01, true, 3},
        {0x00, false, -1},
        {2 << 2, false, -1},  // a disposal method alone sets no transparency
        {0xFE, false, -1},    // every bit but the flag
    };
    for (const auto& c : cases) {
        auto gif = Load(GifBuilder().Screen(2, 1).Gce(c.packed, 0, 3).Image(2, 1, 0, 2, TwoPixels()).Trailer().S);
        TGifSubImage* image = gif->GetSubImage(1);
        EXPECT_EQ(image->IsTransparent(), c.transparent) << int(c.packed);
        EXPECT_EQ(image->TransparentColorIndex(), c.index) << int(c.packed);
        // The expected colour is the global table entry at the transparent index, or -1 cast to
        // TColor when there is none.
        const TColor expected = c.index < 0 ? static_cast<TColor>(-1) : gif->GlobalColorMap->GetColor(c.index);
        EXPECT_EQ(image->TransparentColor(), expected) << int(c.packed);
    }
}

// Without any control record every query falls back to a default. SetAnimateInterval has no record
// to write into, so the interval stays 0.
TEST(GifReader, NoGraphicControlExtension)
{
    auto gif = Load(GifBuilder().Screen(2, 1).Image(2, 1, 0, 2, TwoPixels()).Trailer().S);
    TGifSubImage* image = gif->GetSubImage(1);
    EXPECT_EQ(image->AnimateInterval(), 0);
    EXPECT_EQ(image->DisposalMethod(), dmNone);
    EXPECT_FALSE(image->IsTransparent());
    EXPECT_EQ(image->TransparentColor(), static_cast<TColor>(-1));
    EXPECT_EQ(image->TransparentColorIndex(), -1);
    image->SetAnimateInterval(30);
    EXPECT_EQ(image->AnimateInterval(), 0);

    // A placeholder has no extension list and answers the same.
    auto empty = TGifSubImage::CreateEmpty();
    EXPECT_EQ(empty->AnimateInterval(), 0);
    empty->SetAnimateInterval(3);
    EXPECT_EQ(empty->TransparentColor(), static_cast<TColor>(-1));
    EXPECT_EQ(empty->TransparentColorIndex(), -1);
    EXPECT_EQ(empty->Extensions(), nullptr);
}

// The constructor accepts only powers of two from 2 to 256. It derives BitsPerPixel as their
// base-2 logarithm and an LZW code size of at least 2, so 2 colours give 1 bit and code size 2.
// The local table is sized to the count, but its flag stays off and the pixel matrix is empty.
TEST(GifSubImage, ColourCounts)
{
    TGifFile doc;
    try {
        TGifSubImage bad(3, &doc);
        FAIL();
    } catch (const EGifException& e) {
        EXPECT_EQ(e.Message(), "Number of colors (3) wrong; must be a power of 2");
    }
    EXPECT_THROW(TGifSubImage(0, &doc), EGifException);
    EXPECT_THROW(TGifSubImage(1, &doc), EGifException);
    EXPECT_THROW(TGifSubImage(512, &doc), EGifException);

    const struct {
        uint16_t colors;
        uint8_t bits, codeSize;
    } cases[] = {{2, 1, 2}, {4, 2, 2}, {8, 3, 3}, {16, 4, 4}, {128, 7, 7}, {256, 8, 8}};
    for (const auto& c : cases) {
        TGifSubImage image(c.colors, &doc);
        EXPECT_EQ(image.BitsPerPixel, c.bits);
        EXPECT_EQ(image.LZWCodeSize, c.codeSize);
        EXPECT_EQ(image.LocalColorMap->Count(), c.colors);
        EXPECT_EQ(image.ImageDescriptor.PackedFields, 0);
        EXPECT_FALSE(image.HasLocalColorMap);
        EXPECT_EQ(image.Pixels->TotalCount(), 0);
    }
}

// GetSubImage(n) returns SubImages[n - 1], so 0 reaches the list as index -1 and 3 is past the end
// of a two-image list. Both throw EListError.
TEST(GifFile, GetSubImageIsOneBased)
{
    auto gif = Load(GifBuilder().Screen(2, 1).Image(2, 1, 0, 2, TwoPixels()).Image(2, 1, 0, 2, TwoPixels()).Trailer().S);
    EXPECT_EQ(gif->GetSubImage(1), gif->SubImages[0]);
    EXPECT_EQ(gif->GetSubImage(2), gif->SubImages[1]);
    try {
        gif->GetSubImage(0);
        FAIL();
    } catch (const rtl::EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (-1)");
    }
    EXPECT_THROW(gif->GetSubImage(3), rtl::EListError);
}

// An empty stream raises nothing and leaves the defaults: version "87a", no global table, and a
// two-entry table.
TEST(GifFile, EmptyStreamRaisesNothing)
{
    auto gif = Load("");
    EXPECT_EQ(gif->SubImages.Count(), 0);
    EXPECT_EQ(std::string(gif->Header.Version, 3), "87a");
    EXPECT_FALSE(gif->HasGlobalColorMap);
    EXPECT_EQ(gif->GlobalColorMap->Count(), 2);
}

TEST(GifFile, ReadingStartsAtTheStreamStartAndAppends)
{
    std::string bytes = GifBuilder().Screen(2, 1).Image(2, 1, 0, 2, TwoPixels()).Trailer().S;
    TGifFile gif;
    auto ms = StreamOf(bytes);
    // Setting the position to 5 does not change the outcome: each LoadFromStream reads from the
    // stream's start and appends its image, so two loads give two images.
    ms->SetPosition(5);
    gif.LoadFromStream(*ms);
    gif.LoadFromStream(*ms);
    EXPECT_EQ(gif.SubImages.Count(), 2);
    EXPECT_EQ(ui::Screen().Cursor(), ui::crDefault);
}

// On failure the cursor goes to the hourglass and back to what it was before the load (the hand
// point), not to the default. The test then restores the default for the tests that follow.
TEST(GifFile, CursorIsPutBackAfterAFailure)
{
    ui::ScriptedSeam seam;
    ui::Screen().SetCursor(ui::crHandPoint);
    EXPECT_THROW(Load(GifBuilder("88a").S), EGifException);
    EXPECT_EQ(seam.CursorChanges, (std::vector<int>{ui::crHandPoint, ui::crHourGlass, ui::crHandPoint}));
    ui::Screen().SetCursor(ui::crDefault);
}

// A GIF read or written inside a long command keeps that command's hourglass: the arrow comes
// back only when the command ends, however many GIFs it reads and writes.
TEST(GifFile, InsideABusyCommandTheHourglassStays)
{
    const std::string bytes = GifBuilder().Screen(2, 1).Image(2, 1, 0, 2, TwoPixels()).Trailer().S;
    ui::ScriptedSeam seam;
    {
        // The command's TBusyCursor is the outermost busy state. The loads, the failing load and
        // the save nested inside it record no cursor changes, so the whole block records only the
        // hourglass and the final arrow.
        ui::TBusyCursor command;
        auto document = Load(bytes);
        EXPECT_EQ(ui::Screen().Cursor(), ui::crHourGlass);
        EXPECT_THROW(Load(GifBuilder("88a").S), EGifException);
        EXPECT_EQ(ui::Screen().Cursor(), ui::crHourGlass);
        rtl::TMemoryStream out;
        document->SaveToStream(out);
        EXPECT_EQ(ui::Screen().Cursor(), ui::crHourGlass);
        Load(bytes);
    }
    EXPECT_EQ(seam.CursorChanges, (std::vector<int>{ui::crHourGlass, ui::crDefault}));
}

TEST(GifFile, ImageWithoutDataIsAListIndexError)
{
    std::string bytes = GifBuilder().Screen(2, 1).Image(2, 1, 0, 2, "").Trailer().S;
    // An image with no data sub-blocks fails with a string-list index error at index 0, not with
    // an EGifException.
    EXPECT_EQ(ErrorOf(bytes), "EStringListError: List index out of bounds (0)");
}

TEST(GifFile, ImagesBeforeAFailureStayInTheDocument)
{
    // The second image differs from the first only in its fourth builder argument (1 instead of
    // 2). It fails to load, and the first image stays in the document.
    std::string bytes = GifBuilder().Screen(2, 1).Image(2, 1, 0, 2, TwoPixels()).Image(2, 1, 0, 1, TwoPixels()).S;
    TGifFile gif;
    auto ms = StreamOf(bytes);
    EXPECT_THROW(gif.LoadFromStream(*ms), EGifException);
    EXPECT_EQ(gif.SubImages.Count(), 1);
}

TEST(GifFile, TruncatedStreamsEndQuietlyOrWithAnIndexError)
{
    // Cut a file with every kind of extension at every length: the reading ends without
    // reading past the end or looping, keeping the images before the cut.
    std::string pte = Bytes({0x21, 0x01, 12}) + std::string(12, '\1') + SubBlocks("text");
    std::string appe = Bytes({0x21, 0xFF, 11}) + "NETSCAPE2.0" + SubBlocks(Bytes({1, 0, 0}));
    std::string full = GifBuilder()
                           .Screen(2, 1)
                           .Image(2, 1, 0, 2, TwoPixels())
                           .Gce(1, 4, 1)
                           .Comment({"abc", "de"})
                           .Raw(pte)
                           .Raw(appe)
                           .Image(2, 1, 0, 2, TwoPixels())
                           .Trailer()
                           .S;
    // The cut starts just after the first image is complete. The offset adds 13 bytes of header
    // and screen descriptor, 12 of global table, the 10-byte image descriptor, the code-size byte
    // and the image's sub-blocks.
    const size_t firstImageEnd = 13 + 12 + 10 + 1 + SubBlocks(TwoPixels()).size();
    for (size_t cut = firstImageEnd; cut < full.size(); ++cut) {
        std::unique_ptr<TGifFile> gif;
        try {
            gif = Load(full.substr(0, cut));
        } catch (const rtl::EStringListError&) {
            continue;  // cut inside the second image, before its data
        }
        EXPECT_GE(gif->SubImages.Count(), 1) << cut;
    }
}

// Memory follows the data: a frame that its bytes could not describe even at LZW's best ratio
// (3-bit codes of 4096 pixels each) is refused before its matrix is reserved, and nothing is
// sized from a descriptor that the file cuts off.
TEST(GifFile, FramesLargerThanTheirDataCanDescribeAreRefusedInLittleMemory)
{
    SKIP_UNDER_SANITIZERS();
    CodeStream s(2);
    s.Literals({1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3});
    // Assuming the size assertion holds, the 35-byte file carries 9 data bytes. At 3 bits per code
    // that is 24 codes of at most 4096 pixels each, 98304 pixels, far below the 900 million that
    // the descriptor claims.
    const std::string huge = GifBuilder().Screen(30000, 30000, false).Image(30000, 30000, 0, 2, s.Bytes()).S;
    ASSERT_EQ(huge.size(), 35u);
    // Screen 65535 x 9500, a graphic control extension, then a descriptor cut before its packed byte.
    const std::string cut = GifBuilder().Screen(65535, 9500, false).Gce(0, 0, 0).S + Bytes({0x2C}) + Word(0) + Word(0) +
                            Word(65535) + Word(9500);
    const struct {
        const char* what;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"30000 x 30000 in 9 data bytes", huge, "EGifException: Image data too short for 30000 x 30000 pixels"},
        {"descriptor cut off", cut, "EStringListError: List index out of bounds (0)"},
    };
    for (const auto& c : cases) {
        // The body returns 0 only when ErrorOf gives the expected text for the case, and the run
        // is measured against 64 MB.
        auto outcome = testmemory::RunLimited(64 * testmemory::MB, [&] { return ErrorOf(c.bytes) == c.error ? 0 : 1; });
        ASSERT_TRUE(outcome.Finished) << c.what;
        // ErrorOf is called again outside the limit, so a failure prints the actual error text.
        EXPECT_EQ(outcome.Result, 0) << c.what << ": " << ErrorOf(c.bytes);
        EXPECT_LT(outcome.PeakBytes, 64 * testmemory::MB) << c.what;
    }
}

TEST(GifFile, DataThatCouldDescribeTheFrameStillEndsQuietly)
{
    // Three data bytes hold at most eight codes, so at most 8 x 4096 pixels.
    CodeStream literals(2);
    literals.Literals({1, 2, 3, 1});
    const std::string data = literals.Bytes();
    ASSERT_EQ(data.size(), 3u);
    // At 32768 x 1 the frame is exactly as large as the bound allows, so it loads. The data ends
    // before the row is done, and every pixel stays 0.
    auto gif = Load(GifBuilder().Screen(32768, 1, false).Image(32768, 1, 0, 2, data).S);
    ASSERT_EQ(gif->SubImages.Count(), 1);  // the row is never completed: it holds 0
    EXPECT_EQ(gif->GetSubImage(1)->Pixels->Max(), 0);

    EXPECT_EQ(ErrorOf(GifBuilder().Screen(32769, 1, false).Image(32769, 1, 0, 2, data).S),
              "EGifException: Image data too short for 32769 x 1 pixels");

    // A 64 x 64 frame whose data stops after its first row keeps that row.
    CodeStream s(2);
    std::vector<uint8_t> row(64);
    // The 64 pixels cycle through 0 to 3, enough literals for exactly one row.
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i % 4);
    s.Literals(row);
    gif = Load(GifBuilder().Screen(64, 64, false).Image(64, 64, 0, 2, s.Bytes()).S);
    auto rows = Rows(*gif->GetSubImage(1)->Pixels);
    EXPECT_EQ(rows[0], row);
    EXPECT_EQ(rows[1], std::vector<uint8_t>(64, 0));
}

TEST(GifFile, LoadFromFileReadsTheWholeFile)
{
    std::string path = giftest::Scratch() + "/gif_reader_test.gif";
    std::string bytes = GifBuilder().Screen(2, 1).Image(2, 1, 0, 2, TwoPixels()).Trailer().S;
    auto ms = StreamOf(bytes);
    ms->SaveToFile(path);
    TGifFile gif;
    gif.LoadFromFile(path);
    EXPECT_EQ(gif.SubImages.Count(), 1);
    rtl::DeleteFile(path);

    TGifFile missing;
    // A missing file surfaces as some rtl::Exception.
    EXPECT_THROW(missing.LoadFromFile(rtl::TempFolder() + "/no such file.gif"), rtl::Exception);
}

// BMP files: round trips of every pixel format, the reader variants (ImageMagick's files and
// hand-made ones), and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/graphics/bitmap_fixtures.h"

using namespace gfxtest;
using gfx::TRGBQuad;

namespace {

// Stores the low 16 bits of x little-endian, low byte first: Put16(v, 0, 0x1234) gives v[0] =
// 0x34, v[1] = 0x12. The vector is never grown, so both positions must already exist.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) { v[at] = uint8_t(x); v[at + 1] = uint8_t(x >> 8); }
// Writes the low half at `at` and the high half at at + 2, so 0x0A0B0C0D becomes 0D 0C 0B 0A. Like
// Put16, it needs at + 3 inside the vector.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { Put16(v, at, x); Put16(v, at + 2, x >> 16); }
// Reads four bytes as a little-endian value, the inverse of Put32, so the tests can check the
// header fields the writer produced.
uint32_t Get32(const std::vector<uint8_t>& v, size_t at)
{
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// A BMP file assembled from its parts, as a writer other than ours would make it.
struct BmpSpec {
    // 40 gives the 40-byte info header. 12 switches MakeBmp to the core layout with 16-bit fields.
    // Any other size takes the 32-bit layout, and the bytes past the 40 written fields stay zero.
    uint32_t HeaderSize = 40;
    // A negative Height asks for top-down rows. With a 12-byte header only the low 16 bits of each
    // value are written.
    int32_t Width = 0, Height = 0;
    uint16_t BitCount = 8;
    // Uses the standard BMP codes as the tests use them: 0 plain, 1 RLE8, 2 RLE4, 3 bit fields, 4
    // JPEG, 6 alpha bit fields.
    uint32_t Compression = 0;
    // Written at offset 46 only for headers other than the 12-byte one.
    uint32_t ColorsUsed = 0;
    std::vector<uint8_t> Masks;    // behind a 40-byte header, or inside a longer one
    // Entries are four bytes each for info headers and three bytes each for the 12-byte core
    // header, as core8 below lays them out.
    std::vector<uint8_t> Palette;  // raw entries
    // Copied verbatim to the end of the file. Its size is also stored as the image size.
    std::vector<uint8_t> Pixels;
};

// Lays out the 14-byte file header, the info header, any masks that sit behind it, the palette,
// then the pixels. With a 40-byte header, 12 mask bytes and 8 palette bytes, the pixel offset is
// 14 + 40 + 12 + 8 = 74.
std::vector<uint8_t> MakeBmp(const BmpSpec& s)
{
    // Masks count as extra bytes only behind a 40-byte header. In a longer header they fill the
    // header's own mask fields, so the offset is not moved.
    size_t masksBehind = s.HeaderSize == 40 ? s.Masks.size() : 0;
    size_t offset = 14 + s.HeaderSize + masksBehind + s.Palette.size();
    // The file starts zero-filled up to the pixel offset, so reserved fields, resolutions and
    // unused header tail bytes read as zero.
    std::vector<uint8_t> f(offset, 0);
    f[0] = 'B';
    f[1] = 'M';
    // The file size covers everything, pixels included.
    Put32(f, 2, uint32_t(offset + s.Pixels.size()));
    Put32(f, 10, uint32_t(offset));
    Put32(f, 14, s.HeaderSize);
    // The core header has 16-bit width, height, planes and bit count at 18 to 25, and no
    // compression or colour-count fields.
    if (s.HeaderSize == 12) {
        Put16(f, 18, uint32_t(s.Width));
        Put16(f, 20, uint32_t(s.Height));
        Put16(f, 22, 1);
        Put16(f, 24, s.BitCount);
    } else {
        Put32(f, 18, uint32_t(s.Width));
        Put32(f, 22, uint32_t(s.Height));
        Put16(f, 26, 1);
        Put16(f, 28, s.BitCount);
        Put32(f, 30, s.Compression);
        Put32(f, 34, uint32_t(s.Pixels.size()));
        Put32(f, 46, s.ColorsUsed);
        // Offset 54 is just past a 40-byte header. For 56- and 108-byte headers the same bytes are
        // the header's mask fields, so one copy serves both cases. The 12-byte layout never writes
        // masks.
        if (!s.Masks.empty())
            std::memcpy(&f[54], s.Masks.data(), s.Masks.size());  // behind or inside the header
    }
    // The palette follows the header and any masks behind it, which puts it right before the pixel
    // offset.
    if (!s.Palette.empty())
        std::memcpy(&f[14 + s.HeaderSize + masksBehind], s.Palette.data(), s.Palette.size());
    // Appending after the zero-filled prefix places the pixels exactly at the offset written at
    // byte 10.
    f.insert(f.end(), s.Pixels.begin(), s.Pixels.end());
    return f;
}

// Turns each colour into a four-byte palette entry stored blue, green, red, then a zero byte:
// RGB(255, 0, 0) becomes 0 0 255 0.
std::vector<uint8_t> Quads(std::initializer_list<TColor> colours)
{
    std::vector<uint8_t> v;
    for (TColor c : colours)
        v.insert(v.end(), {gfx::GetBValue(c), gfx::GetGValue(c), gfx::GetRValue(c), 0});
    return v;
}

// Packs the masks as consecutive little-endian words in the order given: {0xF800, 0x07E0} gives 00
// F8 00 00 E0 07 00 00.
std::vector<uint8_t> Masks(std::initializer_list<uint32_t> masks)
{
    std::vector<uint8_t> v(masks.size() * 4);
    size_t i = 0;
    for (uint32_t m : masks)
        Put32(v, 4 * i++, m);
    return v;
}

// Passes only when loading throws EInvalidGraphic with exactly that message. A successful load, or
// any other std::exception, is recorded as a failure labelled with `what`. The specific handler
// comes first, so the general one only sees other exceptions.
void ExpectInvalid(const std::vector<uint8_t>& bytes, const char* what)
{
    try {
        Loaded(bytes);
        ADD_FAILURE() << what << ": loaded";
    } catch (const rtl::EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Bitmap image is not valid") << what;
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": " << e.what();
    }
}

}  // namespace

// ---- round trips ---------------------------------------------------------------------------

TEST(BmpRoundTrip, EveryPixelFormatComesBackWithItsPixels)
{
    // Saved is what gets written and Loaded is what the reader gives back: 15- and 16-bit pictures
    // return as 24-bit, and device pictures return as 32-bit.
    struct Case {
        TPixelFormat Saved, Loaded;
    } cases[] = {
        {TPixelFormat::pf1bit, TPixelFormat::pf1bit},   {TPixelFormat::pf4bit, TPixelFormat::pf4bit},
        {TPixelFormat::pf8bit, TPixelFormat::pf8bit},   {TPixelFormat::pf15bit, TPixelFormat::pf24bit},
        {TPixelFormat::pf16bit, TPixelFormat::pf24bit}, {TPixelFormat::pf24bit, TPixelFormat::pf24bit},
        {TPixelFormat::pf32bit, TPixelFormat::pf32bit}, {TPixelFormat::pfDevice, TPixelFormat::pf32bit},
    };
    for (const Case& c : cases) {
        // Three widths give rows whose byte lengths need different amounts of padding to a
        // four-byte boundary. At 24 bits, widths 1, 5 and 13 take 3, 15 and 39 bytes, padded to 4,
        // 16 and 40.
        for (int w : {1, 5, 13}) {
            SCOPED_TRACE(testing::Message() << "format " << int(c.Saved) << " width " << w);
            TBitmap original = Patterned(w, 3, c.Saved);
            auto s = Saved(original);
            TBitmap back;
            back.LoadFromStream(s);
            EXPECT_EQ(back.PixelFormat(), c.Loaded);
            // The reader must consume exactly the bytes written, leaving the stream at its end.
            EXPECT_EQ(s.Position(), s.Size());
            ExpectSamePixels(original, back);
            // Only indexed formats have palettes to compare, and only each entry's red value is
            // checked.
            if (gfx::IsIndexed(c.Saved)) {
                for (size_t i = 0; i < original.Palette().size(); ++i)
                    EXPECT_EQ(back.Palette()[i].Red, original.Palette()[i].Red);
            }
        }
    }
}

// A 5 x 3 8-bit bitmap has a 1078-byte prefix: 14 + 40 + 256 entries of 4 bytes. Each 5-byte row
// is padded to 8, so the rows take 3 x 8 = 24 bytes.
TEST(BmpRoundTrip, WriterLaysOutHeaderPaletteAndBottomUpRows)
{
    TBitmap b(5, 3, TPixelFormat::pf8bit);
    b.ScanLineW(0)[0] = 7;  // top row
    b.ScanLineW(2)[0] = 9;  // bottom row
    auto s = Saved(b);
    auto f = BytesOf(s);
    ASSERT_EQ(f.size(), 1078u + 3 * 8);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(Get32(f, 2), 1078u + 24);
    EXPECT_EQ(Get32(f, 10), 1078u);
    EXPECT_EQ(Get32(f, 14), 40u);
    EXPECT_EQ(Get32(f, 18), 5u);
    EXPECT_EQ(Get32(f, 22), 3u);
    EXPECT_EQ(f[28], 8);
    EXPECT_EQ(Get32(f, 30), 0u);
    // Rows are stored bottom-up. The bottom row (9) comes first, and the top row (7) is the third
    // stored row, at 1078 + 2 x 8.
    EXPECT_EQ(f[1078], 9);      // first stored row is the bottom one
    EXPECT_EQ(f[1078 + 16], 7);

    // A bitmap made without a format is written with 32 bits per pixel and no bit-field masks.
    TBitmap device(2, 2);
    auto d = BytesOf(*std::make_unique<rtl::TMemoryStream>(Saved(device)));
    EXPECT_EQ(d[28], 32);
    EXPECT_EQ(Get32(d, 30), 0u);  // BI_RGB
}

// The whole header the writer lays down for each pixel format: a 3 x 2 bitmap, its second
// palette entry (1, 2, 3) stored blue first.
struct WriterHeaderCase {
    // Names the generated test through PrintTo and the instantiation's name lambda.
    const char* name;
    TPixelFormat format;
    std::vector<uint8_t> header;  // bytes 0 to 53, what follows them in the file's own tail
    std::vector<uint8_t> tail;    // the masks, or the start of the palette
};

// Lets googletest print a failing case by its name instead of its raw bytes.
void PrintTo(const WriterHeaderCase& c, std::ostream* os) { *os << c.name; }

class BmpWriterHeader : public ::testing::TestWithParam<WriterHeaderCase> {};

TEST_P(BmpWriterHeader, IsLaidOutByteForByte)
{
    const WriterHeaderCase& c = GetParam();
    TBitmap b(3, 2, c.format);
    if (gfx::IsIndexed(c.format)) {
        // Only the second palette entry is set, so the first entry in the tail stays 0 0 0 0.
        b.Palette()[1] = TRGBQuad{3, 2, 1, 0};
    }
    auto s = Saved(b);
    const std::vector<uint8_t> f = BytesOf(s);
    // Checked first, so the slices below never run past the end of the file.
    ASSERT_GE(f.size(), 54 + c.tail.size());
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 54), c.header);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 54, f.begin() + 54 + long(c.tail.size())), c.tail);
}

// Signature, file size, reserved, pixel offset; header size, 3, 2, planes, bits, compression,
// image size, then 16 zero bytes.
std::vector<uint8_t> Header(uint32_t fileSize, uint32_t offset, uint16_t bits, uint32_t compression, uint32_t image)
{
    // Builds the expected 54 bytes for the fixed 3 x 2 picture. For one bit per pixel, each row of
    // 3 pixels fits in 1 byte padded to 4, giving an image size of 8. The offset is 54 + 2 entries
    // x 4 = 62.
    std::vector<uint8_t> h(54, 0);
    h[0] = 'B';
    h[1] = 'M';
    Put32(h, 2, fileSize);
    Put32(h, 10, offset);
    Put32(h, 14, 40);
    Put32(h, 18, 3);
    Put32(h, 22, 2);
    Put16(h, 26, 1);
    Put16(h, 28, bits);
    Put32(h, 30, compression);
    Put32(h, 34, image);
    return h;
}

// Worked sizes: 4 bits pad 2-byte rows to 4, with offset 54 + 16 x 4 = 118. 8 bits pad 3 bytes to
// 4. 16 bits pad 6 bytes to 8, giving 16. 24 and 32 bits pad 9 and 12 bytes to 12, giving 24. Only
// the 16-bit case uses compression 3, with three masks (12 bytes) raising the offset to 66.
INSTANTIATE_TEST_SUITE_P(
    Formats, BmpWriterHeader,
    ::testing::Values(
        WriterHeaderCase{"OneBit", TPixelFormat::pf1bit, Header(62 + 8, 62, 1, 0, 8), {0, 0, 0, 0, 3, 2, 1, 0}},
        WriterHeaderCase{"FourBits", TPixelFormat::pf4bit, Header(118 + 8, 118, 4, 0, 8), {0, 0, 0, 0, 3, 2, 1, 0}},
        WriterHeaderCase{"EightBits", TPixelFormat::pf8bit, Header(1078 + 8, 1078, 8, 0, 8), {0, 0, 0, 0, 3, 2, 1, 0}},
        WriterHeaderCase{"FifteenBits", TPixelFormat::pf15bit, Header(54 + 16, 54, 16, 0, 16), {}},
        WriterHeaderCase{"SixteenBitsWithMasks", TPixelFormat::pf16bit, Header(66 + 16, 66, 16, 3, 16),
                         {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}},
        WriterHeaderCase{"TwentyFourBits", TPixelFormat::pf24bit, Header(54 + 24, 54, 24, 0, 24), {}},
        WriterHeaderCase{"ThirtyTwoBits", TPixelFormat::pf32bit, Header(54 + 24, 54, 32, 0, 24), {}}),
    [](const ::testing::TestParamInfo<WriterHeaderCase>& info) { return std::string(info.param.name); });

// Loading an empty picture over a 3 x 3 bitmap must shrink it to 0 x 0, not keep the old size.
TEST(BmpRoundTrip, EmptyAndRowlessBitmapsLoad)
{
    TBitmap empty;
    auto s = Saved(empty);
    TBitmap back(3, 3);
    back.LoadFromStream(s);
    EXPECT_EQ(back.Width(), 0);
    EXPECT_EQ(back.Height(), 0);

    // The GIF codec's stream for a sub-image of height 0: headers and a 256-entry palette only.
    BmpSpec spec;
    spec.Width = 7;
    spec.Height = 0;
    // 1024 palette bytes put the pixel offset at 1078 with no pixel bytes at all.
    spec.Palette.assign(1024, 0);
    TBitmap rowless = Loaded(MakeBmp(spec));
    EXPECT_EQ(rowless.Width(), 7);
    EXPECT_EQ(rowless.Height(), 0);
    // A height of 0 leaves the bitmap without an allocated handle, while the width of 7 is still
    // kept.
    EXPECT_FALSE(rowless.HandleAllocated());
}

// ---- ImageMagick's files ---------------------------------------------------------------

struct MagickCase {
    const char* Name;
    const char* Args;  // source and options, before the output file
    const char* Format;
    TPixelFormat Expected;
    bool Alpha = false;
    // The largest difference allowed in each of the red, green, blue and (when Alpha is set) alpha
    // channels.
    int Tolerance = 1;  // per channel
};

class BmpFromImageMagick : public testing::TestWithParam<MagickCase> {};

TEST_P(BmpFromImageMagick, ReadsAsImageMagickDoes)
{
    // A missing tool is reported as a failure rather than a skip.
    if (ConvertTool().empty())
        FAIL() << "ImageMagick's convert is not installed (Debian package imagemagick; scripts/test installs it)";
    const MagickCase& c = GetParam();
    std::string dir = TestFolder(std::string("magick-") + c.Name);
    std::string bmp = dir + "/x.bmp", raw = dir + "/x.rgba";
    // The fixed seed makes plasma and other random sources give the same picture on every run.
    ASSERT_TRUE(RunConvert(std::string("-seed 7 ") + c.Args + " " + c.Format + ":" + bmp));
    // ImageMagick decodes its own file to raw 8-bit RGBA, row by row from the top; that is the
    // reference.
    ASSERT_TRUE(RunConvert(bmp + " -depth 8 RGBA:" + raw));
    auto bytes = ReadFileBytes(bmp);
    auto ref = ReadFileBytes(raw);

    TBitmap b = Loaded(bytes);
    EXPECT_EQ(b.PixelFormat(), c.Expected);
    // The reference must hold exactly 4 bytes per loaded pixel before it is indexed.
    ASSERT_EQ(ref.size(), size_t(b.Width()) * b.Height() * 4);
    int bad = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            // For a width of 5, pixel (2, 1) starts at (1 x 5 + 2) x 4 = 28.
            const uint8_t* r = &ref[(size_t(y) * b.Width() + x) * 4];
            TColor p = b.GetPixel(x, y);
            int t = c.Tolerance;
            bool same = std::abs(gfx::GetRValue(p) - r[0]) <= t && std::abs(gfx::GetGValue(p) - r[1]) <= t &&
                        std::abs(gfx::GetBValue(p) - r[2]) <= t;
            // Alpha is read from the fourth byte of each 4-byte pixel in the scan line, so it is
            // checked only for the 32-bit cases.
            if (c.Alpha)
                same = same && std::abs(b.ScanLine(y)[x * 4 + 3] - r[3]) <= t;
            // Only the first five mismatches are reported, while bad keeps counting all of them
            // for the final check.
            if (!same && bad++ < 5)
                ADD_FAILURE() << x << "," << y << std::hex << ": ours " << p << ", ImageMagick " << int(r[0]) << " "
                              << int(r[1]) << " " << int(r[2]) << " " << int(r[3]);
        }
    EXPECT_EQ(bad, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, BmpFromImageMagick,
    testing::Values(
        MagickCase{"pal8", "-size 21x11 plasma:fractal -colors 200 -type palette -compress None", "BMP3",
                   TPixelFormat::pf8bit},
        MagickCase{"pal4", "-size 9x4 gradient:red-blue -colors 16 -type palette -compress None", "BMP3",
                   TPixelFormat::pf4bit},
        MagickCase{"grey4", "-size 7x5 gradient: -type palette", "BMP3", TPixelFormat::pf4bit},
        MagickCase{"mono", "-size 13x3 pattern:checkerboard -monochrome", "BMP3", TPixelFormat::pf1bit},
        MagickCase{"rgb24", "-size 5x6 gradient:red-blue -type truecolor", "BMP3", TPixelFormat::pf24bit},
        MagickCase{"v5rgb24", "-size 6x5 gradient:yellow-navy -type truecolor", "BMP", TPixelFormat::pf24bit},
        MagickCase{"v5alpha32", "-size 6x4 gradient:red-blue -alpha set -channel A -evaluate set 50%", "BMP",
                   TPixelFormat::pf32bit, true},
        MagickCase{"bmp4define", "-size 6x5 gradient:yellow-navy -type truecolor -define bmp:format=bmp4", "BMP",
                   TPixelFormat::pf24bit},
        MagickCase{"core24", "-size 6x4 gradient:red-blue -type truecolor", "BMP2", TPixelFormat::pf24bit},
        MagickCase{"core8", "-size 10x3 plasma:fractal -colors 100 -type palette", "BMP2", TPixelFormat::pf8bit},
        MagickCase{"rle8", "-size 37x9 plasma:fractal -colors 60 -type palette -compress RLE", "BMP3",
                   TPixelFormat::pf8bit},
        MagickCase{"rle8flat", "-size 300x4 xc:navy -fill red -draw 'point 3,1' -type palette -compress RLE", "BMP3",
                   TPixelFormat::pf8bit},
        MagickCase{"rgb565", "-size 5x3 gradient:red-blue -define bmp:subtype=RGB565", "BMP", TPixelFormat::pf24bit},
        MagickCase{"rgb555", "-size 5x3 gradient:lime-blue -define bmp:subtype=RGB555", "BMP", TPixelFormat::pf24bit},
        // ImageMagick widens 4-bit fields by shifting (15 -> 240); we scale them to the full range (15 -> 255).
        MagickCase{"argb4444",
                   "-size 5x3 gradient:red-blue -alpha set -channel A -evaluate set 50% -define bmp:subtype=ARGB4444",
                   "BMP", TPixelFormat::pf32bit, true, 16}),
    [](const testing::TestParamInfo<MagickCase>& info) { return std::string(info.param.Name); });

// ---- hand-made variants ---------------------------------------------------------------------

TEST(BmpRead, Rle4RunsAbsoluteDeltaAndLineEnds)
{
    // Compression 2 at 4 bits is RLE4. Palette entry i has blue i and green 16 x i, so each index
    // can be read back from the colour.
    BmpSpec s;
    s.Width = 8;
    s.Height = 3;
    s.BitCount = 4;
    s.Compression = 2;
    for (int i = 0; i < 16; ++i)
        s.Palette.insert(s.Palette.end(), {uint8_t(i), uint8_t(i * 16), 0, 0});
    s.Pixels = {
        4, 0x12,             // bottom row: 1 2 1 2
        0, 3, 0x34, 0x50,    // absolute 3, 4, 5 (padded to a word)
        0, 0,                // end of line
        0, 2, 2, 1,          // delta: right 2, up 1 -> row 2 column 2
        3, 0xCD,             // C D C
        0, 1,                // end of bitmap
    };
    TBitmap b = Loaded(MakeBmp(s));
    ASSERT_EQ(b.PixelFormat(), TPixelFormat::pf4bit);
    // The left pixel of each byte is its high nibble. x = 3 reads byte 1 and takes the low nibble.
    auto index = [&](int x, int y) { return (b.ScanLine(y)[x / 2] >> (x % 2 ? 0 : 4)) & 15; };
    int bottom[] = {1, 2, 1, 2, 3, 4, 5, 0};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(index(x, 2), bottom[x]) << x;
    // The delta moves from the start of the middle row to the top row, column 2. There "C D C"
    // fills columns 2 to 4 and leaves the rest at index 0.
    int top[] = {0, 0, 0xC, 0xD, 0xC, 0, 0, 0};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(index(x, 0), top[x]) << x;
        EXPECT_EQ(index(x, 1), 0) << x;  // the middle row's start was skipped by the delta
    }
    // Column 4 of the bottom row is index 3, that is blue 3 and green 48.
    EXPECT_EQ(b.GetPixel(4, 2), gfx::RGB(0, 3 * 16, 3));
}

TEST(BmpRead, Rle8RunsClippedAtTheRowEnd)
{
    BmpSpec s;
    s.Width = 3;
    s.Height = 2;
    // Compression 1 is RLE8. With three palette entries, the palette is 12 bytes.
    s.Compression = 1;
    s.Palette = Quads({gfx::clBlack, gfx::RGB(255, 0, 0), gfx::RGB(0, 255, 0)});
    s.ColorsUsed = 3;
    // The 5-pixel run of index 1 must stop at the 3-pixel row end. The absolute run 2 1 2 carries
    // one pad byte to keep it word-aligned, then 0 1 ends the bitmap.
    s.Pixels = {5, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 1};  // run longer than the row; absolute 2 1 2
    TBitmap b = Loaded(MakeBmp(s));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(b.GetPixel(x, 1), gfx::RGB(255, 0, 0));
    EXPECT_EQ(b.GetPixel(0, 0), gfx::RGB(0, 255, 0));
    EXPECT_EQ(b.GetPixel(1, 0), gfx::RGB(255, 0, 0));
    // Although only three colours are used, the loaded 8-bit bitmap has a palette of 256 entries.
    EXPECT_EQ(b.Palette().size(), 256u);
}

TEST(BmpRead, HeaderVariants)
{
    const TColor red = gfx::RGB(255, 0, 0), blue = gfx::RGB(0, 0, 255);
    struct Case {
        const char* Name;
        std::function<BmpSpec()> Make;
        TPixelFormat Expected;
        TColor TopLeft, BottomRight;
    };
    // Height -2 means the first stored row is the top. Each 6-byte row is padded to 8: bytes 0 0
    // 255 are red at the top left, and 255 0 0 in the second row is blue at the bottom right.
    auto topDown24 = [&] {
        BmpSpec s;
        s.Width = 2;
        s.Height = -2;
        s.BitCount = 24;
        s.Pixels = {0, 0, 255, 9, 9, 9, 0, 0, 9, 9, 9, 255, 0, 0, 0, 0};  // first row is the top
        return s;
    };
    // 0x00 0xF8 reads as 0xF800, all red bits. 0x1F 0x00 reads as 0x001F, all blue bits. Two
    // 2-byte pixels need no padding.
    auto bitfields565 = [&] {
        BmpSpec s;
        s.Width = 2;
        s.Height = 1;
        s.BitCount = 16;
        s.Compression = 3;
        s.Masks = Masks({0xF800, 0x07E0, 0x001F});
        s.Pixels = {0x00, 0xF8, 0x1F, 0x00};
        return s;
    };
    // Compression 6 carries four masks. The first pixel reads as 0x800000FF, which is red 255 and
    // alpha 128. The second reads as 0xFFFF0000, which is blue 255 under the swapped masks.
    auto alphaBitfields = [&] {
        BmpSpec s;
        s.Width = 2;
        s.Height = 1;
        s.BitCount = 32;
        s.Compression = 6;
        s.Masks = Masks({0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000});  // R and B swapped
        s.Pixels = {255, 0, 0, 128, 0, 0, 255, 255};
        return s;
    };
    // 16 bits without masks: 0x7C00 sets the red field and 0x001F the blue field.
    auto rgb555 = [&] {
        BmpSpec s;
        s.Width = 2;
        s.Height = 1;
        s.BitCount = 16;
        s.Pixels = {0x00, 0x7C, 0x1F, 0x00};
        return s;
    };
    // Two used colours make an 8-byte palette and a pixel offset of 14 + 40 + 8 = 62. The 2-byte
    // row is padded to 4.
    auto fewColours = [&] {
        BmpSpec s;
        s.Width = 2;
        s.Height = 1;
        s.ColorsUsed = 2;
        s.Palette = Quads({red, blue});
        s.Pixels = {0, 1, 0, 0};
        return s;
    };
    // Core palettes use 3-byte entries stored blue, green, red, so entry n starts at 3n. That puts
    // the pixel offset at 14 + 12 + 768 = 794.
    auto core8 = [&] {
        BmpSpec s;
        s.HeaderSize = 12;
        s.Width = 2;
        s.Height = 1;
        s.Palette.assign(256 * 3, 0);
        s.Palette[3 * 4 + 2] = 255;  // entry 4 red
        s.Palette[3 * 5 + 0] = 255;  // entry 5 blue
        s.Pixels = {4, 5, 0, 0};
        return s;
    };
    auto os2v2 = [&] {
        BmpSpec s = fewColours();
        // The 64-byte header keeps four-byte palette entries. Bytes past the first 40 stay zero.
        s.HeaderSize = 64;
        return s;
    };
    auto v4 = [&] {
        BmpSpec s = bitfields565();
        // With a 108-byte header the 565 masks land inside it, at bytes 54 to 65, and no bytes
        // follow the header before the pixels.
        s.HeaderSize = 108;
        return s;
    };
    auto v3 = [&] {
        BmpSpec s = alphaBitfields();
        // Four masks fill bytes 54 to 69, the whole tail of a 56-byte header. Compression 3 still
        // yields a 32-bit picture that keeps the alpha mask.
        s.HeaderSize = 56;
        s.Compression = 3;
        return s;
    };
    Case cases[] = {
        {"top-down 24", topDown24, TPixelFormat::pf24bit, red, blue},
        {"bitfields 565", bitfields565, TPixelFormat::pf24bit, red, blue},
        {"alpha bitfields", alphaBitfields, TPixelFormat::pf32bit, red, blue},
        {"16-bit 555", rgb555, TPixelFormat::pf24bit, red, blue},
        {"two used colours", fewColours, TPixelFormat::pf8bit, red, blue},
        {"core header", core8, TPixelFormat::pf8bit, red, blue},
        {"OS/2 2.x header", os2v2, TPixelFormat::pf8bit, red, blue},
        {"V4 header", v4, TPixelFormat::pf24bit, red, blue},
        {"V3 header with alpha mask", v3, TPixelFormat::pf32bit, red, blue},
    };
    // Every case is checked for its format and two opposite corners, which also catches rows read
    // in the wrong order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap b = Loaded(MakeBmp(c.Make()));
        EXPECT_EQ(b.PixelFormat(), c.Expected);
        EXPECT_EQ(b.GetPixel(0, 0), c.TopLeft);
        EXPECT_EQ(b.GetPixel(b.Width() - 1, b.Height() - 1), c.BottomRight);
    }
    TBitmap alpha = Loaded(MakeBmp(alphaBitfields()));
    // Byte 3 of the first pixel is alpha, set to 128 by the alpha mask.
    EXPECT_EQ(alpha.ScanLine(0)[3], 128);
}

TEST(BmpRead, GifCodecStreamLoadsAsIndexedRows)
{
    // 8 bits, 1078-byte header with a 256-entry palette, bottom-up rows padded to 4.
    BmpSpec s;
    s.Width = 5;
    s.Height = 2;
    s.Palette.assign(1024, 0);
    s.Palette[4 * 200 + 1] = 255;  // entry 200 green
    s.Pixels = {200, 1, 2, 3, 4, 0, 0, 0, 9, 8, 7, 6, 200, 0, 0, 0};
    auto bytes = MakeBmp(s);
    ASSERT_EQ(Get32(bytes, 10), 1078u);
    TBitmap b = Loaded(bytes);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(std::vector<uint8_t>(b.ScanLine(0), b.ScanLine(0) + 5), (std::vector<uint8_t>{9, 8, 7, 6, 200}));
    EXPECT_EQ(std::vector<uint8_t>(b.ScanLine(1), b.ScanLine(1) + 5), (std::vector<uint8_t>{200, 1, 2, 3, 4}));
    // Index 200 has only its green byte set, because entries are stored blue, green, red.
    EXPECT_EQ(b.GetPixel(4, 0), gfx::RGB(0, 255, 0));
}

// ---- damaged files ----------------------------------------------------------------------

TEST(BmpRead, DamagedFilesRaiseBitmapImageIsNotValid)
{
    // A 4 x 4 8-bit picture has 4-byte rows that need no padding, a pixel offset of 62, and a
    // 78-byte file.
    BmpSpec good;
    good.Width = 4;
    good.Height = 4;
    good.Palette = Quads({gfx::clBlack, gfx::clWhite});
    good.ColorsUsed = 2;
    good.Pixels.assign(16, 1);
    const auto base = MakeBmp(good);
    // The unchanged file must load, so each case below fails only because of its own damage.
    ASSERT_NO_THROW(Loaded(base));

    BmpSpec rle = good;
    rle.Compression = 1;
    // Each row is a run of 4 pixels of index 1 followed by end of line (0 0). The last row ends
    // with end of bitmap (0 1) instead.
    rle.Pixels = {4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 1};
    const auto rleBase = MakeBmp(rle);
    ASSERT_NO_THROW(Loaded(rleBase));

    // Worked cuts: 10 bytes stop inside the 14-byte file header, 30 inside the 40-byte info
    // header, and 58 four bytes into the 8-byte palette. 5000 rows of 4 bytes need 20000 pixel
    // bytes where only 16 exist. A height of 0x80000000 is the lowest 32-bit value, whose negation
    // does not fit. Writing 0 40 over the end-of-bitmap bytes starts an absolute run with no data
    // after it.
    struct Case {
        const char* Name;
        std::function<std::vector<uint8_t>()> Make;
    } cases[] = {
        {"empty", [] { return std::vector<uint8_t>(); }},
        {"signature", [&] { auto f = base; f[1] = 'X'; return f; }},
        {"cut in the file header", [&] { return std::vector<uint8_t>(base.begin(), base.begin() + 10); }},
        {"cut in the info header", [&] { return std::vector<uint8_t>(base.begin(), base.begin() + 30); }},
        {"cut in the palette", [&] { return std::vector<uint8_t>(base.begin(), base.begin() + 58); }},
        {"cut in the rows", [&] { return std::vector<uint8_t>(base.begin(), base.end() - 5); }},
        {"pixel offset past the end", [&] { auto f = base; Put32(f, 10, 100000); return f; }},
        {"pixel offset inside the header", [&] { auto f = base; Put32(f, 10, 20); return f; }},
        {"header size", [&] { auto f = base; Put32(f, 14, 99); return f; }},
        {"bit count", [&] { auto f = base; Put16(f, 28, 7); return f; }},
        {"compression", [&] { auto f = base; Put32(f, 30, 9); return f; }},
        {"JPEG inside", [&] { auto f = base; Put32(f, 30, 4); return f; }},
        {"RLE8 on 24 bits", [&] { auto f = base; Put16(f, 28, 24); Put32(f, 30, 1); return f; }},
        {"bit fields on 8 bits", [&] { auto f = base; Put32(f, 30, 3); return f; }},
        {"negative width", [&] { auto f = base; Put32(f, 18, uint32_t(-4)); return f; }},
        {"huge dimensions", [&] { auto f = base; Put32(f, 18, 60000); Put32(f, 22, 60000); return f; }},
        {"rows beyond the data", [&] { auto f = base; Put32(f, 22, 5000); return f; }},
        {"lowest height", [&] { auto f = base; Put32(f, 22, 0x80000000u); return f; }},
        {"huge RLE dimensions", [&] { auto f = rleBase; Put32(f, 18, 60000); Put32(f, 22, 60000); return f; }},
        {"RLE cut short", [&] { return std::vector<uint8_t>(rleBase.begin(), rleBase.end() - 6); }},
        {"RLE absolute run past the data", [&] { auto f = rleBase; f[f.size() - 2] = 0; f[f.size() - 1] = 40; return f; }},
        {"top-down RLE", [&] { auto f = rleBase; Put32(f, 22, uint32_t(-4)); return f; }},
        {"bit fields without masks", [&] {
             // Bit fields with all three masks zero.
             BmpSpec s;
             s.Width = 1; s.Height = 1; s.BitCount = 32; s.Compression = 3;
             s.Masks = Masks({0, 0, 0}); s.Pixels.assign(4, 0);
             return MakeBmp(s);
         }},
        {"scattered mask", [&] {
             // 0xF00F has its set bits in two separate groups, not one contiguous run.
             BmpSpec s;
             s.Width = 1; s.Height = 1; s.BitCount = 16; s.Compression = 3;
             s.Masks = Masks({0xF00F, 0x07E0, 0x001F}); s.Pixels.assign(4, 0);
             return MakeBmp(s);
         }},
    };
    // Each file is made fresh from the sound bytes, so cases never see one another's changes.
    for (const Case& c : cases)
        ExpectInvalid(c.Make(), c.Name);
}

TEST(BmpRead, FailedLoadKeepsTheBitmap)
{
    TBitmap b = Patterned(3, 2, TPixelFormat::pf24bit);
    TBitmap before = b;
    // The stream starts with the BM signature but ends after three more bytes.
    auto bad = StreamOf({'B', 'M', 1, 2, 3});
    EXPECT_THROW(b.LoadFromStream(bad), rtl::EInvalidGraphic);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
    // After the failed load, the bitmap must still hold its earlier format and pixels.
    ExpectSamePixels(b, before);
}

TEST(BmpRead, StartsAtTheStreamPosition)
{
    TBitmap original = Patterned(3, 3, TPixelFormat::pf24bit);
    auto saved = Saved(original);
    rtl::TMemoryStream s;
    // Four junk bytes come before the file. The load must start at position 4, and the header's
    // pixel offset must be measured from there, for the pixels to match.
    s.WriteBuffer("junk", 4);
    s.CopyFrom(saved, 0);
    s.SetPosition(4);
    TBitmap b;
    b.LoadFromStream(s);
    ExpectSamePixels(b, original);
}

// The headers alone give the size the reader loads, and are refused where the reader refuses
// them; the rows are not read.
TEST(BmpRead, StreamSizeIsTheLoadedSizeOrTheReadersRefusal)
{
    BmpSpec core;
    core.HeaderSize = 12;
    core.Width = 3;
    core.Height = 2;
    core.BitCount = 24;
    // 3 pixels at 24 bits take 9 bytes, padded to 12, giving 24 bytes for 2 rows. The top-down
    // case uses 8-byte rows (40 bytes for 5 rows), and the 108-byte case one 15-byte row padded to
    // 16.
    core.Pixels.assign(24, 7);
    BmpSpec topDown;
    topDown.Width = 2;
    topDown.Height = -5;
    topDown.BitCount = 32;
    topDown.Pixels.assign(40, 7);
    BmpSpec v4;
    v4.HeaderSize = 108;
    v4.Width = 5;
    v4.Height = 1;
    v4.BitCount = 24;
    v4.Pixels.assign(16, 7);
    for (const BmpSpec& spec : {core, topDown, v4}) {
        const std::vector<uint8_t> bytes = MakeBmp(spec);
        const TBitmap loaded = Loaded(bytes);
        auto stream = StreamOf(bytes);
        // The size is compared with what a full load gives, so the top-down height of -5 must come
        // back as 5.
        EXPECT_EQ(gfx::BitmapStreamSize(stream), std::make_pair(loaded.Width(), loaded.Height())) << spec.HeaderSize;
    }

    const std::vector<uint8_t> base = MakeBmp(topDown);
    auto cut = StreamOf(std::vector<uint8_t>(base.begin(), base.end() - 20));
    // Cutting 20 of the 40 row bytes still gives 2 x 5, because only the headers are read.
    EXPECT_EQ(gfx::BitmapStreamSize(cut), std::make_pair(2, 5));

    struct Case {
        const char* Name;
        std::function<void(std::vector<uint8_t>&)> Spoil;
    } refused[] = {
        {"signature", [](auto& f) { f[0] = 'X'; }},
        {"header size", [](auto& f) { Put32(f, 14, 99); }},
        {"bit count", [](auto& f) { Put16(f, 28, 7); }},
        {"negative width", [](auto& f) { Put32(f, 18, uint32_t(-2)); }},
        {"huge dimensions", [](auto& f) { Put32(f, 18, 0x7FFFFFFF); Put32(f, 22, 0x7FFFFFFF); }},
        {"lowest height", [](auto& f) { Put32(f, 22, 0x80000000u); }},
        {"pixel offset past the end", [](auto& f) { Put32(f, 10, 100000); }},
        {"cut in the info header", [](auto& f) { f.resize(30); }},
    };
    // Each spoiled file must be refused both by the header-only size query and by a full load.
    for (const Case& c : refused) {
        // Copied fresh for each case, so each case carries only its own change.
        std::vector<uint8_t> bytes = base;
        c.Spoil(bytes);
        auto stream = StreamOf(bytes);
        EXPECT_THROW(gfx::BitmapStreamSize(stream), rtl::EInvalidGraphic) << c.Name;
        ExpectInvalid(bytes, c.Name);
    }
}

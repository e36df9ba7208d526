/*
 * Estimates the memory each resize or save will need and builds the resized bitmaps and the
 * per-type file writers. The byte counters (DeviceBytes, StretchBytes, BitmapFormBytes,
 * OutputBytes, SaveBytes) mirror the buffers that StretchedCopy, PictureAsBitmap and the writers
 * allocate. NewSizeProblem and ConversionProblem compare those totals with free memory before any
 * buffer exists. OutputWriter then picks a writer, and WriteUnlessPresent saves through it without
 * replacing an existing file.
 */
#include "app/Converter.h"

#include <algorithm>
#include <memory>

#include "framework/graphics/Metafile.h"
#include "framework/rtl/Memory.h"
#include "tiff/Bmp2Tiff.h"

namespace app {

namespace {

// Bytes per pixel of the 32-bit device format; every DeviceBytes count uses it.
constexpr uint64_t DevicePixelBytes = 4;

const char* const MsgSizeTooSmall = "The width and height must each be at least 1 pixel.";
const char* const MsgSizeTooLarge =
    "A new image of %d x %d pixels needs more memory than this computer has free. Please enter a smaller "
    "width and height.";
const char* const MsgConversionTooLarge =
    "The image of %d x %d pixels needs more memory than this computer has free to be converted. Please make it "
    "smaller with the scroll bar, or enter a smaller width and height.";

constexpr TSaveDialogSetup JpegSetup{"JPG", "*.JPG", "Jpeg (*.JPG)|*.JPG"};
constexpr TSaveDialogSetup BitmapSetup{"BMP", "*.BMP", "Bitmap (*.BMP)|*.BMP"};
constexpr TSaveDialogSetup TiffSetup{"TIF", "*.TIF", "Tif (*.TIF)|*.TIF"};
constexpr TSaveDialogSetup MetafileSetup{"EMF", "*.EMF", "Metafile (*.EMF)|*.EMF"};

}  // namespace

const char* const LineAlreadyExists = "  File already exists -> ";
const char* const LineCreated = "  Successfully Created -> ";

bool WriteUnlessPresent(const String& fileName, const std::function<void(rtl::TStream&)>& write,
                        const std::function<void(const String&)>& note)
{
    // A file that appears while this one is written is kept too.
    const bool written = !rtl::FileExists(fileName) && rtl::SaveNewFileSafely(fileName, write);
    // The results line is reported whether or not the write happened; because of the
    // short-circuit, an existing file is never opened.
    note((written ? LineCreated : LineAlreadyExists) + fileName);
    return written;
}

int32_t PercentOf(int percent, int32_t base)
{
    // For example, 150 percent of 7 gives 10.5, which the header says rounds to 10 (even
    // neighbour), while 150 percent of 9 gives 13.5, which rounds to 14.
    const long double size = (static_cast<long double>(percent) / 100.0L) * static_cast<long double>(base);
    return rtl::CheckedCast<int32_t>(rtl::Round(size));
}

uint64_t DeviceBytes(int64_t width, int64_t height) { return rtl::PixelBytes(width, height, DevicePixelBytes); }

namespace {

// What a writer of type makes beside a bitmap of format: a device-format copy where it cannot take
// the format, and the encoded file where it is held whole.
uint64_t WriteBytes(TOutputType type, gfx::TPixelFormat format, int64_t width, int64_t height)
{
    using enum gfx::TPixelFormat;
    // True when the bitmap's format is one the writer accepts directly, so no device-format copy
    // is counted.
    const auto takes = [format](std::initializer_list<gfx::TPixelFormat> formats) {
        return std::ranges::find(formats, format) != formats.end();
    };
    const uint64_t copy = DeviceBytes(width, height);
    switch (type) {
    case TOutputType::Jpeg:
        // A JPEG needs a device copy unless the source is 24 or 32 bit or device format, plus room
        // for the encoded bytes.
        return rtl::SaturatingSum(takes({pfDevice, pf32bit, pf24bit}) ? 0 : copy, OutputBytes(type, width, height));
    case TOutputType::Tiff:
        // These are exactly the formats WritableBitmap leaves unchanged, so this count matches the
        // copy TiffWriter makes.
        return takes({pf4bit, pf8bit, pf24bit, pf32bit, pfDevice}) ? 0 : copy;
    case TOutputType::Metafile:
        return rtl::SaturatingSum(takes({pfDevice, pf32bit, pf24bit}) ? 0 : copy, OutputBytes(type, width, height));
    case TOutputType::Bitmap:  // written row by row from the bitmap as it is
    case TOutputType::Cancel:
        break;
    }
    return 0;
}

String TooLargeMessage(const char* pattern, int64_t width, int64_t height)
{
    // Both sides are widened to long long so the %d fields receive values of one fixed type.
    return rtl::Format(pattern, {static_cast<long long>(width), static_cast<long long>(height)});
}

}  // namespace

uint64_t StretchBytes(const gfx::TGraphic* source, int64_t width, int64_t height)
{
    const uint64_t made = DeviceBytes(width, height);
    gfx::TBitmap pixels;
    // When there are no pixels to read, only the new bitmap is counted, which matches the
    // StretchDraw fallback in StretchedCopy.
    if (!source || source->Empty() || width <= 0 || height <= 0 || !source->ToBitmap(pixels)) return made;
    // Same size and device format: StretchedCopy returns the shared bitmap, so nothing new is
    // allocated.
    if (pixels.Width() == width && pixels.Height() == height && pixels.PixelFormat() == gfx::TPixelFormat::pfDevice)
        return 0;
    // Only contiguous 32-bit pixels are treated as readable without a converted copy of the
    // source.
    const bool readInPlace = pixels.BitCount() == 32 && pixels.Data()->Contiguous();
    return rtl::SaturatingSum(made, readInPlace ? 0 : DeviceBytes(pixels.Width(), pixels.Height()));
}

uint64_t BitmapFormBytes(const gfx::TGraphic* picture)
{
    gfx::TBitmap pixels;
    // A successful ToBitmap means the pixels are shared, so 0 is returned; only a picture that
    // must be drawn costs a full bitmap.
    if (!picture || picture->Empty() || picture->ToBitmap(pixels)) return 0;
    return DeviceBytes(picture->Width(), picture->Height());
}

uint64_t OutputBytes(TOutputType type, int64_t width, int64_t height)
{
    // Rows of 3 bytes a pixel, each padded to 4.
    const uint64_t rowBytes = rtl::PixelBytes(width, 1, 3);
    // Rows are padded to whole 4-byte words. For example, width 5 gives 15 bytes, rounded up to 4
    // words (16 bytes); at height 10 that is 160 bytes.
    const uint64_t rows24 = rtl::PixelBytes(int64_t(rowBytes / 4 + (rowBytes % 4 != 0)), height, 4);
    switch (type) {
    case TOutputType::Jpeg:
    case TOutputType::Metafile:
        return rows24;
    case TOutputType::Bitmap:
    case TOutputType::Tiff:
    case TOutputType::Cancel:
        break;
    }
    return 0;
}

uint64_t SaveBytes(const gfx::TGraphic* picture, TOutputType type)
{
    if (!picture || picture->Empty()) return 0;
    gfx::TBitmap pixels;
    // A picture without pixels of its own is counted as device format, so WriteBytes adds no
    // conversion copy for it.
    const gfx::TPixelFormat format = picture->ToBitmap(pixels) ? pixels.PixelFormat() : gfx::TPixelFormat::pfDevice;
    return rtl::SaturatingSum(BitmapFormBytes(picture), WriteBytes(type, format, picture->Width(), picture->Height()));
}

String NewSizeProblem(const gfx::TGraphic* source, int64_t width, int64_t height, uint64_t moreBytes)
{
    if (width <= 0 || height <= 0) return MsgSizeTooSmall;
    // Everything the resize makes must fit what is free now, beside the pictures already held.
    const uint64_t bytes = rtl::SaturatingSum(StretchBytes(source, width, height), moreBytes);
    // The width limit keeps a device row's byte count (width × 4) within int32_t; the memory test
    // uses the saturated total, so an overflowing count also fails.
    if (width > int64_t(INT32_MAX / DevicePixelBytes) || height > INT32_MAX || bytes > rtl::AvailableMemory())
        return TooLargeMessage(MsgSizeTooLarge, width, height);
    return "";
}

String ConversionProblem(const gfx::TGraphic* picture, uint64_t bytes)
{
    // A null picture never reports a problem, whatever the byte count.
    if (!picture || bytes <= rtl::AvailableMemory()) return "";
    return TooLargeMessage(MsgConversionTooLarge, picture->Width(), picture->Height());
}

gfx::TBitmap StretchedCopy(const gfx::TGraphic* picture, int width, int height)
{
    gfx::TBitmap result;
    gfx::TBitmap pixels;
    if (picture && !picture->Empty() && width > 0 && height > 0 && picture->ToBitmap(pixels)) {
        // At the picture's own size in the device format the pixels are shared until one is drawn on.
        if (pixels.Width() == width && pixels.Height() == height && pixels.PixelFormat() == gfx::TPixelFormat::pfDevice)
            return pixels;
        // The stretch writes every pixel of the new bitmap.
        result.SetData(gfx::TBitmapData::CreateUnset(width, height, gfx::TPixelFormat::pfDevice));
        // Stretches the whole source rectangle onto the whole new bitmap; this relies on the
        // bitmap made by CreateUnset having no unset pixels left afterwards.
        gfx::StretchBitmap(pixels, gfx::Rect(0, 0, pixels.Width(), pixels.Height()), result, gfx::Rect(0, 0, width, height));
        return result;
    }
    // This is the fallback when the sizes are invalid or the picture has no pixels; negative sizes
    // are clamped to 0. Create is used here rather than CreateUnset because StretchDraw may leave
    // parts of the bitmap undrawn.
    result.SetData(gfx::TBitmapData::Create(std::max(width, 0), std::max(height, 0), gfx::TPixelFormat::pfDevice));
    if (picture && !picture->Empty() && width > 0 && height > 0)
        result.Canvas().StretchDraw(gfx::Rect(0, 0, width, height), *picture);
    return result;
}

gfx::TBitmap PictureAsBitmap(const gfx::TGraphic* picture)
{
    gfx::TBitmap bitmap;
    if (!picture || picture->Empty()) return bitmap;
    if (picture->ToBitmap(bitmap)) return bitmap;
    // The bitmap is made at the picture's own size and the picture is drawn over all of it.
    bitmap = gfx::TBitmap(picture->Width(), picture->Height());
    picture->Draw(bitmap.Canvas(), gfx::Rect(0, 0, picture->Width(), picture->Height()));
    return bitmap;
}

gfx::TBitmap WritableBitmap(const gfx::TBitmap& bitmap)
{
    switch (bitmap.PixelFormat()) {
    case gfx::TPixelFormat::pf4bit:
    case gfx::TPixelFormat::pf8bit:
    case gfx::TPixelFormat::pf24bit:
    case gfx::TPixelFormat::pf32bit:
    case gfx::TPixelFormat::pfDevice:
        return bitmap;
    default: {
        gfx::TBitmap converted = bitmap;
        // Any other format is converted on a copy, so the caller's bitmap keeps its format.
        converted.SetPixelFormat(gfx::TPixelFormat::pfDevice);
        return converted;
    }
    }
}

gfx::TJPEGImage JpegOf(const gfx::TBitmap& picture, int quality)
{
    gfx::TJPEGImage jpeg;
    jpeg.Assign(picture);
    jpeg.SetCompressionQuality(quality);
    jpeg.Compress();
    return jpeg;
}

TOutputWriter JpegWriter(const gfx::TBitmap& picture, int quality)
{
    // Compression happens here, once; the shared_ptr lets copies of the std::function use the one
    // encoded image.
    auto jpeg = std::make_shared<gfx::TJPEGImage>(JpegOf(picture, quality));
    return [jpeg](rtl::TStream& out) { jpeg->SaveToStream(out); };
}

TOutputWriter BitmapWriter(const gfx::TBitmap& picture)
{
    // Written row by row from the bitmap as it is, in its own format.
    return [bitmap = picture](rtl::TStream& out) mutable { bitmap.SaveToStream(out); };
}

TOutputWriter TiffWriter(const gfx::TBitmap& picture)
{
    // The format conversion also happens when the writer is made, not when the stream is written.
    return [bitmap = WritableBitmap(picture)](rtl::TStream& out) { tif::WriteTiffToStream(out, bitmap); };
}

TOutputWriter MetafileWriter(const gfx::TBitmap& picture)
{
    auto metafile = std::make_shared<gfx::TMetafile>();
    // The recording happens once, now; the returned writer only streams the result.
    metafile->RecordBitmap(picture);
    return [metafile](rtl::TStream& out) { metafile->SaveToStream(out); };
}

TOutputWriter OutputWriter(TOutputType type, const gfx::TBitmap& picture, int quality)
{
    switch (type) {
    case TOutputType::Jpeg: return JpegWriter(picture, quality);
    case TOutputType::Bitmap: return BitmapWriter(picture);
    case TOutputType::Tiff: return TiffWriter(picture);
    case TOutputType::Metafile: return MetafileWriter(picture);
    case TOutputType::Cancel: break;
    }
    // Cancel yields an empty writer, which callers must not invoke.
    return nullptr;
}

String OutputExtension(TOutputType type)
{
    const TSaveDialogSetup* setup = SaveDialogSetupFor(type);
    // For example, Tiff gives "." plus "TIF", that is ".TIF".
    return setup ? "." + String(setup->DefaultExt) : String();
}

const TSaveDialogSetup* SaveDialogSetupFor(TOutputType type)
{
    switch (type) {
    case TOutputType::Jpeg: return &JpegSetup;
    case TOutputType::Bitmap: return &BitmapSetup;
    case TOutputType::Tiff: return &TiffSetup;
    case TOutputType::Metafile: return &MetafileSetup;
    case TOutputType::Cancel: break;
    }
    // The table entries have static storage, so the returned pointers stay valid for the whole
    // run.
    return nullptr;
}

}  // namespace app

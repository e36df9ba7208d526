/*
 * Turns a held picture into a file in three steps that run in order. SegmentFileFor copies the
 * picture's pixels. EncodeSegmentFile turns them into the bytes of the format chosen from the
 * name. WriteSegmentFile or WriteNewSegmentFile then puts those bytes on disk. A failure in either
 * of the first two steps is stored in the SegmentFile instead of raised, and the write step raises
 * it.
 */
#include "app/SegmentFiles.h"

#include <memory>

#include "framework/graphics/Jpeg.h"
#include "framework/graphics/Png.h"

namespace app {

SaveFormat FormatForName(const String& fileName)
{
    const String upper = rtl::UpperCase(fileName);
    // The name is searched anywhere, not only at its end: "a.jpg.bmp" gives Jpeg, and a JPEG match
    // wins over PNG.
    if (upper.find(".JPG") != String::npos || upper.find(".JPEG") != String::npos) return SaveFormat::Jpeg;
    if (upper.find(".PNG") != String::npos) return SaveFormat::Png;
    return SaveFormat::Bitmap;
}

String NumberedName(const String& fileName, int n)
{
    const String folder = rtl::ExtractFilePath(fileName);
    const String name = rtl::ExtractFileName(fileName);
    const String ext = rtl::ExtractFileExt(name);
    // The number goes before the extension: "/x/sea.jpg" with 2 gives "/x/sea2.jpg"; a name
    // without an extension gets it at the end.
    return folder + name.substr(0, name.size() - ext.size()) + rtl::IntToStr(n) + ext;
}

void SaveGraphicAs(gfx::TGraphic& graphic, const gfx::TGraphicClass& targetClass, rtl::TStream& stream)
{
    // Only the exact class is saved directly; any other, a subclass included, goes through a
    // bitmap copy into a new instance of the target class.
    if (&graphic.ClassType() == &targetClass) {
        graphic.SaveToStream(stream);
        return;
    }
    std::unique_ptr<gfx::TGraphic> target(targetClass.Create());
    gfx::TBitmap bitmap;
    bitmap.Assign(graphic);
    target->Assign(bitmap);
    target->SaveToStream(stream);
}

void SaveGraphicAs(gfx::TGraphic& graphic, const gfx::TGraphicClass& targetClass, const String& fileName)
{
    rtl::SaveFileSafely(fileName, [&](rtl::TStream& stream) { SaveGraphicAs(graphic, targetClass, stream); });
}

gfx::TGraphic& HeldGraphic(gfx::TGraphic* graphic)
{
    if (!graphic) throw rtl::EInvalidGraphic("The image segment holds no picture");
    return *graphic;
}

SegmentFile SegmentFileFor(const String& name, SaveFormat format, gfx::TGraphic* graphic)
{
    SegmentFile file;
    file.Name = name;
    file.Format = format;
    try {
        // A missing picture or a failed copy is kept in Error, not raised.
        HeldGraphic(graphic).ToBitmap(file.Pixels);
    } catch (...) {
        file.Error = std::current_exception();
    }
    return file;
}

namespace {

std::vector<uint8_t> JpegBytes(const gfx::TBitmap& pixels, int quality)
{
    gfx::TJPEGImage jpeg;
    jpeg.Assign(pixels);
    jpeg.SetCompressionQuality(quality);
    jpeg.Compress();
    return jpeg.Data();
}

std::vector<uint8_t> GraphicBytes(gfx::TBitmap& pixels, const gfx::TGraphicClass& targetClass)
{
    rtl::TMemoryStream stream;
    SaveGraphicAs(pixels, targetClass, stream);
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

}  // namespace

void EncodeSegmentFile(SegmentFile& file, int quality)
{
    if (file.Encoded) return;
    // Set before the work, so a second call does nothing even when this one failed.
    file.Encoded = true;
    if (file.Error) return;
    try {
        switch (file.Format) {
        case SaveFormat::Jpeg: file.Bytes = JpegBytes(file.Pixels, quality); break;
        case SaveFormat::Png: file.Bytes = GraphicBytes(file.Pixels, gfx::TPngImage::StaticClass()); break;
        case SaveFormat::Bitmap: file.Bytes = GraphicBytes(file.Pixels, gfx::TBitmap::StaticClass()); break;
        }
    } catch (...) {
        file.Error = std::current_exception();
    }
}

namespace {

void WriteBytes(const SegmentFile& file, rtl::TStream& stream)
{
    stream.WriteBuffer(file.Bytes.data(), int64_t(file.Bytes.size()));
}

}  // namespace

void WriteSegmentFile(const SegmentFile& file)
{
    // The stored error is raised before the file is opened, so a failed segment writes nothing.
    if (file.Error) std::rethrow_exception(file.Error);
    rtl::SaveFileSafely(file.Name, [&](rtl::TStream& stream) { WriteBytes(file, stream); });
}

bool WriteNewSegmentFile(const SegmentFile& file)
{
    if (file.Error) std::rethrow_exception(file.Error);
    return rtl::SaveNewFileSafely(file.Name, [&](rtl::TStream& stream) { WriteBytes(file, stream); });
}

}  // namespace app

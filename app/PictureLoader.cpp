#include "app/PictureLoader.h"

#include <memory>

#include "framework/graphics/Jpeg.h"
#include "gif/GifUnit.h"
#include "tiff/ReadTiff.h"

namespace app {

namespace {

// How much of a JPEG file's start is read to learn its picture's size.
constexpr int64_t JpegHeaderProbeBytes = int64_t(256) << 10;

// The GIF codec's route: one document of this load's own, its first image as a bitmap.
void LoadThroughGifCodec(const String& file, TLoadedPicture& loaded, const TGifDocumentWatch& watch)
{
    auto document = std::make_unique<gif::TGifFile>();
    struct Watched {
        const TGifDocumentWatch& Watch;
        ~Watched()
        {
            if (Watch) Watch(nullptr);
        }
    } watched{watch};
    if (watch) watch(document.get());
    document->LoadFromFile(file);
    loaded.Picture.SetGraphicOwned(document->AsBitmap());
    loaded.Changed = true;
}

// The TIFF codec's route: the reader's problems are kept, and its picture when it gave one, also
// when it raises.
void LoadThroughTiffCodec(const String& file, TLoadedPicture& loaded)
{
    gfx::TBitmap picture;
    tif::TTiffRead read;
    auto keep = [&] {
        loaded.Problems = read.Problems;
        loaded.Changed = read.Changed;
        if (read.Changed) loaded.Picture.SetGraphicOwned(std::make_unique<gfx::TBitmap>(std::move(picture)));
    };
    try {
        tif::DecodeTiffFile(file, picture, read);
    } catch (...) {
        keep();
        throw;
    }
    keep();
}

// The framework's route: the class registered for the extension decodes the file.
void LoadThroughRegistry(const String& file, TLoadedPicture& loaded)
{
    loaded.Picture.LoadFromFile(file);
    loaded.Changed = true;
}

}  // namespace

String CollapseDelimiters(const String& path)
{
    String result;
    result.reserve(path.size());
    for (char ch : path)
        if (!(ch == '/' && !result.empty() && result.back() == '/')) result += ch;
    return result;
}

String UpperExtension(const String& path) { return rtl::UpperCase(rtl::ExtractFileExt(path)); }

TPictureRoute PictureRoute(const String& path)
{
    const String ext = UpperExtension(CollapseDelimiters(path));
    if (ext == ".GIF") return TPictureRoute::GifCodec;
    if (ext == ".TIF") return TPictureRoute::TiffCodec;
    return TPictureRoute::Registry;
}

void LoadPicture(const String& path, TLoadedPicture& loaded, const TGifDocumentWatch& watchGif)
{
    const String file = CollapseDelimiters(path);
    switch (PictureRoute(file)) {
    case TPictureRoute::GifCodec: LoadThroughGifCodec(file, loaded, watchGif); break;
    case TPictureRoute::TiffCodec: LoadThroughTiffCodec(file, loaded); break;
    case TPictureRoute::Registry: LoadThroughRegistry(file, loaded); break;
    }
}

std::pair<int64_t, int64_t> PictureFileSize(const String& path)
{
    try {
        const String ext = UpperExtension(path);
        rtl::TFileStream file(path, rtl::fmOpenRead);
        if (ext == ".BMP") return gfx::BitmapStreamSize(file);
        if (ext == ".JPG" || ext == ".JPEG") {
            std::vector<uint8_t> start(size_t(std::min(file.Size(), JpegHeaderProbeBytes)));
            start.resize(size_t(file.Read(start.data(), int64_t(start.size()))));
            return gfx::JpegSize(start.data(), start.size());
        }
    } catch (const std::exception&) {
    }
    return {0, 0};
}

}  // namespace app

// The one route from a file name to a picture: the name's extension picks the GIF codec, the TIFF
// codec or the framework's picture registry. Select Image, the converter and the folder batch all
// load through here.
#pragma once

#include <functional>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/rtl/SysUtils.h"

namespace gif {
class TGifFile;
}

namespace app {

using rtl::String;

// The path with every run of "/" reduced to one.
String CollapseDelimiters(const String& path);
// The path's extension, upper-cased, dot included; empty without one.
String UpperExtension(const String& path);

// What a load gives.
struct TLoadedPicture {
    gfx::TPicture Picture;         // the decoded picture; left as it was when the reader gave none
    bool Changed = false;          // the reader gave a picture
    std::vector<String> Problems;  // what the TIFF reader told instead of raising, in its order
};

// The reader a file goes to, by its path's upper-cased extension (runs of "/" collapsed): ".GIF"
// the GIF codec, ".TIF" the TIFF codec, anything else the framework's registry.
enum class TPictureRoute { GifCodec, TiffCodec, Registry };
TPictureRoute PictureRoute(const String& path);

// Told the GIF document of a load while it decodes, then nullptr (also when the load raises).
using TGifDocumentWatch = std::function<void(gif::TGifFile*)>;

// Decodes the file (its path's runs of "/" collapsed) through its PictureRoute.
// Decoder errors pass through; when one does, loaded holds what the reader had got to (the TIFF
// reader's problems and picture so far). The TIFF reader may also end without raising and without
// a picture: Changed false, its reasons in Problems.
void LoadPicture(const String& path, TLoadedPicture& loaded, const TGifDocumentWatch& watchGif = {});

// The picture's width and height as the header at the start of a BMP or JPEG file gives it,
// checked as the reader checks it; 0 x 0 when the file does not tell (another kind, a header the
// reader refuses, a file that cannot be read).
std::pair<int64_t, int64_t> PictureFileSize(const String& path);

}  // namespace app

// Fuzz target: TMetafile reading EMF and placeable WMF bytes, and playing them onto a bitmap: a
// small one it lies partly outside, and one of the picture's own size up to the pixel limit, as a
// conversion at 100 % makes it, so the target's memory is what a user's conversion costs.
#include <cstddef>
#include <cstdint>

#include "framework/graphics/Metafile.h"
#include "framework/rtl/Classes.h"
#include "framework/rtl/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rtl::TMemoryStream stream;
    if (size) stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    try {
        gfx::TMetafile meta;
        meta.LoadFromStream(stream);
        gfx::TBitmap target(48, 40, gfx::TPixelFormat::pfDevice);
        // Partly outside the target, so clipping is exercised as well.
        meta.Draw(target.Canvas(), gfx::Rect(-7, 3, 45, 51));
        const int width = meta.Width(), height = meta.Height();
        if (width > 0 && height > 0 && rtl::PixelCount(width, height) <= rtl::MaxDecodedPixels) {
            gfx::TBitmap whole(width, height, gfx::TPixelFormat::pfDevice);
            meta.Draw(whole.Canvas(), gfx::Rect(0, 0, width, height));
        }
    } catch (const rtl::Exception&) {
    }
    return 0;
}

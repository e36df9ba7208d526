// TIcon and the DIB reader. Every read is checked against the bytes that remain.
#include "framework/graphics/Icon.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "framework/graphics/Png.h"

namespace gfx {

using rtl::TByteReader;

namespace {

// The three header sizes accepted: a 12-byte core header with 16-bit dimensions and 3-byte colour
// entries, and info headers of 40 to 124 bytes; 124 is also the smallest size read for an embedded
// profile.
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV5HeaderSize = 124;
constexpr uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'
constexpr uint32_t BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;
// Width and height above 65536 are refused by ReadDibHeader.
constexpr int kMaxDimension = 1 << 16;

constexpr size_t kIconDirSize = 6, kIconEntrySize = 16;
constexpr uint16_t kIconType = 1, kCursorType = 2;

// Turns one masked field of a 16- or 32-bit pixel into an 8-bit channel value; a zero mask yields
// 0.
struct Channel {
    uint32_t mask = 0;
    int shift = 0, bits = 0;
    // For mask 0x03E0, shift is 5 and bits is 5. bits counts the set bits above the lowest one.
    explicit Channel(uint32_t m) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            bits = std::popcount(m >> shift);
        }
    }
    uint8_t operator()(uint32_t v) const
    {
        if (!bits) return 0;
        uint32_t x = (v & mask) >> shift;
        // Wider fields keep their top 8 bits: a 10-bit value 1023 gives 1023 >> 2 = 255.
        if (bits >= 8) return static_cast<uint8_t>(x >> (bits - 8));
        // Narrower fields are scaled to 0..255: with 5 bits, 31 gives 255 and 16 gives 16*255/31 =
        // 131.
        return static_cast<uint8_t>(x * 255 / ((1u << bits) - 1));
    }
};

[[noreturn]] void RaiseInvalidIcon() { throw rtl::EInvalidGraphic("Icon image is not valid"); }

struct IconEntry {
    int width = 0, height = 0, bitCount = 0;
    uint32_t offset = 0;
};

// The largest entry by area, then by colour depth; the first of equals.
bool PickLargestEntry(const TByteReader& file, IconEntry& best)
{
    // The reserved first word must be 0, and the six-byte directory header must be present.
    if (file.Size() < kIconDirSize || file.U16(0) != 0) return false;
    uint16_t type = file.U16(2), count = file.U16(4);
    if ((type != kIconType && type != kCursorType) || count == 0) return false;
    // All `count` 16-byte entries must lie inside the file before any is read.
    if (kIconDirSize + size_t(count) * kIconEntrySize > file.Size()) return false;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        const TByteReader e = file.Part(kIconDirSize + size_t(i) * kIconEntrySize, kIconEntrySize);
        IconEntry entry;
        // A stored 0 means 256, so a 256x256 entry has area 65536.
        entry.width = e.U8(0) ? e.U8(0) : 256;
        entry.height = e.U8(1) ? e.U8(1) : 256;
        entry.bitCount = e.U16(6);
        entry.offset = e.U32(12);  // the image length before it is not needed (see DecodeIcon)
        // An entry whose image would start at or past the end is skipped; if every entry is
        // skipped, the caller raises.
        if (entry.offset >= file.Size()) continue;
        long area = long(entry.width) * entry.height, bestArea = long(best.width) * best.height;
        // A later entry replaces the best only if it is strictly larger, or of equal area with
        // more bits per pixel, so exact ties keep the first.
        if (!found || area > bestArea || (area == bestArea && entry.bitCount > best.bitCount)) {
            best = entry;
            found = true;
        }
    }
    return found;
}

// Where the embedded colour profile lies in an entry, from the header's start; empty when the
// entry has none, or when the header puts it over the header itself or past the entry's end.
struct ProfileSpan {
    size_t begin = 0, end = 0;
    // Half-open ranges: with the profile at [100, 200), a part at 150 of 10 bytes overlaps, one
    // starting at 200 does not. An empty span overlaps nothing.
    bool Overlaps(size_t at, size_t count) const { return begin < end && at < end && begin < at + count; }
};

ProfileSpan ProfileOf(const TDibHeader& h, const TByteReader& image)
{
    // A profile is ignored unless it is non-empty, starts at or past the header's end and lies
    // wholly inside the entry.
    if (h.ProfileSize == 0 || h.ProfileOffset < h.HeaderSize || !image.Has(h.ProfileOffset, h.ProfileSize)) return {};
    return {h.ProfileOffset, size_t(h.ProfileOffset) + h.ProfileSize};
}

// Colour table, colour rows and AND mask follow one another. The profile is none of them, wherever
// the header puts it: a part that would overlap it starts after it.
size_t Place(const ProfileSpan& profile, size_t at, size_t count)
{
    // With the profile at [40, 100) and a table of 64 bytes at 40, the table is placed at 100.
    return profile.Overlaps(at, count) ? profile.end : at;
}

// Colours from the XOR rows, transparency from 32-bit alpha when the entry has any, else from
// the AND mask behind the colour rows, which every BMP entry must carry; only where the profile
// follows the colour rows and nothing follows it (a bitmap file's layout) is there no mask, and
// the entry is opaque.
void DecodeBmpEntry(const TByteReader& image, TBitmap& out)
{
    TDibHeader h;
    if (!ReadDibHeader(image, h)) RaiseInvalidIcon();
    // An icon's height counts the colour rows and the AND mask together: 64 for a 32x32 entry
    // gives 32 rows, and a height of 1 gives 0 and is refused.
    int rows = h.Height / 2;
    if (rows <= 0) RaiseInvalidIcon();
    const ProfileSpan profile = ProfileOf(h, image);
    const size_t colourBytes = h.Stride() * size_t(rows);
    // Mask rows are 1 bit per pixel padded to 32 bits: width 20 gives 4 bytes, width 33 gives 8.
    const size_t maskStride = ((size_t(h.Width) + 31) / 32) * 4;
    const size_t maskBytes = maskStride * size_t(rows);
    const size_t tableOffset = Place(profile, h.HeaderSize, h.TableSize());
    const size_t bitsOffset = Place(profile, tableOffset + h.TableSize(), colourBytes);
    const size_t maskOffset = Place(profile, bitsOffset + colourBytes, maskBytes);
    const bool hasMask = image.Has(maskOffset, maskBytes);
    // A missing mask is accepted only when a profile exists and starts at or after the end of the
    // colour rows.
    if (!hasMask && !(profile.end != 0 && profile.begin >= bitsOffset + colourBytes)) RaiseInvalidIcon();
    if (!DecodeDibRows(h, image.Part(tableOffset, h.TableSize()), image.Part(bitsOffset, colourBytes), rows, out))
        RaiseInvalidIcon();

    int width = h.Width;
    bool useAlpha = false;
    // Alpha is used only if some 32-bit pixel has a non-zero alpha; otherwise all-zero alpha would
    // make the whole icon invisible, and the mask decides.
    if (h.BitCount == 32)
        for (int y = 0; y < rows && !useAlpha; ++y) {
            const uint8_t* p = out.ScanLine(y);
            for (int x = 0; x < width; ++x)
                if (p[x * 4 + 3]) { useAlpha = true; break; }
        }
    for (int i = 0; i < rows; ++i) {
        // DecodeDibRows already flipped bottom-up rows, so mask row i, stored in file order,
        // belongs to output row y.
        int y = h.TopDown ? i : rows - 1 - i;
        uint8_t* p = out.ScanLineW(y);
        const TByteReader mask = hasMask ? image.Part(maskOffset + maskStride * size_t(i), maskStride) : TByteReader();
        for (int x = 0; x < width; ++x, p += 4) {
            unsigned a = 255;
            if (useAlpha) a = p[3];
            else if (hasMask && (mask.U8(size_t(x) >> 3) & (0x80 >> (x & 7)))) a = 0;
            if (a != 255) {
                // Blends the pixel over white with rounding: a = 0 gives 255, and a = 128 over 0
                // gives (32385 + 127) / 255 = 127.
                unsigned white = 255 * (255 - a);
                for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + white + 127) / 255);
            }
            // The result is always opaque; transparency survives only as the white blend.
            p[3] = 0xFF;
        }
    }
}

// Flattens a decoded PNG over white the same way DecodeBmpEntry does, so both kinds of entry give
// opaque pixels.
void CompositeOnWhite(TBitmap& bitmap)
{
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* p = bitmap.ScanLineW(y);
        for (int x = 0; x < bitmap.Width(); ++x, p += 4) {
            unsigned a = p[3];
            unsigned white = 255 * (255 - a);
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + white + 127) / 255);
            p[3] = 0xFF;
        }
    }
}

void DecodeIcon(const TByteReader& file, TBitmap& out)
{
    IconEntry entry;
    if (!PickLargestEntry(file, entry)) RaiseInvalidIcon();
    // The entry's own header decides how many bytes it uses. Directories with a wrong image
    // length are common, and other decoders read such entries as their header describes them.
    const TByteReader image = file.From(entry.offset);
    if (IsPngSignature(image.Data(), image.Size())) {
        try {
            DecodePng(image.Data(), image.Size(), out, true);
        } catch (const rtl::EInvalidGraphic&) {
            RaiseInvalidIcon();
        }
        CompositeOnWhite(out);
    } else {
        DecodeBmpEntry(image, out);
    }
}

TGraphic* CreateIcon() { return new TIcon; }

}  // namespace

// ---- DIB reader ---------------------------------------------------------------------------

bool ReadDibHeader(const TByteReader& data, TDibHeader& h)
{
    const size_t size = data.Size();
    // At least the 4-byte header-size field is needed to tell the header kinds apart.
    if (size < 4) return false;
    uint32_t headerSize = data.U32(0);
    if (headerSize == kCoreHeaderSize) {
        if (size < kCoreHeaderSize) return false;
        h.Width = data.U16(4);
        h.Height = data.U16(6);
        h.BitCount = data.U16(10);
        h.ColorEntrySize = 3;
        h.HeaderSize = kCoreHeaderSize;
        // Core headers carry no colour count, so an 8-bit or smaller format gets the full table;
        // for other depths it is 0.
        h.Colors = h.BitCount <= 8 ? 1 << h.BitCount : 0;
    } else {
        if (headerSize < kInfoHeaderSize || headerSize > kV5HeaderSize || size < headerSize) return false;
        h.Width = data.I32(4);
        int32_t height = data.I32(8);
        // INT32_MIN cannot be negated without overflow.
        if (height == INT32_MIN) return false;
        h.TopDown = height < 0;
        // A negative height marks rows stored top-down.
        h.Height = height < 0 ? -height : height;
        h.BitCount = data.U16(14);
        h.Compression = data.U32(16);
        uint32_t used = data.U32(32);
        h.HeaderSize = headerSize;
        if (headerSize >= kV5HeaderSize && data.U32(56) == kProfileEmbedded) {
            h.ProfileOffset = data.U32(112);
            h.ProfileSize = data.U32(116);
        }
        if (h.Compression == BI_BITFIELDS || h.Compression == BI_ALPHABITFIELDS) {
            if (h.BitCount != 16 && h.BitCount != 32) return false;
            // In a 40-byte header the masks follow it (12 bytes, or 16 with an alpha mask);
            // HeaderSize grows so that the colour table is placed after them. Longer headers must
            // hold the three masks themselves.
            if (headerSize == kInfoHeaderSize) {
                h.HeaderSize += h.Compression == BI_BITFIELDS ? 12 : 16;
                if (size < h.HeaderSize) return false;
            } else if (headerSize < kInfoHeaderSize + 12) {
                return false;
            }
            for (int i = 0; i < 3; ++i) h.Masks[i] = data.U32(kInfoHeaderSize + 4 * size_t(i));
        } else if (h.Compression != 0) {
            return false;  // RLE and embedded JPEG/PNG are not read here
        }
        if (h.BitCount <= 8) {
            uint32_t full = 1u << h.BitCount;
            // A count of 0, or one above the format's maximum, means the full table: a 4-bit image
            // declaring 20 colours gets 16.
            h.Colors = static_cast<int>(used == 0 || used > full ? full : used);
        } else {
            // Deeper formats may carry an optional table of up to 256 entries, which
            // DecodeBmpEntry still places before the pixel rows.
            if (used > 256) return false;
            h.Colors = static_cast<int>(used);
        }
    }
    switch (h.BitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    return h.Width > 0 && h.Height > 0 && h.Width <= kMaxDimension && h.Height <= kMaxDimension;
}

bool DecodeDibRows(const TDibHeader& h, const TByteReader& table, const TByteReader& bits, int rows, TBitmap& out)
{
    // The table must hold Colors entries of ColorEntrySize bytes each, so every index below Colors
    // stays inside it.
    if (rows <= 0 || rows > h.Height || table.Size() < h.TableSize()) return false;
    size_t stride = h.Stride();
    if (stride * size_t(rows) > bits.Size()) return false;
    int width = h.Width;
    TBitmap bitmap(width, rows, TPixelFormat::pfDevice);

    uint32_t masks[3] = {h.Masks[0], h.Masks[1], h.Masks[2]};
    bool fields = h.Compression == BI_BITFIELDS || h.Compression == BI_ALPHABITFIELDS;
    // 16-bit pixels without bitfields are 5-5-5.
    if (!fields && h.BitCount == 16) { masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F; }
    Channel red(masks[0]), green(masks[1]), blue(masks[2]);

    for (int i = 0; i < rows; ++i) {
        // Width times the pixel's bytes fits the stride, so no read below leaves the row.
        const TByteReader row = bits.Part(stride * size_t(i), stride);
        const uint8_t* src = row.Data();
        // Bottom-up files store their last row first, so row i goes to rows - 1 - i.
        uint8_t* dst = bitmap.ScanLineW(h.TopDown ? i : rows - 1 - i);
        for (int x = 0; x < width; ++x, dst += 4) {
            switch (h.BitCount) {
            case 1: case 4: case 8: {
                int perByte = 8 / h.BitCount;
                unsigned byte = row.U8(size_t(x / perByte));
                // For 4 bits at x = 3: perByte 2, byte 1, shift 8 - 4*2 = 0 (low nibble); x = 2
                // gives shift 4.
                unsigned shift = unsigned(8 - h.BitCount * (x % perByte + 1));
                int index = int((byte >> shift) & ((1u << h.BitCount) - 1));
                // Indexes past the table give black rather than reading beyond it.
                if (index < h.Colors) {
                    const size_t e = size_t(index) * h.ColorEntrySize;
                    // Table entries are blue, green, red, in the same order as the output pixel.
                    dst[0] = table.U8(e); dst[1] = table.U8(e + 1); dst[2] = table.U8(e + 2);
                } else {
                    dst[0] = dst[1] = dst[2] = 0;
                }
                dst[3] = 0xFF;
                break;
            }
            case 16: {
                uint32_t v = row.U16(2 * size_t(x));
                dst[0] = blue(v); dst[1] = green(v); dst[2] = red(v); dst[3] = 0xFF;
                break;
            }
            case 24:
                std::memcpy(dst, src + 3 * x, 3);
                dst[3] = 0xFF;
                break;
            case 32:
                if (fields) {
                    uint32_t v = row.U32(4 * size_t(x));
                    dst[0] = blue(v); dst[1] = green(v); dst[2] = red(v); dst[3] = 0xFF;
                } else {
                    // The fourth byte is copied as stored, so DecodeBmpEntry can read it as alpha.
                    std::memcpy(dst, src + 4 * x, 4);
                }
                break;
            }
        }
    }
    // `out` is written only once the whole image has decoded.
    out = bitmap;
    return true;
}

// ---- TIcon -----------------------------------------------------------------------------

const TGraphicClass& TIcon::StaticClass()
{
    static const TGraphicClass cls{"TIcon", CreateIcon};
    return cls;
}

void TIcon::LoadFromStream(TStream& stream)
{
    std::vector<uint8_t> data = rtl::ReadStreamBytes(stream);
    TBitmap bitmap;
    // Decoding comes first; if it throws, FBitmap and FData keep their previous contents.
    DecodeIcon(TByteReader(data.data(), data.size()), bitmap);
    FBitmap = bitmap;
    // The raw bytes are kept so that SaveToStream writes the file back unchanged.
    FData = std::move(data);
}

void TIcon::SaveToStream(TStream& stream)
{
    if (!FData.empty()) stream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

void TIcon::Assign(const TGraphic& source)
{
    if (auto* icon = dynamic_cast<const TIcon*>(&source)) {
        // Assigning an icon to itself does nothing.
        if (icon != this) *this = *icon;
    } else {
        TGraphic::Assign(source);
    }
}

void TIcon::Draw(TCanvas& canvas, const TRect& rect) const
{
    if (!FBitmap.Empty()) FBitmap.Draw(canvas, rect);
}

bool TIcon::ToBitmap(TBitmap& target) const
{
    target = FBitmap;
    return true;
}

}  // namespace gfx

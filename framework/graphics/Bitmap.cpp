// TBitmap and its shared pixel store, pixel formats and their conversions.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include <sys/mman.h>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/PixelRows.h"
#include "framework/rtl/Memory.h"

namespace gfx {

namespace {

// Above this a store is refused whatever memory the machine has: it guards the byte count of
// width x height x bits from overflow and from sizes no machine of ours can hold.
constexpr uint64_t kMaxStoreBytes = uint64_t(1) << 34;

// Picture-sized stores ask for huge pages where the system gives them: a fresh page then costs
// one fault per 2 MB instead of one per 4 KB. Memory the allocator hands back warm is unchanged.
constexpr size_t kHugeStoreBytes = size_t(8) << 20;
// The huge-page size, used both as the size and as the alignment of the range handed to madvise.
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;

// Rounds the block's start up and its end down to 2 MB boundaries, and advises only the whole huge
// pages between them, because madvise needs an aligned start. Example: a block at 0x1F0000 of 8 MB
// ends at 0x9F0000. First becomes 0x200000 and last becomes 0x800000, so 6 MB are advised. A block
// that covers no whole huge page is left alone. The call's result is ignored, so where huge pages
// are unavailable the memory simply keeps normal pages.
void AskHugePages(uint8_t* bits, size_t bytes)
{
    const auto start = reinterpret_cast<uintptr_t>(bits);
    const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Every row of from, padding included, into to (same size and stride): one block where both
// are contiguous.
void CopyRows(const TBitmapData& from, TBitmapData& to)
{
    // When both layouts are contiguous a single memcpy of ByteCount covers every row, and the
    // zero-size check keeps memcpy from being called on an empty store. Otherwise each row is
    // fetched through Row(y) and Stride bytes are copied from it, which also handles views whose
    // rows lie FPitch apart inside a wider store.
    if (from.Contiguous() && to.Contiguous()) {
        if (from.ByteCount())
            std::memcpy(to.Pixels(), from.Pixels(), from.ByteCount());
        return;
    }
    for (int y = 0; y < from.Height; ++y)
        std::memcpy(to.Row(y), from.Row(y), size_t(from.Stride));
}

// Kept out of line and noreturn so that both scan-line accessors share one throw.
[[noreturn]] void RaiseScanLineRange()
{
    throw rtl::EInvalidGraphicOperation("Scan line index out of range");
}

}  // namespace

// Row-size arithmetic depends on these values. pf15bit still occupies 16 bits, pfDevice is stored
// as 32 bits, and pfCustom gives 0, which Make rejects before any size is computed.
int BitsPerPixel(TPixelFormat pf)
{
    switch (pf) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf32bit: return 32;
    case TPixelFormat::pfCustom: break;
    }
    return 0;
}

// Builds the palette that a new indexed store starts with; formats above 8 bits get an empty
// vector. TRGBQuad holds blue first, so the helper takes r, g, b and stores them as b, g, r with a
// zero fourth byte.
std::vector<TRGBQuad> DefaultPalette(TPixelFormat pf)
{
    auto quad = [](uint8_t r, uint8_t g, uint8_t b) { return TRGBQuad{b, g, r, 0}; };
    std::vector<TRGBQuad> p;
    switch (pf) {
    case TPixelFormat::pf1bit:
        p = {quad(0, 0, 0), quad(255, 255, 255)};
        break;
    case TPixelFormat::pf4bit:
        p = {quad(0, 0, 0),       quad(128, 0, 0),     quad(0, 128, 0),   quad(128, 128, 0),
             quad(0, 0, 128),     quad(128, 0, 128),   quad(0, 128, 128), quad(192, 192, 192),
             quad(128, 128, 128), quad(255, 0, 0),     quad(0, 255, 0),   quad(255, 255, 0),
             quad(0, 0, 255),     quad(255, 0, 255),   quad(0, 255, 255), quad(255, 255, 255)};
        break;
    // The 8-bit palette is a 6 x 6 x 6 colour cube in steps of 51 (0, 51, ..., 255), which gives
    // 216 entries. Forty greys follow, making 256 in all.
    case TPixelFormat::pf8bit:
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.push_back(quad(uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)));
        // Grey i is i*255/39 rounded to the nearest value. i = 0 gives 0, i = 39 gives 255, and i
        // = 20 gives (5100+19)/39 = 131.
        for (int i = 0; i < 40; ++i) {
            auto v = uint8_t((i * 255 + 19) / 39);
            p.push_back(quad(v, v, v));
        }
        break;
    default:
        break;
    }
    return p;
}

// Maps a design font name, compared without regard to case, to an installed family. The two
// designed sans faces go to a metric-compatible family, and every other name falls back to a
// general one.
String PlatformFontFamily(const String& name)
{
    // Liberation Sans has Arial's widths; "MS Sans Serif" is as narrow, so its designed list boxes
    // and captions hold their texts.
    if (rtl::SameText(name, "Arial") || rtl::SameText(name, "MS Sans Serif")) return "Liberation Sans";
    return "DejaVu Sans";
}

// ---- the pixel store ----------------------------------------------------------------------

void TBitmapData::FreeBits::operator()(uint8_t* p) const { std::free(p); }

// Pads each row to a whole number of 32-bit words. Example: width 10 at 24 bits is 240 bits,
// (240+31)/32 = 8 words, so the stride is 32 bytes; width 3 at 1 bit gives 4 bytes. The work is
// done in 64 bits so a huge width cannot wrap. A negative width, or a stride beyond int range, is
// reported as out of memory.
int TBitmapData::StrideFor(int width, TPixelFormat pf)
{
    int64_t bits = int64_t(width) * BitsPerPixel(pf);
    int64_t stride = ((bits + 31) / 32) * 4;
    if (width < 0 || stride > INT32_MAX)
        throw rtl::EOutOfMemory();
    return int(stride);
}

namespace {

// Writes white in the store's own encoding. For indexed formats the palette entry nearest white is
// repeated in every index slot of each byte: both nibbles at 4 bits, and all ones at 1 bit when
// that index is not 0. pf15bit white is 0x7FFF stored little-endian, so the bytes FF 7F are
// written in pairs across each row; strides are multiples of 4, so the pairs always fit. Every
// other format is plain 0xFF bytes.
void FillWhite(TBitmapData& d)
{
    if (d.ByteCount() == 0)
        return;
    uint8_t pattern[2] = {0xFF, 0xFF};
    switch (d.PixelFormat) {
    case TPixelFormat::pf15bit: pattern[1] = 0x7F; break;
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
        uint8_t i = detail::NearestPaletteIndex(d.Palette, 255, 255, 255);
        uint8_t v = d.PixelFormat == TPixelFormat::pf8bit ? i
                    : d.PixelFormat == TPixelFormat::pf4bit ? uint8_t(i << 4 | i)
                    : uint8_t(i ? 0xFF : 0);
        std::memset(d.Pixels(), v, d.ByteCount());
        return;
    }
    default: break;
    }
    if (pattern[1] == 0xFF) {
        std::memset(d.Pixels(), 0xFF, d.ByteCount());
        return;
    }
    for (int y = 0; y < d.Height; ++y) {
        uint8_t* row = d.Row(y);
        for (int i = 0; i + 1 < d.Stride; i += 2) {
            row[i] = pattern[0];
            row[i + 1] = pattern[1];
        }
    }
}

}  // namespace

std::shared_ptr<TBitmapData> TBitmapData::Create(int width, int height, TPixelFormat pf, bool fill)
{
    return Make(width, height, pf, fill ? TStart::White : TStart::Zero);
}

// The bytes are left uninitialised, so this is only for makers that overwrite every byte, such as
// Copy, or for stores whose base is repointed afterwards.
std::shared_ptr<TBitmapData> TBitmapData::CreateUnset(int width, int height, TPixelFormat pf)
{
    return Make(width, height, pf, TStart::Unset);
}

// The checks run in a fixed order: format, then sign, then stride, then a byte cap against
// kMaxStoreBytes, all before any pixel memory is taken. A zero-sized store still gets a 1-byte
// block, so FBits is never null. FBits owns the block and frees it with free. FBase and FPitch say
// where rows start and how far apart they lie, and views later repoint them into another store.
std::shared_ptr<TBitmapData> TBitmapData::Make(int width, int height, TPixelFormat pf, TStart start)
{
    if (pf == TPixelFormat::pfCustom)
        throw rtl::EInvalidGraphicOperation("Invalid pixel format");
    if (width < 0 || height < 0)
        throw rtl::EOutOfMemory();
    int stride = StrideFor(width, pf);
    const uint64_t bytes = rtl::PixelBytes(stride, height, 1);
    if (bytes > kMaxStoreBytes)
        throw rtl::EOutOfMemory();
    std::shared_ptr<TBitmapData> d;
    try {
        d = std::make_shared<TBitmapData>();
    } catch (const std::bad_alloc&) {
        throw rtl::EOutOfMemory();
    }
    // Stores that are not filled white start zeroed (calloc maps large ones lazily), unless their
    // maker writes every byte itself.
    size_t n = std::max<size_t>(size_t(bytes), 1);
    // TStart::Zero uses calloc, so large blocks can arrive as untouched zero pages. White and
    // Unset use malloc, because FillWhite or the caller overwrites those bytes.
    auto* bits = static_cast<uint8_t*>(start == TStart::Zero ? std::calloc(n, 1) : std::malloc(n));
    if (!bits)
        throw rtl::EOutOfMemory();
    if (n >= kHugeStoreBytes)
        AskHugePages(bits, n);
    d->FBits.reset(bits);
    d->FBase = bits;
    d->FPitch = size_t(stride);
    d->Width = width;
    d->Height = height;
    d->PixelFormat = pf;
    d->Stride = stride;
    // Must come before FillWhite, which looks up white in this palette for indexed formats.
    d->Palette = DefaultPalette(pf);
    if (start == TStart::White)
        FillWhite(*d);
    return d;
}

// Returns an independent store laid out fresh, with the same size, format and palette. CopyRows
// copies padding too, so each row matches byte for byte. MakeUnique uses it for copy-on-write, and
// View uses it to flatten stores that have own rows.
std::shared_ptr<TBitmapData> TBitmapData::Copy() const
{
    auto d = CreateUnset(Width, Height, PixelFormat);
    CopyRows(*this, *d);
    d->Palette = Palette;
    return d;
}

// Borrows a rectangle of a 32-bit store without copying pixels. FBase points at pixel (x, y),
// FPitch stays the parent's row distance while Stride is the view's own, and FShared keeps the
// parent alive. Example: x = 10, y = 2 in a store of pitch 4000 starts 2*4000 + 10*4 = 8040 bytes
// in. Only 32-bit formats are accepted, so x*4 is always the byte offset. Empty views, with w or h
// of 0, are allowed.
std::shared_ptr<TBitmapData> TBitmapData::View(const std::shared_ptr<TBitmapData>& store, int x, int y, int w, int h)
{
    if (BitsPerPixel(store->PixelFormat) != 32 || x < 0 || y < 0 || w < 0 || h < 0 || x + w > store->Width ||
        y + h > store->Height)
        throw rtl::EInvalidGraphicOperation("Invalid view of a bitmap");
    // Rows of their own sit apart from the others: such a store is copied first.
    const std::shared_ptr<TBitmapData> whole = store->FOwnRows > 0 ? store->Copy() : store;
    // The 0 x 0 store from Make supplies only the object; its own one-byte block sits unused once
    // FBase is repointed.
    auto d = Make(0, 0, whole->PixelFormat, TStart::Unset);
    d->Width = w;
    d->Height = h;
    d->Stride = StrideFor(w, whole->PixelFormat);
    d->FPitch = whole->FPitch;
    d->FBase = const_cast<uint8_t*>(whole->FBase) + size_t(y) * whole->FPitch + size_t(x) * 4;
    d->FShared = whole;
    d->Palette = whole->Palette;
    return d;
}

// State shared by copies of a store made with WithTopRows. Made lets the first OwnRow call build
// the rows exactly once, Draw is the painter applied to them, and Rows is the finished private
// store.
struct TBitmapData::TTopRows {
    std::once_flag Made;
    TDrawRows Draw;
    std::shared_ptr<TBitmapData> Rows;
};

// Marks the first rows rows of a store as its own. OwnRow hands those rows out from a private copy
// that draw may paint on, built the first time one is asked for, while FBase still points at the
// shared store. A store that already has own rows is refused, so these wrappers never stack.
std::shared_ptr<TBitmapData> TBitmapData::WithTopRows(const std::shared_ptr<TBitmapData>& store, int rows,
                                                      TDrawRows draw)
{
    if (rows < 0 || rows > store->Height || store->FOwnRows > 0)
        throw rtl::EInvalidGraphicOperation("Invalid rows for a bitmap");
    auto d = Make(0, 0, store->PixelFormat, TStart::Unset);
    d->Width = store->Width;
    d->Height = store->Height;
    d->Stride = store->Stride;
    d->FPitch = store->FPitch;
    d->FBase = store->FBase;
    d->FShared = store;
    d->Palette = store->Palette;
    d->FTop = std::make_shared<TTopRows>();
    d->FTop->Draw = std::move(draw);
    d->FOwnRows = rows;
    return d;
}

// std::call_once builds the copy once even when several threads ask together; the others wait for
// it to finish. The top FOwnRows rows are copied Stride bytes at a time from FPitch steps of the
// shared base into a new store. That store is wrapped in a temporary TBitmap so Draw can paint
// with the normal bitmap calls. Rows is read back after Draw, and Draw is then cleared to release
// what it captured. Callers must pass y below FOwnRows.
uint8_t* TBitmapData::OwnRow(int y) const
{
    TTopRows& top = *FTop;
    std::call_once(top.Made, [&] {
        TBitmap rows;
        rows.SetData(CreateUnset(Width, FOwnRows, PixelFormat));
        TBitmapData& own = *rows.Data();
        own.Palette = Palette;
        for (int i = 0; i < FOwnRows; ++i)
            std::memcpy(own.Row(i), FBase + size_t(i) * FPitch, size_t(Stride));
        if (top.Draw)
            top.Draw(rows);
        top.Rows = rows.Data();
        top.Draw = nullptr;
    });
    return top.Rows->FBase + size_t(y) * top.Rows->FPitch;
}

// ---- row conversions ----------------------------------------------------------------------

namespace detail {

// Builds a 512-slot open-addressing table of the exact palette colours and a 32768-entry cache
// indexed by 5 bits per channel. A key is the 24-bit RGB value plus one, so 0 can mark an empty
// slot even for black. At most 256 entries go in, so the table is never more than half full and
// probing always reaches an empty slot.
TPaletteMatcher::TPaletteMatcher(const std::vector<TRGBQuad>& palette)
    : FPalette(palette), FExactKeys(512, 0), FExactValues(512, 0), FCache(32768, -1)
{
    for (size_t i = 0; i < std::min<size_t>(palette.size(), 256); ++i) {
        uint32_t key = (uint32_t(palette[i].Red) << 16 | uint32_t(palette[i].Green) << 8 | palette[i].Blue) + 1;
        // A multiplicative hash computed in 32 bits; keeping the top 9 bits (>> 23) yields a slot
        // from 0 to 511.
        size_t slot = (key * 2654435761u) >> 23;
        while (FExactKeys[slot] != 0 && FExactKeys[slot] != key)
            slot = (slot + 1) & 511;
        if (FExactKeys[slot] == 0) {  // the first of equal entries wins
            FExactKeys[slot] = key;
            FExactValues[slot] = uint8_t(i);
        }
    }
}

uint8_t TPaletteMatcher::Search(uint8_t b, uint8_t g, uint8_t r) const
{
    return NearestPaletteIndex(FPalette, b, g, r);
}

// An exact palette colour returns its first index. Any other colour is cut to 5 bits per channel,
// and that cell's nearest-entry search runs once and is cached. So every colour in a cell gets the
// answer found for the first one asked. Example: (130,0,0) and (135,0,0) both fall in cell 16 <<
// 10. A cache value of -1 means the cell has not been searched yet.
uint8_t TPaletteMatcher::Index(uint8_t b, uint8_t g, uint8_t r)
{
    uint32_t key = (uint32_t(r) << 16 | uint32_t(g) << 8 | b) + 1;
    size_t slot = (key * 2654435761u) >> 23;
    while (FExactKeys[slot] != 0) {
        if (FExactKeys[slot] == key)
            return FExactValues[slot];
        slot = (slot + 1) & 511;
    }
    int q = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    if (FCache[q] < 0)
        FCache[q] = Search(b, g, r);
    return uint8_t(FCache[q]);
}

// Uses a weighted squared distance: 3 for red, 4 for green and 2 for blue. Ties keep the lower
// index, and an exact match stops the scan. An empty palette returns 0. The largest distance is 9
// * 255^2 = 585225, well inside int.
uint8_t NearestPaletteIndex(const std::vector<TRGBQuad>& palette, uint8_t b, uint8_t g, uint8_t r)
{
    int best = 0;
    int bestDist = INT32_MAX;
    size_t n = std::min<size_t>(palette.size(), 256);
    for (size_t i = 0; i < n; ++i) {
        int db = int(palette[i].Blue) - b, dg = int(palette[i].Green) - g, dr = int(palette[i].Red) - r;
        int dist = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (dist < bestDist) {
            bestDist = dist;
            best = int(i);
            if (dist == 0)
                break;
        }
    }
    return uint8_t(best);
}

namespace {

// Scaled with rounding, as the BMP reader scales any bit field.
inline uint8_t Expand5(unsigned v) { return uint8_t((v * 255 + 15) / 31); }
// Both round to the nearest value. A 5-bit 16 gives (4080+15)/31 = 132, and a 6-bit 32 gives
// (8160+31)/63 = 130; top values map to 255.
inline uint8_t Expand6(unsigned v) { return uint8_t((v * 255 + 31) / 63); }

// The leftmost pixel sits in the high bits: at 1 bit, x = 0 is bit 7, and at 4 bits, an even x is
// the high nibble.
inline unsigned IndexAt(const uint8_t* row, int x, int bpp)
{
    switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
    default: return row[x];
    }
}

// Changes only pixel x's bits and keeps the neighbours in the same byte; v is masked to the field
// width.
inline void SetIndexAt(uint8_t* row, int x, int bpp, unsigned v)
{
    switch (bpp) {
    case 1: {
        uint8_t mask = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = uint8_t(v & 1 ? row[x >> 3] | mask : row[x >> 3] & ~mask);
        break;
    }
    case 4:
        if (x & 1)
            row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (v & 0x0F));
        else
            row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | (v & 0x0F) << 4);
        break;
    default: row[x] = uint8_t(v);
    }
}

}  // namespace

// Converts count pixels from x0 of row y into 4-byte B,G,R,x pixels, the common form used between
// formats. 32-bit pixels are copied with their fourth byte, while every other format writes 0
// there. An index beyond the palette reads as black, and pfCustom yields all zeros. Callers keep
// x0 + count within the width.
void ReadRow32(const TBitmapData& data, int y, int x0, int count, uint8_t* out)
{
    const uint8_t* row = data.Row(y);
    switch (data.PixelFormat) {
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf32bit:
        std::memcpy(out, row + size_t(x0) * 4, size_t(count) * 4);
        return;
    case TPixelFormat::pf24bit: {
        const uint8_t* s = row + size_t(x0) * 3;
        for (int i = 0; i < count; ++i, s += 3, out += 4) {
            out[0] = s[0];
            out[1] = s[1];
            out[2] = s[2];
            out[3] = 0;
        }
        return;
    }
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: {
        bool is565 = data.PixelFormat == TPixelFormat::pf16bit;
        const uint8_t* s = row + size_t(x0) * 2;
        for (int i = 0; i < count; ++i, s += 2, out += 4) {
            // Pixels are little-endian words with blue in the low bits. pf15bit is 5-5-5 with the
            // top bit unused, and pf16bit is 5-6-5.
            unsigned v = unsigned(s[0]) | unsigned(s[1]) << 8;
            if (is565) {
                out[0] = Expand5(v & 31);
                out[1] = Expand6((v >> 5) & 63);
                out[2] = Expand5((v >> 11) & 31);
            } else {
                out[0] = Expand5(v & 31);
                out[1] = Expand5((v >> 5) & 31);
                out[2] = Expand5((v >> 10) & 31);
            }
            out[3] = 0;
        }
        return;
    }
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
        int bpp = BitsPerPixel(data.PixelFormat);
        const auto& pal = data.Palette;
        for (int i = 0; i < count; ++i, out += 4) {
            unsigned idx = IndexAt(row, x0 + i, bpp);
            if (idx < pal.size()) {
                out[0] = pal[idx].Blue;
                out[1] = pal[idx].Green;
                out[2] = pal[idx].Red;
            } else {
                out[0] = out[1] = out[2] = 0;
            }
            out[3] = 0;
        }
        return;
    }
    case TPixelFormat::pfCustom: break;
    }
    std::memset(out, 0, size_t(count) * 4);
}

// The inverse of ReadRow32. 24-bit drops the fourth byte. 15- and 16-bit keep each channel's top
// bits without rounding, so 255 becomes 31 and 132 becomes 16. Indexed formats take the nearest
// palette entry. A caller writing many rows passes one matcher so its cache carries over; the
// local one is used only when matcher is null. pfCustom writes nothing.
void WriteRow32(TBitmapData& data, int y, int x0, int count, const uint8_t* in, TPaletteMatcher* matcher)
{
    uint8_t* row = data.Row(y);
    switch (data.PixelFormat) {
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf32bit:
        std::memcpy(row + size_t(x0) * 4, in, size_t(count) * 4);
        return;
    case TPixelFormat::pf24bit: {
        uint8_t* d = row + size_t(x0) * 3;
        for (int i = 0; i < count; ++i, d += 3, in += 4) {
            d[0] = in[0];
            d[1] = in[1];
            d[2] = in[2];
        }
        return;
    }
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: {
        bool is565 = data.PixelFormat == TPixelFormat::pf16bit;
        uint8_t* d = row + size_t(x0) * 2;
        for (int i = 0; i < count; ++i, d += 2, in += 4) {
            unsigned v = is565 ? unsigned(in[2] >> 3) << 11 | unsigned(in[1] >> 2) << 5 | unsigned(in[0] >> 3)
                               : unsigned(in[2] >> 3) << 10 | unsigned(in[1] >> 3) << 5 | unsigned(in[0] >> 3);
            d[0] = uint8_t(v);
            d[1] = uint8_t(v >> 8);
        }
        return;
    }
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
        int bpp = BitsPerPixel(data.PixelFormat);
        TPaletteMatcher local(data.Palette);
        TPaletteMatcher& m = matcher ? *matcher : local;
        for (int i = 0; i < count; ++i, in += 4)
            SetIndexAt(row, x0 + i, bpp, m.Index(in[0], in[1], in[2]));
        return;
    }
    case TPixelFormat::pfCustom: break;
    }
}

// Takes one of three paths. 32-bit to 32-bit copies the rows. An indexed source going to an
// indexed format with a palette at least as long keeps every index, copying the source palette to
// the front and zeroing the rest. Everything else goes through B,G,R,x rows with one matcher
// against the new store's default palette. Example: pf1bit to pf8bit keeps indices 0 and 1 with
// their colours, while pf8bit to pf4bit quantises to the 16 default colours. An empty source
// returns an empty store.
std::shared_ptr<TBitmapData> ConvertData(const TBitmapData& src, TPixelFormat pf)
{
    auto dst = TBitmapData::Create(src.Width, src.Height, pf, false);
    if (src.ByteCount() == 0)
        return dst;
    if (BitsPerPixel(src.PixelFormat) == 32 && BitsPerPixel(pf) == 32) {
        CopyRows(src, *dst);
        return dst;
    }
    if (IsIndexed(src.PixelFormat) && IsIndexed(pf) && src.Palette.size() <= dst->Palette.size()) {
        // Widening an indexed format keeps every index and its colour.
        std::fill(dst->Palette.begin(), dst->Palette.end(), TRGBQuad{});
        std::copy(src.Palette.begin(), src.Palette.end(), dst->Palette.begin());
        int sb = BitsPerPixel(src.PixelFormat), db = BitsPerPixel(pf);
        for (int y = 0; y < src.Height; ++y) {
            const uint8_t* s = src.Row(y);
            uint8_t* d = dst->Row(y);
            std::memset(d, 0, size_t(dst->Stride));
            for (int x = 0; x < src.Width; ++x)
                SetIndexAt(d, x, db, IndexAt(s, x, sb));
        }
        return dst;
    }
    std::vector<uint8_t> buf(size_t(src.Width) * 4);
    TPaletteMatcher matcher(dst->Palette);
    for (int y = 0; y < src.Height; ++y) {
        ReadRow32(src, y, 0, src.Width, buf.data());
        if (IsIndexed(pf))
            std::memset(dst->Row(y), 0, size_t(dst->Stride));
        WriteRow32(*dst, y, 0, src.Width, buf.data(), &matcher);
    }
    return dst;
}

}  // namespace detail

// ---- TBitmap --------------------------------------------------------------------------------

TBitmap::TBitmap() : FData(TBitmapData::Create(0, 0, TPixelFormat::pfDevice)) {}

TBitmap::TBitmap(int width, int height, TPixelFormat pf) : FData(TBitmapData::Create(width, height, pf)) {}

// Copies share the store, and MakeUnique copies it before any write, so copying a bitmap costs a
// reference count. The canvas is not copied.
TBitmap::TBitmap(const TBitmap& other) : TGraphic(), FData(other.FData) {}

// Only the store is taken; this bitmap keeps its own canvas, if it has one.
TBitmap& TBitmap::operator=(const TBitmap& other)
{
    FData = other.FData;
    return *this;
}

TBitmap::~TBitmap() = default;

const TGraphicClass& TBitmap::StaticClass()
{
    static const TGraphicClass cls{"TBitmap", []() -> TGraphic* { return new TBitmap; }};
    return cls;
}

int TBitmap::Width() const { return FData->Width; }
int TBitmap::Height() const { return FData->Height; }
TPixelFormat TBitmap::PixelFormat() const { return FData->PixelFormat; }
int TBitmap::RowStride() const { return FData->Stride; }

void TBitmap::SetWidth(int w) { SetSize(w, Height()); }
void TBitmap::SetHeight(int h) { SetSize(Width(), h); }

// Builds a new store in the same format and palette and paints it white through WriteRow32, so
// indexed formats get their nearest-white entry. It then copies the overlapping top-left cw x ch
// area. Whole bytes go by memcpy, and pixels in a final partial byte are copied one index at a
// time. Example: 1-bit with cw = 13 copies 1 byte (pixels 0 to 7) and then pixels 8 to 12 singly.
void TBitmap::SetSize(int w, int h)
{
    const TBitmapData& old = *FData;
    if (w == old.Width && h == old.Height)
        return;
    // New pixels are white; the old ones that stay inside are kept.
    auto d = TBitmapData::Create(w, h, old.PixelFormat, false);
    d->Palette = old.Palette;
    if (d->ByteCount()) {
        // Sized at 4 bytes per pixel, the form WriteRow32 reads, whatever the store's own format.
        std::vector<uint8_t> whiteRow(size_t(w) * 4, 0xFF);
        detail::TPaletteMatcher matcher(d->Palette);
        for (int y = 0; y < h; ++y) {
            std::memset(d->Row(y), 0, size_t(d->Stride));
            detail::WriteRow32(*d, y, 0, w, whiteRow.data(), &matcher);
        }
        int cw = std::min(w, old.Width), ch = std::min(h, old.Height);
        int bpp = BitsPerPixel(old.PixelFormat);
        for (int y = 0; y < ch && cw > 0; ++y) {
            size_t whole = size_t(cw) * size_t(bpp) / 8;
            std::memcpy(d->Row(y), old.Row(y), whole);
            for (int x = int(whole * 8 / size_t(bpp)); x < cw; ++x)
                detail::SetIndexAt(d->Row(y), x, bpp, detail::IndexAt(old.Row(y), x, bpp));
        }
    }
    FData = std::move(d);
}

// Always installs a new store, so any bitmap that shared the old one keeps the old pixels.
void TBitmap::SetPixelFormat(TPixelFormat pf)
{
    if (pf == FData->PixelFormat)
        return;
    FData = detail::ConvertData(*FData, pf);
}

// Reading needs no unsharing. The pointer stays valid only while this bitmap keeps the same store.
const uint8_t* TBitmap::ScanLine(int y) const
{
    if (y < 0 || y >= FData->Height)
        RaiseScanLineRange();
    return FData->Row(y);
}

// Unshares before handing out a writable row, so writes never reach another bitmap or a parent
// store behind a view. A pointer obtained earlier from ScanLine may still point into the old
// store.
uint8_t* TBitmap::ScanLineW(int y)
{
    if (y < 0 || y >= FData->Height)
        RaiseScanLineRange();
    MakeUnique();
    return FData->Row(y);
}

// The mutable palette unshares first, for the same reason ScanLineW does.
std::vector<TRGBQuad>& TBitmap::Palette()
{
    MakeUnique();
    return FData->Palette;
}

const std::vector<TRGBQuad>& TBitmap::Palette() const { return FData->Palette; }

// Out-of-range coordinates return 0xFFFFFFFF instead of throwing.
TColor TBitmap::GetPixel(int x, int y) const
{
    const TBitmapData& d = *FData;
    if (x < 0 || y < 0 || x >= d.Width || y >= d.Height)
        return 0xFFFFFFFF;
    uint8_t px[4];
    detail::ReadRow32(d, y, x, 1, px);
    return RGB(px[2], px[1], px[0]);
}

// Out-of-range coordinates are ignored. For indexed formats the colour goes to the nearest palette
// entry, with a matcher built just for this pixel.
void TBitmap::SetPixel(int x, int y, TColor c)
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return;
    MakeUnique();
    uint8_t px[4] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
    detail::WriteRow32(*FData, y, x, 1, px, nullptr);
}

// Created on first use and bound to this bitmap.
TCanvas& TBitmap::Canvas()
{
    if (!FCanvas)
        FCanvas = std::make_unique<TCanvas>(*this);
    return *FCanvas;
}

// Another TBitmap's store is shared, not copied. Any other graphic must convert itself through
// ToBitmap, or the assignment raises.
void TBitmap::Assign(const TGraphic& source)
{
    if (auto* b = dynamic_cast<const TBitmap*>(&source)) {
        FData = b->FData;
        return;
    }
    TBitmap converted;
    if (!source.ToBitmap(converted))
        RaiseCannotAssign(source.ClassName(), ClassName());
    FData = converted.FData;
}

// Empties the bitmap but keeps its pixel format.
void TBitmap::AssignNothing() { FData = TBitmapData::Create(0, 0, FData->PixelFormat); }

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const { canvas.StretchDraw(rect, *this); }

// A null store becomes an empty pfDevice store, so FData is never null.
void TBitmap::SetData(std::shared_ptr<TBitmapData> data)
{
    FData = data ? std::move(data) : TBitmapData::Create(0, 0, TPixelFormat::pfDevice);
}

// Copies when another owner holds the store or when it borrows rows from another store, whether a
// view or one with own rows. Afterwards the bitmap owns a private store laid out fresh by Copy.
void TBitmap::MakeUnique()
{
    if (FData.use_count() > 1 || FData->SharesRows())
        FData = FData->Copy();
}

}  // namespace gfx

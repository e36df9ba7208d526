// TJPEGImage over libjpeg. libjpeg reports errors through error_exit, which must not return:
// we longjmp back to the guarded step that called the library and raise EJPEG there, so no
// exception ever crosses libjpeg's C frames. Each guarded step keeps only trivially destructible
// locals, and everything it needs is allocated before it starts.
#include "framework/graphics/Jpeg.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <jpeglib.h>
#include <jerror.h>

#include "framework/rtl/Memory.h"
#include "framework/rtl/Parallel.h"

namespace gfx {

namespace {

// A JPEG packs at most a few hundred pixels into a byte of Huffman data, so a claim far beyond
// that is refused before anything is allocated from it.
constexpr uint64_t kPixelsPerInputByte = 1024;
constexpr uint64_t kPixelFloor = uint64_t(1) << 22;
constexpr long kMaxLibraryMemory = 1L << 30;  // coefficient buffers of progressive pictures
constexpr int kMaxScans = 500;                // progressive files with more scans are hostile

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    bool dataEnded = false;  // the stream ended before its end marker
};

void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings that mean picture data is missing or wrong: libjpeg goes on with grey or garbled
// pixels, which we refuse as a damaged file. The others (bytes before a marker, odd scan or JFIF
// fields, an unknown Adobe transform, a bad ICC marker) leave every pixel decoded from the file.
bool LosesPixels(int code)
{
    return code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE || code == JWRN_ARITH_BAD_CODE ||
           code == JWRN_MUST_RESYNC;
}

// A stream that ends early is damaged when data of the picture was still to come. In one
// Huffman-coded scan holding every component, the entropy decoder says so itself (a missing bit
// gives JWRN_HIT_MARKER), so an end that only the end marker misses, as some writers leave it,
// still decodes whole. In pictures of several scans or arithmetic coding the end cannot be told
// from a lost scan.
bool EndLosesPixels(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor) return true;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    return d->progressive_mode || d->arith_code || d->comps_in_scan < d->num_components;
}

// Warnings of damage end the guarded step as errors do; a stream that ended early is named as
// the reason of the damage it causes. Nothing is printed.
void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0) return;  // trace messages
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    const int code = err->pub.msg_code;
    if (code == JWRN_JPEG_EOF) {
        err->dataEnded = true;
        if (!EndLosesPixels(cinfo)) return;
    } else if (!LosesPixels(code)) {
        return;
    } else if (err->dataEnded) {
        err->pub.msg_code = JWRN_JPEG_EOF;
    }
    err->pub.error_exit(cinfo);
}
void OutputMessage(j_common_ptr) {}

void LimitScans(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        cinfo->err->msg_code = JERR_BAD_PROGRESSION;
        cinfo->err->error_exit(cinfo);
    }
}

void InitErrors(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.pub.output_message = OutputMessage;
}

struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    bool created = false;
    bool cmyk = false;
    Decoder() { InitErrors(err); cinfo.err = &err.pub; }
    ~Decoder() { if (created) jpeg_destroy_decompress(&cinfo); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

// Reads the header and chooses the output layout; false after a libjpeg error.
bool ReadHeaderGuarded(Decoder& d, const uint8_t* data, size_t size)
{
    if (setjmp(d.err.jump)) return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.progress.progress_monitor = LimitScans;
    d.cinfo.progress = &d.progress;
    d.cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
    jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d.cinfo, TRUE);
    if (d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK) {
        d.cmyk = true;
        d.cinfo.out_color_space = JCS_CMYK;
    } else {
        d.cinfo.out_color_space = JCS_EXT_BGRX;  // straight into the device layout
    }
    return true;
}

bool StartGuarded(Decoder& d)
{
    if (setjmp(d.err.jump)) return false;
    jpeg_start_decompress(&d.cinfo);
    return true;
}

// Decodes every row into rows[y]; CMYK rows go through scratch and are converted.
bool ReadRowsGuarded(Decoder& d, JSAMPROW* rows, uint8_t* scratch)
{
    if (setjmp(d.err.jump)) return false;
    j_decompress_ptr c = &d.cinfo;
    while (c->output_scanline < c->output_height) {
        JDIMENSION y = c->output_scanline;
        if (!d.cmyk) {
            if (jpeg_read_scanlines(c, rows + y, c->output_height - y) == 0) break;
            continue;
        }
        JSAMPROW in = scratch;
        if (jpeg_read_scanlines(c, &in, 1) == 0) break;
        uint8_t* out = rows[y];
        for (JDIMENSION x = 0; x < c->output_width; ++x, in += 4, out += 4) {
            // Stored inverted (255 is no ink), as Adobe writes CMYK. A file without the Adobe
            // marker is read the same way: such files are nearly always Adobe's with the marker
            // stripped, and ImageMagick and the browsers read them so.
            unsigned cc = in[0], m = in[1], yy = in[2], k = in[3];
            out[0] = static_cast<uint8_t>((yy * k + 127) / 255);
            out[1] = static_cast<uint8_t>((m * k + 127) / 255);
            out[2] = static_cast<uint8_t>((cc * k + 127) / 255);
            out[3] = 0xFF;
        }
    }
    return true;
}

// Decodes rows [begin, end) into rows[begin] on, the rows above only entropy-decoded; false after
// an error or any warning (the picture is then decoded again in one pass, which reports it).
bool DecodeBandGuarded(Decoder& d, JSAMPROW* rows, JDIMENSION begin, JDIMENSION end)
{
    if (setjmp(d.err.jump)) return false;
    j_decompress_ptr c = &d.cinfo;
    jpeg_start_decompress(c);
    if (begin > 0 && jpeg_skip_scanlines(c, begin) != begin) return false;
    while (c->output_scanline < end) {
        const JDIMENSION y = c->output_scanline;
        if (jpeg_read_scanlines(c, rows + y, end - y) == 0) return false;
    }
    return d.err.pub.num_warnings == 0 && !d.err.dataEnded;
}

[[noreturn]] void RaiseJpegError(int code) { throw EJPEG(code); }

struct Encoder {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    Encoder() { InitErrors(err); cinfo.err = &err.pub; }
    ~Encoder()
    {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
};

bool EncodeGuarded(Encoder& e, JSAMPROW* rows, int width, int height, J_COLOR_SPACE space, int components,
                   int quality)
{
    if (setjmp(e.err.jump)) return false;
    jpeg_create_compress(&e.cinfo);
    e.created = true;
    jpeg_mem_dest(&e.cinfo, &e.buffer, &e.size);
    e.cinfo.image_width = static_cast<JDIMENSION>(width);
    e.cinfo.image_height = static_cast<JDIMENSION>(height);
    e.cinfo.input_components = components;
    e.cinfo.in_color_space = space;
    jpeg_set_defaults(&e.cinfo);  // baseline YCbCr, three components
    jpeg_set_quality(&e.cinfo, quality, TRUE);
    jpeg_start_compress(&e.cinfo, TRUE);
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        JDIMENSION y = e.cinfo.next_scanline;
        if (jpeg_write_scanlines(&e.cinfo, rows + y, e.cinfo.image_height - y) == 0) break;
    }
    jpeg_finish_compress(&e.cinfo);
    return true;
}

TGraphic* CreateJpeg() { return new TJPEGImage; }

}  // namespace

EJPEG::EJPEG(int code) : rtl::EInvalidGraphic(rtl::Format("JPEG error #%d", {code})), FCode(code) {}

namespace {

// Pictures of at least this many pixels per band are decoded in bands side by side.
constexpr int64_t kPixelsPerBand = int64_t(1) << 21;

// Decodes a Huffman-coded picture of one pass (not progressive) at full size in `bands` bands of
// whole iMCU rows side by side, each band by a decoder of its own that skips the rows above it;
// the pixels are those of one pass. False when a band met anything but a clean decode.
bool DecodeInBands(const uint8_t* data, size_t size, const jpeg_decompress_struct& whole, JSAMPROW* rows, int bands)
{
    const int unit = whole.max_v_samp_factor * DCTSIZE;
    const JDIMENSION height = whole.output_height;
    const int units = int((height + JDIMENSION(unit) - 1) / JDIMENSION(unit));
    std::atomic<bool> clean{true};
    rtl::ParallelBands(units, bands, bands, [&](int first, int last) {
        if (!clean) return;
        Decoder d;
        const JDIMENSION begin = JDIMENSION(first) * JDIMENSION(unit);
        const JDIMENSION end = std::min(height, JDIMENSION(last) * JDIMENSION(unit));
        if (!ReadHeaderGuarded(d, data, size) || d.cinfo.out_color_space != whole.out_color_space ||
            !DecodeBandGuarded(d, rows, begin, end) || d.cinfo.output_width != whole.output_width ||
            d.cinfo.output_height != height)
            clean = false;
    });
    return clean;
}

// Decodes at 1/reduction of the full size (1, 2, 4 or 8), rounded up; a large picture at full size
// in `bands` bands side by side (0: as many as are worth having, one on a helper thread, whose
// work already runs beside others').
void DecodeJpegAt(const uint8_t* data, size_t size, TBitmap& target, const std::function<int(int, int)>& reduction,
                  int bands = 0)
{
    Decoder d;
    if (!ReadHeaderGuarded(d, data, size)) RaiseJpegError(d.err.pub.msg_code);
    const uint64_t pixels = rtl::PixelCount(d.cinfo.image_width, d.cinfo.image_height);
    if (pixels > rtl::MaxDecodedPixels || pixels > kPixelFloor + uint64_t(size) * kPixelsPerInputByte)
        RaiseJpegError(JERR_IMAGE_TOO_BIG);
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = unsigned(reduction(int(d.cinfo.image_width), int(d.cinfo.image_height)));
    if (!StartGuarded(d)) RaiseJpegError(d.err.pub.msg_code);

    int width = static_cast<int>(d.cinfo.output_width), height = static_cast<int>(d.cinfo.output_height);
    // Every row is written by the decoder (libjpeg pads a short stream), so the store starts unfilled.
    auto store = TBitmapData::Create(width, height, TPixelFormat::pfDevice, false);
    std::vector<JSAMPROW> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = store->Row(y);
    if (bands == 0) bands = rtl::OnHelperThread() ? 1 : rtl::ThreadCount(int64_t(pixels), kPixelsPerBand);
    if (bands > 1 && d.cinfo.scale_denom == 1 && !d.cmyk && !d.cinfo.progressive_mode && !d.cinfo.arith_code &&
        DecodeInBands(data, size, d.cinfo, rows.data(), bands)) {
        target.SetData(std::move(store));
        return;
    }
    std::vector<uint8_t> scratch(d.cmyk ? static_cast<size_t>(width) * 4 : 0);
    if (!ReadRowsGuarded(d, rows.data(), scratch.data())) RaiseJpegError(d.err.pub.msg_code);
    if (d.cinfo.output_scanline < d.cinfo.output_height) RaiseJpegError(JERR_INPUT_EOF);
    target.SetData(std::move(store));
}

}  // namespace

void DecodeJpeg(const uint8_t* data, size_t size, TBitmap& target)
{
    DecodeJpegAt(data, size, target, [](int, int) { return 1; });
}

void DecodeJpegInBands(const uint8_t* data, size_t size, TBitmap& target, int bands)
{
    DecodeJpegAt(data, size, target, [](int, int) { return 1; }, std::max(1, bands));
}

std::pair<int, int> JpegSize(const uint8_t* data, size_t size)
{
    Decoder d;
    if (!ReadHeaderGuarded(d, data, size)) RaiseJpegError(d.err.pub.msg_code);
    return {int(d.cinfo.image_width), int(d.cinfo.image_height)};
}

int JpegReduction(int64_t width, int64_t height, int64_t minWidth, int64_t minHeight)
{
    for (int reduction : {8, 4, 2})
        if ((width + reduction - 1) / reduction >= minWidth && (height + reduction - 1) / reduction >= minHeight)
            return reduction;
    return 1;
}

void DecodeJpegReduced(const uint8_t* data, size_t size, int minWidth, int minHeight, TBitmap& target)
{
    DecodeJpegAt(data, size, target,
                 [&](int width, int height) { return JpegReduction(width, height, minWidth, minHeight); });
}

void EncodeJpeg(const TBitmap& source, int quality, std::vector<uint8_t>& out)
{
    // libjpeg reads the device layout and 24-bit rows as they are; other formats convert first.
    TBitmap converted;
    const TBitmap* src = &source;
    TPixelFormat pf = source.PixelFormat();
    if (pf != TPixelFormat::pfDevice && pf != TPixelFormat::pf32bit && pf != TPixelFormat::pf24bit) {
        converted = source;
        converted.SetPixelFormat(TPixelFormat::pfDevice);
        src = &converted;
        pf = TPixelFormat::pfDevice;
    }
    bool wide = pf != TPixelFormat::pf24bit;
    int width = src->Width(), height = src->Height();
    if (width <= 0 || height <= 0) RaiseJpegError(JERR_EMPTY_IMAGE);
    std::vector<JSAMPROW> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = const_cast<JSAMPROW>(src->ScanLine(y));

    Encoder e;
    if (!EncodeGuarded(e, rows.data(), width, height, wide ? JCS_EXT_BGRX : JCS_EXT_BGR, wide ? 4 : 3, quality))
        RaiseJpegError(e.err.pub.msg_code);
    out.insert(out.end(), e.buffer, e.buffer + e.size);
}

// ---- TJPEGImage -----------------------------------------------------------------------

const TGraphicClass& TJPEGImage::StaticClass()
{
    static const TGraphicClass cls{"TJPEGImage", CreateJpeg};
    return cls;
}

void TJPEGImage::DecodeBytes(const uint8_t* data, size_t size, TBitmap& target) { DecodeJpeg(data, size, target); }

void TJPEGImage::EncodeBitmap(std::vector<uint8_t>& out) { EncodeJpeg(FBitmap, FQuality, out); }

void TJPEGImage::SetCompressionQuality(int quality)
{
    rtl::RangeCheck(quality, 1, 100);
    FQuality = quality;
}

void TJPEGImage::Compress()
{
    if (FBitmap.Empty()) return;
    std::vector<uint8_t> data;
    EncodeJpeg(FBitmap, FQuality, data);
    SetEncoded(std::move(data));
}

}  // namespace gfx

// Memory: how much this process can still be given, the pixel limits of a picture, and byte
// counts of pixels that saturate instead of wrapping.
#pragma once

#include <cstdint>

#include "framework/rtl/SysUtils.h"

namespace rtl {

// ---- pixel limits -------------------------------------------------------------------------------

// The most pixels a picture may have when its file does not hold them: compressed or drawn
// (JPEG, PNG, the platform codecs, metafiles). A few hundred bytes can claim any frame there, so
// what decoding or playing it makes is bounded here, before anything is allocated: 2^28 pixels,
// 1 GB in the device format.
constexpr uint64_t MaxDecodedPixels = uint64_t(1) << 28;

// The most pixels a bitmap may have when its rows lie in its file uncompressed (bitmap and TIFF
// files, and the device bitmaps made from such rows), which cannot claim more pixels than they
// hold bytes for. The memory check decides below it. A bitmap made at a size the user asked for
// is bounded by the memory check and the pixel store's own ceiling instead.
constexpr uint64_t MaxBitmapPixels = uint64_t(1) << 31;

// ---- byte counts --------------------------------------------------------------------------------

// width x height x bytesPerPixel, saturating at UINT64_MAX rather than wrapping; a negative or
// zero side gives 0. Every count of picture bytes goes through it.
constexpr uint64_t PixelBytes(int64_t width, int64_t height, uint64_t bytesPerPixel)
{
    if (width <= 0 || height <= 0 || bytesPerPixel == 0) return 0;
    const uint64_t w = uint64_t(width), h = uint64_t(height);
    if (w > UINT64_MAX / h) return UINT64_MAX;
    const uint64_t pixels = w * h;
    return pixels > UINT64_MAX / bytesPerPixel ? UINT64_MAX : pixels * bytesPerPixel;
}

// The number of pixels of width x height, saturating as PixelBytes does.
constexpr uint64_t PixelCount(int64_t width, int64_t height) { return PixelBytes(width, height, 1); }

// a + b, saturating at UINT64_MAX: a sum of byte counts too large for 64 bits is never free.
constexpr uint64_t SaturatingSum(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// ---- memory free now ----------------------------------------------------------------------------

// Bytes this process can still be given, the tightest of: the system's MemAvailable, the room left
// in its memory cgroups (CgroupMemoryLeft) and the room left under its address-space and data
// limits (RLIMIT_AS, RLIMIT_DATA) beyond what it maps already. UINT64_MAX when none is known.
// Read anew on every call. An operation that makes several buffers at once compares their sum
// with it; memory that other work is about to take counts against it too.
uint64_t AvailableMemory();

// The least room left in the memory cgroup of the process that procFolder describes (its "cgroup"
// and "mountinfo" files) or in any cgroup above it: memory.max less memory.current (cgroup v2),
// memory.limit_in_bytes less memory.usage_in_bytes (v1), the inactive file cache counting as room
// since the kernel reclaims it first. UINT64_MAX when no cgroup limits the process's memory.
uint64_t CgroupMemoryLeft(const String& procFolder = "/proc/self");

}  // namespace rtl

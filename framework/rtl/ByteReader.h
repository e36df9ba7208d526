// Bounds-checked reads of outside bytes: a view over bytes read at an offset or at a cursor, 8, 16
// and 32 bits in either byte order. Every read is checked against the end of the view it is made
// on, so a reader sized to a header or a record can read nothing beyond it. TByteWriter makes
// outside bytes the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "framework/rtl/Classes.h"

namespace rtl {

enum class TByteOrder { LittleEndian, BigEndian };

// EReadError "Read beyond the end of the data"
[[noreturn]] void RaiseReadBeyondEnd();
// EWriteError "Write beyond the end of the data"
[[noreturn]] void RaiseWriteBeyondEnd();

class TByteReader {
public:
    TByteReader() = default;
    TByteReader(const uint8_t* data, size_t size, TByteOrder order = TByteOrder::LittleEndian)
        : FData(data), FSize(data ? size : 0), FOrder(order)
    {
    }
    explicit TByteReader(std::span<const uint8_t> bytes, TByteOrder order = TByteOrder::LittleEndian)
        : TByteReader(bytes.data(), bytes.size(), order)
    {
    }
    // The next `count` bytes of the stream, kept by the reader and its parts; EReadError "Stream
    // read error" when the stream holds fewer.
    static TByteReader FromStream(TStream& stream, size_t count, TByteOrder order = TByteOrder::LittleEndian);
    // The same, except that bytes past the end of the stream read as zeros.
    static TByteReader FromStreamPadded(TStream& stream, size_t count, TByteOrder order = TByteOrder::LittleEndian);
    // The `count` bytes at `offset`, as FromStreamPadded; an offset outside the stream reads as
    // zeros throughout.
    static TByteReader FromStreamPaddedAt(TStream& stream, int64_t offset, size_t count,
                                          TByteOrder order = TByteOrder::LittleEndian);

    const uint8_t* Data() const { return FData; }
    size_t Size() const { return FSize; }
    TByteOrder Order() const { return FOrder; }
    void SetOrder(TByteOrder order) { FOrder = order; }

    // True when the `count` bytes at `at` lie inside the view.
    bool Has(size_t at, size_t count) const { return at <= FSize && count <= FSize - at; }

    // Reads at an offset from the view's start.
    uint8_t U8(size_t at) const { return *Bytes(at, 1); }
    uint16_t U16(size_t at) const
    {
        const uint8_t* p = Bytes(at, 2);
        return FOrder == TByteOrder::LittleEndian ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
    }
    uint32_t U32(size_t at) const
    {
        const uint8_t* p = Bytes(at, 4);
        if (FOrder == TByteOrder::LittleEndian)
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
    int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }

    // The `count` bytes at `at` as a view of their own, in the same byte order.
    TByteReader Part(size_t at, size_t count) const
    {
        TByteReader part(Bytes(at, count), count, FOrder);
        part.FStore = FStore;
        return part;
    }
    // Everything from `at` to the end.
    TByteReader From(size_t at) const
    {
        Bytes(at, 0);
        return Part(at, FSize - at);
    }

    // The cursor: reads at Position() that move it past what they read.
    size_t Position() const { return FPosition; }
    size_t Remaining() const { return FSize - FPosition; }
    void Seek(size_t at)
    {
        Bytes(at, 0);
        FPosition = at;
    }
    void Skip(size_t count)
    {
        Bytes(FPosition, count);
        FPosition += count;
    }
    uint8_t ReadU8() { return Advance(U8(FPosition), 1); }
    uint16_t ReadU16() { return Advance(U16(FPosition), 2); }
    uint32_t ReadU32() { return Advance(U32(FPosition), 4); }
    int16_t ReadI16() { return Advance(I16(FPosition), 2); }
    int32_t ReadI32() { return Advance(I32(FPosition), 4); }

private:
    static TByteReader Keep(std::shared_ptr<std::vector<uint8_t>> store, TByteOrder order);
    const uint8_t* Bytes(size_t at, size_t count) const
    {
        if (!Has(at, count)) RaiseReadBeyondEnd();
        return FData + at;
    }
    template <class T>
    T Advance(T value, size_t count)
    {
        FPosition += count;
        return value;
    }

    std::shared_ptr<const std::vector<uint8_t>> FStore;  // the bytes, when the reader keeps them
    const uint8_t* FData = nullptr;
    size_t FSize = 0;
    size_t FPosition = 0;
    TByteOrder FOrder = TByteOrder::LittleEndian;
};

// Outside bytes made in order: numbers of 8, 16 and 32 bits in either byte order and runs of bytes
// appended at the end, and numbers put back over bytes already made (a size or an offset known
// only later). A put is checked against the end of what has been made.
class TByteWriter {
public:
    explicit TByteWriter(TByteOrder order = TByteOrder::LittleEndian) : FOrder(order) {}

    const uint8_t* Data() const { return FBytes.data(); }
    uint8_t* Data() { return FBytes.data(); }
    size_t Size() const { return FBytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return FBytes; }
    // The bytes made, leaving the writer empty.
    std::vector<uint8_t> Take() { return std::exchange(FBytes, {}); }
    void Clear() { FBytes.clear(); }
    void Reserve(size_t count) { FBytes.reserve(count); }
    void SetOrder(TByteOrder order) { FOrder = order; }

    // Appended at the end.
    void WriteU8(uint8_t value) { FBytes.push_back(value); }
    void WriteU16(uint16_t value) { PutU16(Grow(2), value); }
    void WriteU32(uint32_t value) { PutU32(Grow(4), value); }
    void WriteI16(int16_t value) { WriteU16(static_cast<uint16_t>(value)); }
    void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
    void WriteBytes(const void* data, size_t count)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (count) FBytes.insert(FBytes.end(), bytes, bytes + count);
    }
    void WriteZeros(size_t count) { FBytes.resize(FBytes.size() + count, 0); }

    // Put over the bytes at `at`, which must have been made already.
    void PutU8(size_t at, uint8_t value) { *At(at, 1) = value; }
    void PutU16(size_t at, uint16_t value)
    {
        uint8_t* p = At(at, 2);
        const bool little = FOrder == TByteOrder::LittleEndian;
        p[little ? 0 : 1] = static_cast<uint8_t>(value);
        p[little ? 1 : 0] = static_cast<uint8_t>(value >> 8);
    }
    void PutU32(size_t at, uint32_t value)
    {
        uint8_t* p = At(at, 4);
        for (size_t i = 0; i < 4; ++i)
            p[FOrder == TByteOrder::LittleEndian ? i : 3 - i] = static_cast<uint8_t>(value >> (8 * i));
    }

    // Writes what has been made to the stream (EWriteError when it takes less) and empties the
    // writer.
    void Flush(TStream& stream);

private:
    // Makes room for `count` more bytes and gives the offset where they start.
    size_t Grow(size_t count)
    {
        const size_t at = FBytes.size();
        FBytes.resize(at + count);
        return at;
    }
    uint8_t* At(size_t at, size_t count)
    {
        if (at > FBytes.size() || count > FBytes.size() - at) RaiseWriteBeyondEnd();
        return FBytes.data() + at;
    }

    std::vector<uint8_t> FBytes;
    TByteOrder FOrder = TByteOrder::LittleEndian;
};

}  // namespace rtl

/*
 * Checks TByteReader, a bounds-checked view of bytes read by offset or through a cursor in either
 * byte order, and TByteWriter, which builds such bytes. Any read outside a view raises EReadError
 * with one message, and any put outside what a writer holds raises EWriteError and changes
 * nothing. A reader can be cut from a stream, or padded with zeros where the stream ends. Parts
 * cut from a reader keep their bytes after that reader is gone.
 */
#include "framework/rtl/ByteReader.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rtl;

namespace {

// Bytes 4 and 5 (FE FF) make a negative 16-bit value in either order: -2 read little-endian, -257
// read big-endian.
const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0x80, 0x00};

// Returns true only if read raises EReadError. A wrong message still returns true but records a
// failure, and any other exception passes on to the test.
bool ReadsBeyondTheEnd(const std::function<void()>& read)
{
    try {
        read();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Read beyond the end of the data");
        return true;
    }
    return false;
}

}  // namespace

TEST(ByteReader, ValuesInEitherByteOrder)
{
    // For example, U32(4) over FE FF 80 00 is 0x0080FFFE little-endian and 0xFEFF8000 big-endian.
    // The big-endian I32 is that bit pattern cast to a negative int32_t.
    const struct {
        TByteOrder order;
        uint16_t u16at0, u16at4;
        uint32_t u32at0, u32at4;
        int16_t i16at4;
        int32_t i32at4;
    } cases[] = {
        {TByteOrder::LittleEndian, 0x0201, 0xFFFE, 0x04030201, 0x0080FFFE, -2, 0x0080FFFE},
        {TByteOrder::BigEndian, 0x0102, 0xFEFF, 0x01020304, 0xFEFF8000, -257, int32_t(0xFEFF8000)},
    };
    for (const auto& c : cases) {
        const TByteReader r(kBytes, sizeof kBytes, c.order);
        EXPECT_EQ(r.U8(6), 0x80);
        EXPECT_EQ(r.U16(0), c.u16at0);
        EXPECT_EQ(r.U16(4), c.u16at4);
        EXPECT_EQ(r.U32(0), c.u32at0);
        EXPECT_EQ(r.U32(4), c.u32at4);
        EXPECT_EQ(r.I16(4), c.i16at4);
        EXPECT_EQ(r.I32(4), c.i32at4);
        EXPECT_EQ(r.Part(4, 4).U16(0), c.u16at4);  // a part keeps the order
    }
}

TEST(ByteReader, EveryReadStopsAtTheEndOfItsView)
{
    const TByteReader r(kBytes, sizeof kBytes);
    // The part covers bytes 2 to 5, so part.U16(3) would read byte 6. That byte is present in the
    // whole but outside the part, and must be refused.
    const TByteReader part = r.Part(2, 4);
    const struct {
        const char* what;
        std::function<void()> read;
        bool beyond;
    } cases[] = {
        {"last byte", [&] { r.U8(7); }, false},
        {"byte at the end", [&] { r.U8(8); }, true},
        {"last 32 bits", [&] { r.U32(4); }, false},
        {"32 bits over the end", [&] { r.U32(5); }, true},
        {"16 bits over the end", [&] { r.U16(7); }, true},
        {"offset that wraps", [&] { r.U32(SIZE_MAX - 1); }, true},
        {"part's last 16 bits", [&] { part.U16(2); }, false},
        {"part's end, inside the whole", [&] { part.U16(3); }, true},
        {"part over the end", [&] { r.Part(6, 3); }, true},
        {"empty part at the end", [&] { r.Part(8, 0); }, false},
        {"from beyond the end", [&] { r.From(9); }, true},
        {"empty view", [&] { TByteReader().U8(0); }, true},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadsBeyondTheEnd(c.read), c.beyond) << c.what;
    // 8 + 0 fits exactly at the end and 4 + 5 = 9 does not. 1 + SIZE_MAX wraps to 0 in size_t yet
    // must be refused, just as U32(SIZE_MAX - 1) above, whose end would wrap to 2.
    EXPECT_TRUE(r.Has(8, 0));
    EXPECT_FALSE(r.Has(4, 5));
    EXPECT_FALSE(r.Has(1, SIZE_MAX));
}

TEST(ByteReader, CursorMovesPastWhatItReads)
{
    // ReadU16 takes bytes 0-1 as 0x0102 and ReadU8 takes byte 2. Skip passes byte 3, and ReadI16
    // takes FE FF as -257, leaving the cursor at 6 with 2 bytes left.
    TByteReader r(kBytes, sizeof kBytes, TByteOrder::BigEndian);
    EXPECT_EQ(r.ReadU16(), 0x0102);
    EXPECT_EQ(r.ReadU8(), 0x03);
    r.Skip(1);
    EXPECT_EQ(r.ReadI16(), -257);
    EXPECT_EQ(r.Position(), 6u);
    EXPECT_EQ(r.Remaining(), 2u);
    // A read that does not fit leaves the cursor where it was.
    EXPECT_TRUE(ReadsBeyondTheEnd([&] { r.ReadU32(); }));
    EXPECT_TRUE(ReadsBeyondTheEnd([&] { r.Skip(3); }));
    EXPECT_EQ(r.Position(), 6u);
    r.Seek(0);
    EXPECT_EQ(r.ReadU32(), 0x01020304u);
    EXPECT_TRUE(ReadsBeyondTheEnd([&] { r.Seek(9); }));
}

TEST(ByteReader, FromAStreamKeepsItsBytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(kBytes, sizeof kBytes);
    // From position 2, FromStream takes 03 04 FE FF and moves the stream to 6. A reader made
    // without an order reads them little-endian as 0xFFFE0403.
    stream.SetPosition(2);
    TByteReader part;
    {
        const TByteReader r = TByteReader::FromStream(stream, 4);
        EXPECT_EQ(stream.Position(), 6);
        EXPECT_EQ(r.U32(0), 0xFFFE0403u);
        part = r.Part(2, 2);
    }
    EXPECT_EQ(part.U16(0), 0xFFFE);  // outlives the reader it came from
    try {
        // Only 2 bytes remain after position 6, so asking for 3 raises the stream's EReadError
        // rather than giving a shorter reader.
        TByteReader::FromStream(stream, 3);
        ADD_FAILURE() << "a short stream read";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
}

TEST(ByteReader, PaddedStreamReadsGiveZerosWhereTheStreamEnds)
{
    TMemoryStream stream;
    stream.WriteBuffer(kBytes, sizeof kBytes);
    const struct {
        const char* what;
        int64_t offset;  // < 0 for the stream's position (6)
        size_t count;
        uint32_t first32;  // big-endian
        uint8_t last;
    } cases[] = {
        {"inside", 2, 4, 0x0304FEFF, 0xFF},
        {"past the end", 6, 6, 0x80000000, 0x00},
        {"from the position", -1, 4, 0x80000000, 0x00},
        {"at the end", 8, 4, 0, 0},
        {"far beyond", 1000, 4, 0, 0},
        {"before the start", -5, 4, 0, 0},
    };
    for (const auto& c : cases) {
        stream.SetPosition(6);
        // An offset of -1 calls FromStreamPadded at the current position 6, and -5 calls
        // FromStreamPaddedAt with offset -1, before the start. For example, offset 6 with count 6
        // yields 80 00 and then four zeros, so first32 is 0x80000000.
        const TByteReader r = c.offset == -1 ? TByteReader::FromStreamPadded(stream, c.count, TByteOrder::BigEndian)
                                             : TByteReader::FromStreamPaddedAt(stream, c.offset == -5 ? -1 : c.offset,
                                                                               c.count, TByteOrder::BigEndian);
        ASSERT_EQ(r.Size(), c.count) << c.what;
        EXPECT_EQ(r.U32(0), c.first32) << c.what;
        EXPECT_EQ(r.U8(c.count - 1), c.last) << c.what;
    }
}

TEST(ByteWriter, MakesTheBytesTheReaderReads)
{
    const struct {
        TByteOrder order;
        std::vector<uint8_t> expected;
    } cases[] = {
        {TByteOrder::LittleEndian, {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0x80, 0x00, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x7F}},
        {TByteOrder::BigEndian, {0x01, 0x03, 0x02, 0xFE, 0xFF, 0x80, 0x00, 0x04, 0xFE, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        // The two orders write the same values in different sequences so that 1 + 2 + 1 + 4 bytes
        // come before the I16 and it lands at offset 8, with the I32 at 10.
        TByteWriter w(c.order);
        w.WriteU8(0x01);
        if (c.order == TByteOrder::LittleEndian) {
            w.WriteU16(0x0302);
            w.WriteU8(0x04);
            w.WriteU32(0x0080FFFE);
            w.WriteI16(-257);
            w.WriteI32(INT32_MAX);
        } else {
            w.WriteU16(0x0302);
            w.WriteU32(0xFEFF8000);
            w.WriteU8(0x04);
            w.WriteI16(-257);
            w.WriteI32(INT32_MAX);
        }
        EXPECT_EQ(w.Bytes(), c.expected);
        // What is written reads back through a reader of the same order.
        const TByteReader r(w.Data(), w.Size(), c.order);
        EXPECT_EQ(r.I16(8), -257);
        EXPECT_EQ(r.I32(10), INT32_MAX);
    }
}

TEST(ByteWriter, PutsOverWhatIsMadeAndNothingBeyond)
{
    // The default writer lays 0xAABBCCDD at 0 as DD CC BB AA. PutU8(1) then overwrites the CC with
    // 0x55.
    TByteWriter w;
    w.WriteZeros(6);
    w.PutU32(0, 0xAABBCCDD);
    w.PutU16(4, 0x1122);
    w.PutU8(1, 0x55);
    EXPECT_EQ(w.Bytes(), (std::vector<uint8_t>{0xDD, 0x55, 0xBB, 0xAA, 0x22, 0x11}));
    // Each put ends past the 6 bytes held: PutU32(3) needs bytes 3 to 6 and PutU16(5) needs bytes
    // 5 and 6. Unlike the Write calls, a put never grows the writer.
    const struct {
        const char* what;
        std::function<void()> put;
    } beyond[] = {
        {"32 bits over the end", [&] { w.PutU32(3, 1); }},
        {"16 bits over the end", [&] { w.PutU16(5, 1); }},
        {"byte at the end", [&] { w.PutU8(6, 1); }},
        {"offset that wraps", [&] { w.PutU32(SIZE_MAX - 1, 1); }},
        {"into an empty writer", [] { TByteWriter().PutU8(0, 1); }},
    };
    for (const auto& c : beyond) {
        try {
            c.put();
            ADD_FAILURE() << c.what << ": written";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), "Write beyond the end of the data") << c.what;
        }
    }
    EXPECT_EQ(w.Size(), 6u);  // a refused put changes nothing
    EXPECT_EQ(w.Bytes()[5], 0x11);
}

TEST(ByteWriter, RunsOfBytesAndTheStream)
{
    TByteWriter w;
    std::vector<uint8_t> run(5000);
    for (size_t i = 0; i < run.size(); ++i) run[i] = uint8_t(i * 7);
    w.WriteU8(9);
    w.WriteBytes(run.data(), run.size());  // grows the store while copying
    w.WriteBytes(nullptr, 0);
    ASSERT_EQ(w.Size(), 5001u);
    EXPECT_TRUE(std::equal(run.begin(), run.end(), w.Data() + 1));

    TMemoryStream stream;
    // Flush appends every byte to the stream and empties the writer. The next Flush therefore adds
    // only 0xBEEF, as EF at 5001 and BE at 5002, and Take then returns an empty vector.
    w.Flush(stream);
    EXPECT_EQ(stream.Size(), 5001);
    EXPECT_EQ(w.Size(), 0u);
    w.WriteU16(0xBEEF);
    w.Flush(stream);
    EXPECT_EQ(stream.Size(), 5003);
    EXPECT_EQ(stream.Memory()[5001], 0xEF);
    EXPECT_EQ(w.Take(), std::vector<uint8_t>{});
}

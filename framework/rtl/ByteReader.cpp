/*
 * Builds readers that own their bytes. Each FromStream variant reads into a zero-filled shared
 * vector, and Keep hands it to the reader, whose Part and From views share it so the bytes outlive
 * the stream. Also defines the raisers that the inline bounds checks call, and the writer's Flush.
 */
#include "framework/rtl/ByteReader.h"

namespace rtl {

void RaiseReadBeyondEnd() { throw EReadError("Read beyond the end of the data"); }

void RaiseWriteBeyondEnd() { throw EWriteError("Write beyond the end of the data"); }

namespace {

// Reads what the stream holds of count bytes; the rest stays zero.
void ReadPadded(TStream& stream, uint8_t* to, size_t count)
{
    for (size_t done = 0; done < count;) {
        const int64_t n = stream.Read(to + done, int64_t(count - done));
        // A short or failed read ends the loop; bytes not reached keep the zeros the vector was
        // made with.
        if (n <= 0) break;
        done += size_t(n);
    }
}

}  // namespace

TByteReader TByteReader::Keep(std::shared_ptr<std::vector<uint8_t>> store, TByteOrder order)
{
    // The view takes the vector's data pointer before the move, which leaves the buffer where it
    // is.
    TByteReader reader(store->data(), store->size(), order);
    reader.FStore = std::move(store);
    return reader;
}

TByteReader TByteReader::FromStream(TStream& stream, size_t count, TByteOrder order)
{
    auto store = std::make_shared<std::vector<uint8_t>>(count);
    stream.ReadBuffer(store->data(), int64_t(count));
    return Keep(std::move(store), order);
}

TByteReader TByteReader::FromStreamPadded(TStream& stream, size_t count, TByteOrder order)
{
    auto store = std::make_shared<std::vector<uint8_t>>(count);
    ReadPadded(stream, store->data(), count);
    return Keep(std::move(store), order);
}

TByteReader TByteReader::FromStreamPaddedAt(TStream& stream, int64_t offset, size_t count, TByteOrder order)
{
    auto store = std::make_shared<std::vector<uint8_t>>(count);
    // With offset 100 on a 50-byte stream there is no seek, and the reader holds count zeros.
    if (offset >= 0 && offset < stream.Size()) {
        stream.Seek(offset, TSeekOrigin::soBeginning);
        ReadPadded(stream, store->data(), count);
    }
    return Keep(std::move(store), order);
}

void TByteWriter::Flush(TStream& stream)
{
    if (!FBytes.empty()) stream.WriteBuffer(FBytes.data(), int64_t(FBytes.size()));
    FBytes.clear();
}

}  // namespace rtl

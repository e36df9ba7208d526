/*
 * Exercises the rtl streams, lists and whole-read helpers, checking each returned value or the
 * exact message of the exception raised. File tests work in a TempFolderFixture folder. The
 * full-disk and memory tests run their code under RunOnSmallDisk or RunLimited, so the failure
 * they need comes from the system itself. Whole reads must refuse data that is too large, naming
 * the source and its size, before any allocation could fail.
 */
#include "framework/rtl/Classes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/common/AsUser.h"
#include "tests/common/PeakMemory.h"
#include "tests/rtl/TempFolder.h"

using namespace rtl;

namespace {

// Runs f and returns the message of the E it raises, or "(nothing raised)". An exception of any
// other type passes through and fails the test.
template <class E, class F>
std::string MessageOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

}  // namespace

TEST(Streams, MemoryStreamReadsAndWrites)
{
    // Writing leaves the position at the end, 6. From 2, ReadBuffer(3) gets "cde" and stops at 5,
    // so Read(8) returns only the 1 byte left, and then 0.
    TMemoryStream m;
    m.WriteBuffer("abcdef", 6);
    EXPECT_EQ(m.Size(), 6);
    EXPECT_EQ(m.Position(), 6);
    m.SetPosition(2);
    char buf[8] = {};
    m.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "cde");
    EXPECT_EQ(m.Read(buf, 8), 1);  // only what is left
    EXPECT_EQ(m.Read(buf, 8), 0);
    m.SetPosition(10);  // writing past the end fills the gap with zeros
    m.WriteBuffer("z", 1);
    EXPECT_EQ(m.Size(), 11);
    EXPECT_EQ(m.Memory()[7], 0);
    // Cutting the size below the position pulls the position back to the new end, 3.
    m.SetSize(3);
    EXPECT_EQ(m.Position(), 3);
}

TEST(Streams, ReadingPastTheEndRaises)
{
    TempFolderFixture tmp;
    const String file = tmp.File("four.bin");
    TempFolderFixture::Put(file, "1234");
    char buf[8];

    TMemoryStream m;
    m.LoadFromFile(file);
    EXPECT_EQ(m.Size(), 4);
    EXPECT_EQ(m.Position(), 0);
    m.SetPosition(2);
    // ReadBuffer wants the whole count. From position 2 of 4 bytes only 2 are left, so it raises
    // rather than returning 2 as Read would.
    EXPECT_EQ(MessageOf<EReadError>([&] { m.ReadBuffer(buf, 3); }), "Stream read error");

    TFileStream f(file, fmOpenRead | fmShareDenyNone);
    f.ReadBuffer(buf, 4);
    EXPECT_EQ(MessageOf<EReadError>([&] { f.ReadBuffer(buf, 1); }), "Stream read error");
}

TEST(Streams, FileStreamModes)
{
    TempFolderFixture tmp;
    const String file = tmp.File("s.bin");
    {
        TFileStream f(file, fmCreate);
        f.WriteBuffer("hello", 5);
    }
    {
        // fmOpenReadWrite keeps the existing "hello", so seeking to soEnd and writing one byte
        // makes 6.
        TFileStream f(file, fmOpenReadWrite);
        f.Seek(0, TSeekOrigin::soEnd);
        f.WriteBuffer("!", 1);
        EXPECT_EQ(f.Size(), 6);
    }
    {
        TFileStream f(file, fmOpenRead);
        EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
    }
    TMemoryStream m;
    m.WriteBuffer("replaced", 8);
    m.SaveToFile(file);  // replaces the longer file whole
    EXPECT_EQ(TempFolderFixture::Get(file), "replaced");

    TMemoryStream copy;
    TFileStream src(file, fmOpenRead | fmShareDenyNone);
    src.SetPosition(3);
    // src stands at 3, yet a count of 0 makes CopyFrom copy from the start, returning all 8 bytes.
    EXPECT_EQ(copy.CopyFrom(src, 0), 8);  // 0 copies the whole source from its start
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.Memory()), 8), "replaced");
}

TEST(Streams, ReadAtLeavesThePositionAndStopsAtTheEnd)
{
    TempFolderFixture tmp;
    const String file = tmp.File("at.bin");
    TempFolderFixture::Put(file, "0123456789");
    TFileStream f(file, fmOpenRead | fmShareDenyNone);
    f.SetPosition(2);
    char buf[8] = {};
    // ReadAt reads at an absolute offset and leaves Position at 2. At 8 of 10 bytes it returns the
    // 2 left, and at 10 it returns 0. The following ReadBuffer still starts at 2 and gets "23".
    EXPECT_EQ(f.ReadAt(5, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "567");
    EXPECT_EQ(f.Position(), 2);
    EXPECT_EQ(f.ReadAt(8, buf, 8), 2) << "short at the end of the file";
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(f.ReadAt(10, buf, 4), 0);
    f.ReadBuffer(buf, 2);
    EXPECT_EQ(std::string(buf, 2), "23");
}

TEST(Streams, OpenAndCreateErrorsNameTheFileAndTheReason)
{
    TempFolderFixture tmp;
    const String missing = tmp.File("none.bin");
    // Each message quotes the path and then gives the system's reason, as in "No such file or
    // directory".
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f(missing, fmOpenRead | fmShareDenyNone); }),
              "Cannot open file \"" + missing + "\". No such file or directory");
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TMemoryStream().LoadFromFile(tmp.Path()); }),
              "Cannot open file \"" + tmp.Path() + "\". Is a directory");
    const String noFolder = tmp.File("no/such.bin");
    EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream f(noFolder, fmCreate); }),
              "Cannot create file \"" + noFolder + "\". No such file or directory");
}

// A full disk: a small file system filled up, mounted for the test alone.
TEST(FullDisk, WriteErrorNamesTheFileAndTheReason)
{
    TempFolderFixture tmp;
    ASSERT_FALSE(tmp.Path().empty());
    // The disk is 16 KiB. The filler writes 4096-byte blocks, at most 16, and stops at the first
    // failed write, so the disk is full before either 64 KiB write.
    testuser::RunOnSmallDisk(tmp.Path(), 16 * 1024, [&] {
        TempFolderFixture::Put(tmp.File("kept.bin"), "old contents");
        {
            std::ofstream filler(tmp.File("filler"), std::ios::binary);
            const std::string block(4096, 'x');
            for (int i = 0; i < 16 && filler.write(block.data(), block.size()); ++i) {}
        }
        const std::string big(64 * 1024, 'y');
        const String direct = tmp.File("direct.bin");
        EXPECT_EQ(MessageOf<EWriteError>([&] {
                      TFileStream f(direct, fmCreate);
                      f.WriteBuffer(big.data(), int64_t(big.size()));
                  }),
                  "Stream write error \"" + direct + "\". No space left on device");
        // SaveToFile over kept.bin fails with the same kind of message, and kept.bin still reads
        // its old contents afterwards.
        TMemoryStream m;
        m.WriteBuffer(big.data(), int64_t(big.size()));
        const String kept = tmp.File("kept.bin");
        EXPECT_EQ(MessageOf<EWriteError>([&] { m.SaveToFile(kept); }),
                  "Stream write error \"" + kept + "\". No space left on device");
        EXPECT_EQ(TempFolderFixture::Get(kept), "old contents");
        // The system's reason comes with the error, so that a caller can tell a full disk.
        for (bool direct : {true, false}) {
            try {
                if (direct) {
                    TFileStream f(tmp.File("direct.bin"), fmCreate);
                    f.WriteBuffer(big.data(), int64_t(big.size()));
                } else {
                    m.SaveToFile(kept);
                }
                ADD_FAILURE() << "written on a full disk";
            } catch (const EWriteError& e) {
                EXPECT_EQ(e.OSError(), ENOSPC) << direct;
            }
        }
    });
}

TEST(Streams, SpecialFilesAreRefusedWithoutWaiting)
{
    TempFolderFixture tmp;
    const String fifo = tmp.File("pipe.jpg");
    // Opening the fifo, creating over it and opening the character device /dev/zero each raise
    // "Not a regular file" instead of blocking.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Nobody writes to the pipe: a blocking open would never return.
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f(fifo, fmOpenRead | fmShareDenyNone); }),
              "Cannot open file \"" + fifo + "\". Not a regular file");
    EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream f(fifo, fmCreate); }),
              "Cannot create file \"" + fifo + "\". Not a regular file");
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f("/dev/zero", fmOpenRead); }),
              "Cannot open file \"/dev/zero\". Not a regular file");
}

TEST(Lists, IndexErrors)
{
    TList<int> list;
    list.Add(10);
    list.Add(20);
    EXPECT_EQ(list[1], 20);
    // A read, Delete or Insert at an index out of range raises EListError naming the index,
    // negative ones included.
    EXPECT_EQ(MessageOf<EListError>([&] { list[2]; }), "List index out of bounds (2)");
    EXPECT_EQ(MessageOf<EListError>([&] { list.Delete(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(MessageOf<EListError>([&] { list.Insert(3, 0); }), "List index out of bounds (3)");

    TStringList strings;
    strings.Add("Sun.JPG");
    strings.Add("\xC3\xA9t\xC3\xA9");
    // IndexOf ignores case for the ASCII and the non-ASCII entry alike, and returns -1 when
    // nothing matches. TStringList index errors are EStringListError with the same text as
    // TList's.
    EXPECT_EQ(strings.IndexOf("sun.jpg"), 0);
    EXPECT_EQ(strings.IndexOf("\xC3\x89T\xC3\x89"), 1);
    EXPECT_EQ(strings.IndexOf("moon"), -1);
    EXPECT_EQ(MessageOf<EStringListError>([&] { strings[5]; }), "List index out of bounds (5)");
    EXPECT_EQ(MessageOf<EStringListError>([&] { strings.Delete(2); }), "List index out of bounds (2)");
}

// ---- whole reads ------------------------------------------------------------------------------

namespace {

// Claims any size and reads zeros: a check made only after the allocation would fail with a bare
// "Out of memory" instead of the refusal.
class ClaimingStream : public TStream {
public:
    explicit ClaimingStream(int64_t size) : FSize(size) {}
    int64_t Read(void* buffer, int64_t count) override
    {
        // Serves count bytes or what is left before FSize, never fewer than 0, all as zeros. For
        // example, with FSize 10 at position 8, Read(buf, 5) returns 2.
        const int64_t n = std::max<int64_t>(0, std::min(count, FSize - FPosition));
        std::memset(buffer, 0, size_t(n));
        FPosition += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        // The new position is offset plus the origin: the current position, FSize for soEnd, or 0
        // for the start.
        FPosition = offset + (origin == TSeekOrigin::soCurrent ? FPosition : origin == TSeekOrigin::soEnd ? FSize : 0);
        return FPosition;
    }

private:
    int64_t FSize, FPosition = 0;
};

// True when message begins "<what> is too large to read: it is <size> bytes, and at most " and
// ends " can be read into memory.", with something between them. The limit given there is not
// checked.
bool Refuses(const std::string& message, const std::string& what, int64_t size)
{
    const std::string start = what + " is too large to read: it is " + std::to_string(size) + " bytes, and at most ";
    const std::string end = " can be read into memory.";
    return message.rfind(start, 0) == 0 && message.size() > start.size() + end.size() &&
           message.compare(message.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(WholeReads, BeyondTheNamedLimitAreRefusedNamingTheFileAndItsSize)
{
    TempFolderFixture tmp;
    const std::string big = tmp.File("big.png");
    TempFolderFixture::Put(big, "");
    const int64_t size = MaxWholeReadBytes + 1;
    // truncate makes a sparse file one byte over MaxWholeReadBytes without writing its bytes.
    ASSERT_EQ(truncate(big.c_str(), size), 0);
    const std::string file = "The file \"" + big + "\"";
    EXPECT_PRED3(Refuses, MessageOf<EOutOfMemory>([&] { ReadFileBytes(big); }), file, size);
    TMemoryStream memory;
    EXPECT_PRED3(Refuses, MessageOf<EOutOfMemory>([&] { memory.LoadFromFile(big); }), file, size);
    // A refused LoadFromFile leaves the memory stream empty.
    EXPECT_EQ(memory.Size(), 0);
    // The stream claims 1 << 40 bytes. Stream reads name their source "The data" rather than a
    // file.
    ClaimingStream stream(int64_t(1) << 40);
    EXPECT_PRED3(Refuses, MessageOf<EOutOfMemory>([&] { ReadStreamBytes(stream); }), "The data", int64_t(1) << 40);
    EXPECT_PRED3(Refuses, MessageOf<EOutOfMemory>([&] { memory.LoadFromStream(stream); }), "The data",
                 int64_t(1) << 40);
}

// Below the named limit, the memory the process may still have decides.
TEST(WholeReads, BeyondTheMemoryLeftAreRefused)
{
    if (testmemory::Sanitized) GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
    TempFolderFixture tmp;
    const std::string big = tmp.File("big.jpg");
    TempFolderFixture::Put(big, "");
    const int64_t size = int64_t(512) << 20;
    ASSERT_EQ(truncate(big.c_str(), size), 0);
    // The child gets 64 MiB of address space against a 512 MiB file. Result 0 means the refusal
    // came with the size message, and Finished false would mean the child was killed instead.
    const testmemory::Outcome outcome = testmemory::RunLimited(int64_t(64) << 20, [&] {
        return Refuses(MessageOf<EOutOfMemory>([&] { ReadFileBytes(big); }), "The file \"" + big + "\"", size) ? 0 : 1;
    });
    ASSERT_TRUE(outcome.Finished);
    EXPECT_EQ(outcome.Result, 0);
}

TEST(WholeReads, ReadTheBytesFromThePositionWholeOrCounted)
{
    TempFolderFixture tmp;
    const std::string name = tmp.File("small.gif");
    TempFolderFixture::Put(name, "GIF89a-bytes");
    const std::vector<uint8_t> whole = ReadFileBytes(name);
    EXPECT_EQ(std::string(whole.begin(), whole.end()), "GIF89a-bytes");
    TFileStream file(name, fmOpenRead);
    file.SetPosition(3);
    // ReadStreamBytes reads from the stream's position, so 3 bytes from 3 give "89a". A count of
    // 100 returns just the 6 left without raising, and with no count it reads whatever remains,
    // nothing at the end.
    const std::vector<uint8_t> part = ReadStreamBytes(file, 3);
    EXPECT_EQ(std::string(part.begin(), part.end()), "89a");
    const std::vector<uint8_t> rest = ReadStreamBytes(file, 100);
    EXPECT_EQ(std::string(rest.begin(), rest.end()), "-bytes");
    EXPECT_TRUE(ReadStreamBytes(file).empty());
}

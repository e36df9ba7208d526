// Files of 16 GB that take no room on the disk (sparse), chosen with Select Image or met by the
// folder batch under a tight address-space limit: each is refused with its name and size before
// its bytes are read, and the program goes on.
#include "tests/app/converter_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "framework/rtl/Parallel.h"
#include "tests/common/PeakMemory.h"

namespace convtest {
namespace {

namespace fs = std::filesystem;
using testmemory::MB;

constexpr int64_t SparseBytes = int64_t(16) << 30;

// A file of SparseBytes that holds nothing but a hole.
String Sparse(const String& path)
{
    apptest::WriteBytes(path, "");
    EXPECT_EQ(truncate(path.c_str(), off_t(SparseBytes)), 0) << path;
    return path;
}

// How the refusal of a file too large to read begins; the room it names depends on the machine.
String TooLarge(const String& path)
{
    return "The file \"" + path + "\" is too large to read: it is " + std::to_string(SparseBytes) +
           " bytes, and at most ";
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class SparseFileTest : public ConverterTest {
protected:
    void SetUp() override
    {
        ConverterTest::SetUp();
        // The worker pool is made before the limit: its threads' stacks are not the operation's.
        rtl::ParallelBands(2, 2, 2, [](int, int) {});
    }

    // Runs act with 256 MB of address space to spare, in this process: a child forked beside the
    // worker threads could inherit a lock one of them holds.
    static bool UnderLimit(const std::function<bool()>& act)
    {
        testmemory::AddressSpaceLimit limit(256 * MB);
        EXPECT_TRUE(limit.Set()) << "no address-space limit could be set";
        return limit.Set() && act();
    }
};

class SparseFileKind : public SparseFileTest, public ::testing::WithParamInterface<const char*> {};

// Select Image on the sparse file: its message, and the picture chosen before stays.
TEST_P(SparseFileKind, SelectImageTellsTheFileIsTooLarge)
{
    if (testmemory::Sanitized) GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
    Choose(apptest::PatternBitmap(20, 10));
    const String path = Sparse(Pictures + "/huge" + GetParam());
    Seam->Messages.clear();
    EXPECT_TRUE(UnderLimit([&] {
        Select(path);
        const bool told = !Seam->Messages.empty() && StartsWith(Seam->Messages[0].Text, TooLarge(path));
        const bool kept = app::SourceWidth == 20 && Hidden().Picture().Width() == 20;
        if (!told || !kept)
            for (const std::string& text : Texts()) std::cerr << "shown: " << text << "\n";
        return told && kept;
    }));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SparseFileKind,
                         ::testing::Values(".png", ".jpg", ".gif", ".ico", ".emf", ".wmf", ".tiff"),
                         [](const auto& info) { return std::string(info.param + 1); });

// The folder batch over sparse files of every kind it converts: each gets its results line with
// the refusal, and the picture beside them is converted.
TEST_F(SparseFileTest, BatchTellsEachFileIsTooLargeAndGoesOn)
{
    if (testmemory::Sanitized) GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
    const String source = Root + "/source/", output = Root + "/output/";
    UseFolders(source, output);
    std::vector<String> huge;
    for (const char* ext : {".jpg", ".gif", ".ico", ".emf"}) huge.push_back(Sparse(source + "huge" + ext));
    gfx::TBitmap(apptest::PatternBitmap(30, 20)).SaveToFile(source + "small.bmp");
    Type = app::TOutputType::Bitmap;
    EXPECT_TRUE(UnderLimit([&] {
        W().Cmdsave->Click();
        const std::vector<String> lines = ResultLines();
        bool all = true;
        for (const String& path : huge) {
            const String start = "  Not converted -> " + path + ": " + TooLarge(path);
            all = all && std::ranges::count_if(lines, [&](const String& l) { return StartsWith(l, start); }) == 1;
        }
        const bool small = std::ranges::count(lines, "  Successfully Created -> " + output + "small.BMP") == 1;
        const bool ok = all && small && Texts().empty();
        if (!ok) {
            for (const String& line : lines) std::cerr << "line: " << line << "\n";
            for (const std::string& text : Texts()) std::cerr << "shown: " << text << "\n";
        }
        return ok;
    }));
    app::FolderMode = false;
    app::SourceFolder = app::OutputFolder = "";
    EXPECT_TRUE(fs::is_regular_file(output + "small.BMP"));
}

}  // namespace
}  // namespace convtest

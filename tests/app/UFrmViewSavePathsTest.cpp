// "Save Image" and "Save All Images" write the same bytes for the same segment and name, in every
// format and however many segments are encoded at once.
#include <filesystem>

#include "view_fixture.h"
#include "tests/common/CaseName.h"

namespace {

using viewtest::ViewerTest;

struct PathCase {
    const char* name;  // the numbered name of segment 1 is its stem + "1" + its extension
    int quality;       // the quality dialog's answer; 0: not shown
    // Assigned to app::SaveAllEncoders for the case: how many segments save all encodes at once.
    int encoders;
};

class SavePaths : public ViewerTest, public ::testing::WithParamInterface<PathCase> {
protected:
    void TearDown() override
    {
        // Puts SaveAllEncoders back to 0, so that a case's count does not carry into later tests.
        app::SaveAllEncoders = 0;
        ViewerTest::TearDown();
    }
};

// Inserts the number before the last extension only: ("tile.jpg", 1) gives "tile1.jpg", and
// ("x.png.jpg", 2) gives "x.png2.jpg".
std::string Numbered(const std::string& name, int n)
{
    const std::filesystem::path p(name);
    return p.stem().string() + std::to_string(n) + p.extension().string();
}

TEST_P(SavePaths, SaveOneAndSaveAllWriteTheSameBytes)
{
    const PathCase k = GetParam();
    app::SaveAllEncoders = k.encoders;
    const std::string one = File("one"), all = File("all");
    std::filesystem::create_directories(one);
    std::filesystem::create_directories(all);
    app::TFrmView& view = MakeViewer(3, 2, 33, 21);  // rows of an odd width
    if (k.quality) AnswerQualityWith(k.quality);
    // Each segment is selected in the list and then saved alone under the numbered name that save
    // all will give it.
    for (int n = 1; n <= 6; ++n) {
        view.ListBox1->ClickItem(n - 1);
        Seam.Files.push_back(one + "/" + Numbered(k.name, n));
        view.Cmdwork->Click();
    }
    Seam.Files.push_back(all + "/" + k.name);
    view.CmdSaveAll->Click();
    // Six single saves plus one save all give 7 showings: save all asks for the quality once for
    // all of its segments.
    EXPECT_EQ(QualityDialogShowings(), k.quality ? 7 : 0);
    for (int n = 1; n <= 6; ++n) {
        const std::string file = Numbered(k.name, n);
        const std::string saved = viewtest::ReadFile(one + "/" + file);
        ASSERT_FALSE(saved.empty()) << file;
        EXPECT_EQ(saved, viewtest::ReadFile(all + "/" + file)) << file;
    }
    // Equal listings show that neither path left extra or temporary files behind.
    EXPECT_EQ(FolderEntries(one), FolderEntries(all));
}

INSTANTIATE_TEST_SUITE_P(Formats, SavePaths,
                         ::testing::Values(PathCase{"tile.jpg", 85, 1}, PathCase{"tile.jpg", 85, 8},
                                           PathCase{"tile.JPG", 30, 2}, PathCase{"x.png.jpg", 100, 8},
                                           PathCase{"tile.png", 0, 1}, PathCase{"TILE.PNG", 0, 8},
                                           PathCase{"tile.bmp", 0, 1}, PathCase{"tile.bmp", 0, 8},
                                           PathCase{"tile.jpeg", 60, 2}, PathCase{"TILE.JPEG", 85, 8},
                                           PathCase{"tile.jpe", 0, 2}, PathCase{"tile.tif", 0, 1}),
                         [](const auto& info) {
                             const PathCase& k = info.param;
                             return testname::Word(k.name) +
                                    (k.quality ? "_quality_" + std::to_string(k.quality) : std::string()) + "_" +
                                    std::to_string(k.encoders) + "_encoders";
                         });

}  // namespace

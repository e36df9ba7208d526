// "Save Image" and "Save All Images" while another program puts a file under the name being
// written, after the viewer found it free: that file is replaced only after the user's Yes to the
// same question an existing file gets; after No it stays as it was, permissions and all.
#include <dlfcn.h>
#include <sys/stat.h>

#include <functional>

#include "view_fixture.h"

namespace {

// Armed by a test: runs once, at the given permission change of a file being written (the safe
// write sets the permissions of its finished temporary file just before moving it into place).
std::function<void()> gPlant;
int gPlantAtChange = 0;

}  // namespace

// Stands in for the system's fchmod in this test program, so that a test can act in the moment
// between the writer's look at the name and the file taking it.
extern "C" int fchmod(int fd, mode_t mode)
{
    using Change = int (*)(int, mode_t);
    static const Change real = reinterpret_cast<Change>(dlsym(RTLD_NEXT, "fchmod"));
    if (gPlant && --gPlantAtChange == 0) std::exchange(gPlant, nullptr)();
    return real(fd, mode);
}

namespace {

using viewtest::ViewerTest;

constexpr const char* Planted = "put here by another program";

bool IsBmp(const std::string& bytes) { return bytes.compare(0, 2, "BM") == 0; }
bool IsPng(const std::string& bytes) { return bytes.compare(1, 3, "PNG") == 0; }
bool IsJpeg(const std::string& bytes) { return bytes.compare(0, 2, "\xFF\xD8") == 0; }

struct PlantCase {
    const char* title;
    bool saveAll;
    const char* chosen;   // the name given in the save dialog
    const char* planted;  // the file put there while it is written
    int write;            // which file's write it is put under (1-based)
    int answer;           // to the replace question
    bool (*is)(const std::string&);
};

std::ostream& operator<<(std::ostream& out, const PlantCase& c) { return out << c.title; }

class PlantedDuringSave : public ViewerTest, public ::testing::WithParamInterface<PlantCase> {
protected:
    void TearDown() override
    {
        gPlant = nullptr;
        ViewerTest::TearDown();
    }
};

TEST_P(PlantedDuringSave, IsReplacedOnlyAfterYes)
{
    const PlantCase& k = GetParam();
    const std::string planted = File(k.planted);
    app::TFrmView& view = MakeViewer(3, 1, 12, 9);
    const auto before = FolderEntries(Folder);
    gPlantAtChange = k.write;
    gPlant = [&] {
        viewtest::WriteFile(planted, Planted);
        chmod(planted.c_str(), 0666);
    };
    Seam.Files.push_back(File(k.chosen));
    if (k.saveAll) {
        Seam.Answers = {ui::mrOk, k.answer};  // the hint, then the question
        view.CmdSaveAll->Click();
    } else {
        Seam.Answers = {k.answer};
        view.Cmdwork->Click();
    }
    EXPECT_EQ(gPlant, nullptr) << "the file was never planted";

    if (k.answer != ui::mrYes) {
        EXPECT_TRUE(viewtest::ReadFile(planted) == Planted) << "the planted file was replaced without a Yes";
        struct stat st {};
        ASSERT_EQ(stat(planted.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
    }
    const bool jpeg = std::string(k.chosen).ends_with(".jpg");
    const std::string question = jpeg ? "This file name, " + planted + ", already exists. Replace the existing file?"
                                      : "This file name (" + std::string(k.planted) +
                                            ") already exists. Replace the existing file?";
    std::vector<std::string> texts = Seam.Texts();
    if (k.saveAll) {
        ASSERT_EQ(texts.size(), 3u);  // the hint, the question, the summary
        EXPECT_EQ(texts[1], question);
        EXPECT_EQ(texts[2].find("All image segments have now been saved."), 0u) << texts[2];
    } else {
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], question);
        EXPECT_EQ(texts[1], k.answer == ui::mrYes ? "File saved -> " + planted : "Image has not been saved.");
    }
    EXPECT_EQ(Seam.Messages[k.saveAll ? 1 : 0].Kind, ui::TMsgDlgType::mtConfirmation);

    // The other segments are written as always, and nothing is left behind.
    auto after = before;
    if (k.saveAll) {
        const std::string stem(k.chosen, std::string(k.chosen).rfind('.'));
        const std::string ext = std::string(k.chosen).substr(stem.size());
        for (int n = 1; n <= 3; ++n) {
            const std::string name = stem + std::to_string(n) + ext;
            after.push_back(name);
            if (name == k.planted && k.answer != ui::mrYes) continue;
            EXPECT_TRUE(k.is(viewtest::ReadFile(File(name)))) << name;
        }
    } else {
        after.push_back(k.planted);
        if (k.answer == ui::mrYes) {
            EXPECT_TRUE(k.is(viewtest::ReadFile(planted)));
        }
    }
    std::sort(after.begin(), after.end());
    EXPECT_EQ(FolderEntries(Folder), after);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PlantedDuringSave,
    ::testing::Values(PlantCase{"SaveImageBitmapNo", false, "seg.bmp", "seg.bmp", 1, ui::mrNo, IsBmp},
                      PlantCase{"SaveImagePngYes", false, "seg.png", "seg.png", 1, ui::mrYes, IsPng},
                      PlantCase{"SaveImageJpegNo", false, "seg.jpg", "seg.jpg", 1, ui::mrNo, IsJpeg},
                      PlantCase{"SaveImageJpegYes", false, "seg.jpg", "seg.jpg", 1, ui::mrYes, IsJpeg},
                      PlantCase{"SaveAllPngNo", true, "seg.png", "seg2.png", 2, ui::mrNo, IsPng},
                      PlantCase{"SaveAllJpegNo", true, "seg.jpg", "seg2.jpg", 2, ui::mrNo, IsJpeg},
                      PlantCase{"SaveAllBitmapYes", true, "seg.bmp", "seg3.bmp", 3, ui::mrYes, IsBmp}),
    [](const auto& info) { return std::string(info.param.title); });

}  // namespace

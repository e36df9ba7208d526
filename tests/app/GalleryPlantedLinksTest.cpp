// The gallery as a second user on the machine meets it: while the victim's batch runs, the planter
// leaves links in their shared web folder under the names of copies and pages still to come, each
// leading to one of the victim's own files. The victim and the planter are two users who are not
// root, each in a process of his own.
#include "tests/app/converter_fixture.h"
#include "tests/common/AsUser.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "app/Uchoice.h"

namespace {

namespace fs = std::filesystem;
using rtl::String;
using convtest::ReadFile;

constexpr uid_t Victim = testuser::Nobody;
constexpr uid_t Planter = testuser::Other;
constexpr gid_t TeamGroup = 65530;  // a group both users are in
constexpr const char* VictimsOwn = "the victim's own";

// The planter in a process of his own, planting on cue: at each cue he makes the links of the
// next round and answers once they are there.
class PlanterOnCue {
public:
    struct Link {
        String Target, Name;
    };

    explicit PlanterOnCue(std::vector<std::vector<Link>> rounds) : FRounds(std::move(rounds)) {}
    ~PlanterOnCue() { Finish(); }

    void Start()
    {
        int cue[2], answer[2];
        ASSERT_EQ(pipe(cue), 0);
        ASSERT_EQ(pipe(answer), 0);
        std::fflush(nullptr);
        FPid = fork();
        ASSERT_GE(FPid, 0);
        if (FPid == 0) {
            close(cue[1]);
            close(answer[0]);
            if (setgroups(0, nullptr) != 0 || setresgid(TeamGroup, TeamGroup, TeamGroup) != 0 ||
                setresuid(Planter, Planter, Planter) != 0)
                _exit(2);
            char byte = 0;
            for (const std::vector<Link>& round : FRounds) {
                if (read(cue[0], &byte, 1) != 1) _exit(0);
                for (const Link& link : round) {
                    unlink(link.Name.c_str());  // a file of the victim's there goes first
                    if (symlink(link.Target.c_str(), link.Name.c_str()) != 0) _exit(3);
                }
                if (write(answer[1], &byte, 1) != 1) _exit(4);
            }
            _exit(0);
        }
        close(cue[0]);
        close(answer[1]);
        FCue = cue[1];
        FAnswer = answer[0];
    }

    // Plants the next round and waits until it is there (from any process that has the pipes).
    bool Cue()
    {
        char byte = 1;
        return write(FCue, &byte, 1) == 1 && read(FAnswer, &byte, 1) == 1;
    }

    // Ends the planter; 0 when every round he was cued for was planted.
    int Finish()
    {
        if (FPid <= 0) return FStatus;
        close(FCue);
        close(FAnswer);
        int status = 0;
        while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {}
        FPid = -1;
        FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        return FStatus;
    }

private:
    std::vector<std::vector<Link>> FRounds;
    pid_t FPid = -1;
    int FCue = -1, FAnswer = -1;
    int FStatus = 0;
};

class GalleryPlantedLinksTest : public convtest::ConverterTest {
protected:
    void SetUp() override
    {
        if (!testuser::CanSwitchUser()) GTEST_SKIP() << testuser::NotRoot;
        ConverterTest::SetUp();
        chmod(Root.c_str(), 0755);
        // The program's data folder is the victim's, as his settings are.
        Own(Home, Victim, Victim);
        for (const auto& e : fs::recursive_directory_iterator(Home)) Own(e.path(), Victim, Victim);
        Victims = Root + "/victim";
        Source = Victims + "/pictures/";
        Output = Victims + "/converted/";
        for (const String& folder : {Victims, Source, Output}) {
            fs::create_directory(folder);
            Own(folder, Victim, Victim);
        }
        chmod(Victims.c_str(), 0700);
        // Shared by a group both users are in, as a team's folder is: the kernel's own rule
        // follows every link there.
        Web = Root + "/team/";
        fs::create_directory(Web);
        Own(Web, 0, TeamGroup);
        chmod(Web.c_str(), 02775);
    }

    static void Own(const String& path, uid_t user, gid_t group)
    {
        ASSERT_EQ(lchown(path.c_str(), user, group), 0) << path;
    }

    // A file of the victim's, readable by him alone.
    String VictimFile(const String& name)
    {
        const String path = Victims + "/" + name;
        apptest::WriteBytes(path, VictimsOwn);
        Own(path, Victim, Victim);
        chmod(path.c_str(), 0600);
        return path;
    }

    String PutPhoto(const String& name)
    {
        gfx::TJPEGImage jpeg;
        jpeg.Assign(apptest::SmoothBitmap(40, 30));
        jpeg.SaveToFile(Source + name);
        Own(Source + name, Victim, Victim);
        return Source + name;
    }

    // "Save The Images/Thumbnails" in folder mode over every picture, as JPEG, with the gallery.
    void RunGalleryBatch(bool gallery = true)
    {
        app::FolderMode = true;
        app::SourceFolder = Source;
        app::OutputFolder = Output;
        app::WebFolder = Web;
        app::MakeWebPage = gallery;
        Type = app::TOutputType::Jpeg;
        auto others = Seam->OnShowModal;
        Seam->OnShowModal = [others](ui::TForm& form) {
            if (auto* chooser = dynamic_cast<app::TFrmchoice*>(&form)) chooser->BitBtn1->Click();
            else others(form);
        };
        W().Cmdsave->Click();
        Seam->OnShowModal = others;
        app::FolderMode = app::MakeWebPage = false;
    }

    String Victims, Source, Output, Web;
};

// The victim says Yes to replacing the two files the question names. The links planted after it,
// under the names of the copies to come, and those planted at the gallery's question, under the
// names of its pages, are left as they are, each with its results line; so is the link put in
// place of one of the two files. None of the victim's files is written through them, and the page
// that is not his is not opened.
TEST_F(GalleryPlantedLinksTest, LinksPlantedDuringTheRunReplaceNoneOfTheVictimsFiles)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) PutPhoto(name);
    for (const char* name : {"IT_a.jpg", "T_c.jpg"}) {
        apptest::WriteBytes(Web + name, "his copy from an earlier gallery");
        Own(Web + name, Victim, TeamGroup);
    }

    std::vector<String> planted;
    auto round = [&](std::initializer_list<const char*> names) {
        std::vector<PlanterOnCue::Link> links;
        for (const char* name : names) {
            links.push_back({VictimFile(String("own-") + name), Web + name});
            planted.push_back(Web + name);
        }
        return links;
    };
    // At the question about IT_a.jpg and T_c.jpg: the other copies' names, and IT_a.jpg in place
    // of the victim's file. At the gallery's question: the pages.
    PlanterOnCue planter({round({"IT_a.jpg", "T_a.jpg", "T_b.jpg", "IT_b.jpg", "IT_c.jpg"}),
                          round({"main.html", "menu.html", "index.html"})});
    planter.Start();
    Seam->OnMessage = [&](const ui::MessageRecord& box) {
        if (box.Text.starts_with("The web page would replace") ||
            box.Text.starts_with("We will now automatically create a webpage")) {
            EXPECT_TRUE(planter.Cue());
        }
    };
    Seam->Answers = {ui::mrYes, ui::mrYes};

    testuser::RunAsUser(Victim, TeamGroup, [&] {
        RunGalleryBatch();
        const std::vector<String> lines = ResultLines();
        for (const String& name : planted) {
            if (name == Web + "IT_a.jpg") continue;
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "  File already exists -> " + name), 1) << name;
        }
        // The link put where he said Yes to replacing his file is not followed, and says so.
        const String link = Web + "IT_a.jpg";
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "  Not copied -> " + link + ": Cannot create file \"" + link + "\". \"" + link +
                                 "\" is a symbolic link that another user made, so it is not followed."),
                  1);
        for (const char* name : {"a", "b", "c"})
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "  Successfully Created -> " + Output + name + ".JPG"), 1) << name;
        // What he said Yes to is replaced where it is still his.
        EXPECT_EQ(ReadFile(Web + "T_c.jpg"), ReadFile(Output + "c.JPG"));
        EXPECT_TRUE(Seam->ShellCalls.empty());
        for (const String& text : Seam->Texts()) EXPECT_FALSE(text.starts_with("Your webpage is now displayed")) << text;
    });
    Seam->OnMessage = nullptr;
    EXPECT_EQ(planter.Finish(), 0);

    int replaced = 0;
    for (const String& name : planted) {
        EXPECT_TRUE(fs::is_symlink(name)) << name;
        if (ReadFile(Victims + "/own-" + rtl::ExtractFileName(name)) != VictimsOwn) ++replaced;
    }
    EXPECT_EQ(replaced, 0) << "of " << planted.size() << " of the victim's files";
}

// The planter's links among the pictures of the team's folder, to a picture, a folder and nothing
// of the victim's: the batch follows none of them and gives each exactly one line that names it and
// says why, and converts the victim's own picture beside them.
TEST_F(GalleryPlantedLinksTest, EachOfHisLinksAmongThePicturesGetsOneLine)
{
    const String team = Web;
    gfx::TJPEGImage jpeg;
    jpeg.Assign(apptest::SmoothBitmap(40, 30));
    jpeg.SaveToFile(team + "own.jpg");
    Own(team + "own.jpg", Victim, TeamGroup);
    const String picture = PutPhoto("private.jpg");
    const std::pair<String, String> links[] = {
        {picture, team + "party.jpg"}, {Victims, team + "album.jpg"}, {Victims + "/none.gif", team + "gone.gif"}};
    testuser::RunAsUser(Planter, TeamGroup, [&] {
        for (const auto& [target, link] : links) ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
    });
    Source = team;
    testuser::RunAsUser(Victim, TeamGroup, [&] {
        RunGalleryBatch();
        const std::vector<String> lines = ResultLines();
        for (const auto& [target, link] : links) {
            int naming = 0;
            for (const String& line : lines) naming += line.find(link) != String::npos;
            EXPECT_EQ(naming, 1) << link;
            EXPECT_EQ(std::count(lines.begin(), lines.end(),
                                 "  Not converted -> " + link + ": Cannot open file \"" + link + "\". \"" + link +
                                     "\" is a symbolic link that another user made, so it is not followed."),
                      1)
                << link;
        }
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "  Successfully Created -> " + Output + "own.JPG"), 1);
    });
    for (const char* copy : {"T_party.jpg", "IT_party.jpg", "T_album.jpg", "IT_album.jpg"})
        EXPECT_FALSE(fs::exists(team + copy)) << copy;
    EXPECT_FALSE(fs::exists(Output + "party.JPG"));
}

// His links in the team's folder under the names of the victim's outputs: one to the victim's own
// folder, one to nothing. The first source gets its one line saying why its file is not written,
// the second is told its name is taken, and the batch goes on.
TEST_F(GalleryPlantedLinksTest, HisLinksUnderTheOutputsNamesGiveTheirSourcesOneLineEach)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) PutPhoto(name);
    Output = Web;
    testuser::RunAsUser(Planter, TeamGroup, [&] {
        ASSERT_EQ(symlink(Victims.c_str(), (Output + "a.JPG").c_str()), 0);
        ASSERT_EQ(symlink((Victims + "/none").c_str(), (Output + "b.JPG").c_str()), 0);
    });
    testuser::RunAsUser(Victim, TeamGroup, [&] {
        RunGalleryBatch(false);
        const String link = Output + "a.JPG";
        EXPECT_EQ(ResultLines(),
                  (std::vector<String>{"  Not converted -> " + Source + "a.jpg: Cannot create file \"" + link + "\". \"" +
                                           link + "\" is a symbolic link that another user made, so it is not followed.",
                                       "  File already exists -> " + Output + "b.JPG",
                                       "  Successfully Created -> " + Output + "c.JPG"}));
        EXPECT_TRUE(Seam->Messages.empty()) << Seam->Messages[0].Text;
    });
    EXPECT_FALSE(fs::exists(Victims + "/none"));
    EXPECT_TRUE(fs::is_symlink(Output + "a.JPG"));
    for (const auto& e : fs::directory_iterator(Victims)) EXPECT_FALSE(e.path().filename().string().ends_with(".JPG"));
}

}  // namespace

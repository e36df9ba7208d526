// The main window's links, the About window and the end of the program.
#include "tests/app/first_harness.h"

#include "app/Uabout.h"
#include "framework/ui/Shell.h"

namespace apptest {
namespace {

using LinksTest = AppTest;

// Tests the main window's link buttons, its thumbnail click, the About window and Exit. A seam
// records shell calls, message boxes and modal showings, and returns scripted shell results. Each
// link click hands exactly one open request to the shell; a failing result shows that button's
// failure message once, while success stays silent. Each About showing must build a new window
// owned by FrmFirst and free it afterwards, leaving the main window's state and the application
// running. Exit is clicked inside the application's run loop.
struct LinkCase {
    const char* Name;
    // Called at click time, so each click reaches the button through FrmFirst as it then stands.
    std::function<ui::TControl*()> Button;
    String File;  // relative to the executable's folder unless absolute
    int ShowCmd;
    // The text expected in the message box when the shell reports failure.
    String Failure;
};

TEST_F(LinksTest, EachLinkHandsItsTargetToTheShellAndTellsAFailure)
{
    Start();
    const String exeFolder = rtl::ExecutableFolder();
    const LinkCase cases[] = {
        {"More Downloads", [] { return app::FrmFirst->BitBtn4; }, exeFolder + "download.html", ui::SW_SHOWMAXIMIZED,
         "The download page appears to have been removed. You can still view the software downloads by opening "
         "your browser and going to https://quadrell.example/downloads"},
        {"Help", [] { return app::FrmFirst->BitBtn3; }, exeFolder + "index.htm", ui::SW_SHOWMAXIMIZED,
         "You cannot view this file because you do not have a default web browser setup. You can still view this "
         "file by opening your web browser and pointing to the file index.htm which is located in your install "
         "directory."},
        {"Support / Help", [] { return app::FrmFirst->CmdSupport; },
         "mailto:support@quadrell.example?Subject=Quadrell Image Splitter support", ui::SW_SHOWNORMAL,
         "You cannot view this file because you do not have a default email software setup. Please send your "
         "questions to support at support@quadrell.example"},
    };
    for (const LinkCase& k : cases) {
        SCOPED_TRACE(k.Name);
        Seam->ShellCalls.clear();
        Seam->Messages.clear();
        // Taken one per shell call in order: 42, above 32, is success under the ShellExecute
        // convention, and the other two are failures, so three clicks give one silent success and
        // two messages.
        Seam->ShellResults = {42, ui::SE_ERR_FNF, ui::SE_ERR_NOASSOC};
        for (int i = 0; i < 3; ++i) k.Button()->Click();
        ASSERT_EQ(Seam->ShellCalls.size(), 3u);
        for (const ui::ShellRecord& call : Seam->ShellCalls) {
            EXPECT_EQ(call.Verb, "open");
            EXPECT_EQ(call.File, k.File);
            EXPECT_EQ(call.Params, "");
            EXPECT_EQ(call.Dir, "");
            EXPECT_EQ(call.ShowCmd, k.ShowCmd);
        }
        // Success says nothing; each failure shows the message once.
        ASSERT_EQ(Seam->Messages.size(), 2u);
        for (const ui::MessageRecord& m : Seam->Messages) {
            EXPECT_EQ(m.Text, k.Failure);
            EXPECT_EQ(m.Buttons, unsigned(ui::mbOK));
        }
    }
    EXPECT_EQ(app::FrmFirst->BitBtn4->Caption(), "More Downloads");
    EXPECT_EQ(app::FrmFirst->CmdSupport->Caption(), "Support / Help");
}

TEST_F(LinksTest, ThumbnailOpensThePathAsChosen)
{
    Start();
    app::FrmFirst->Image1->Click();  // nothing chosen yet: nothing to open
    EXPECT_TRUE(Seam->ShellCalls.empty());
    EXPECT_TRUE(Seam->Messages.empty());

    SaveBmp("sun.bmp", PatternBitmap(20, 20));
    // The path with a doubled separator must reach the shell exactly as chosen, not normalized.
    String doubled = Pictures + "//sun.bmp";
    Select(doubled);
    ASSERT_TRUE(Seam->Messages.empty());
    // The first click succeeds; the second reports no association and shows the viewer message
    // once.
    Seam->ShellResults = {42, ui::SE_ERR_NOASSOC};
    app::FrmFirst->Image1->Click();
    app::FrmFirst->Image1->Click();
    ASSERT_EQ(Seam->ShellCalls.size(), 2u);
    EXPECT_EQ(Seam->ShellCalls[0].File, doubled);
    EXPECT_EQ(Seam->ShellCalls[0].Verb, "open");
    EXPECT_EQ(Seam->ShellCalls[0].ShowCmd, ui::SW_SHOWMAXIMIZED);
    ASSERT_EQ(Seam->Messages.size(), 1u);
    EXPECT_EQ(Seam->Messages[0].Text,
              "You cannot view this file because you do not have a default viewer for this on your system. You need "
              "a viewer on your system to view this file type.");
    EXPECT_EQ(app::FrmFirst->Image1->Hint(), "Click this image to enlarge");
    EXPECT_EQ(app::FrmFirst->Image1->Cursor(), ui::crHandPoint);
}

using AboutTest = AppTest;

struct AboutTexts {
    String Caption, Copy1, Copy2, Copy3, Info1, Info2, Info3, Disclaimer;
};

// Copies the captions so they can be compared after the window has been freed.
AboutTexts Read(const app::TFrmabout& a)
{
    return {a.Caption(), a.LblCopy1->Caption(), a.LblCopy2->Caption(), a.LblCopy3->Caption(),
            a.LblInfo1->Caption(), a.LblInfo2->Caption(), a.LblInfo3->Caption(), a.Label1->Caption()};
}

TEST_F(AboutTest, AboutTwiceShowsTwoFreshWindowsWithTheSameTexts)
{
    Start();
    std::vector<app::TFrmabout*> seen;
    std::vector<AboutTexts> texts;
    Seam->OnShowModal = [&](ui::TForm& form) {
        auto* about = dynamic_cast<app::TFrmabout*>(&form);
        // An ASSERT here returns from the hook only, not from the test.
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about, app::Frmabout);
        EXPECT_EQ(about->Owner(), app::FrmFirst);
        seen.push_back(about);
        texts.push_back(Read(*about));
        // A window's texts changed while shown must not reach the next one.
        about->LblCopy2->SetCaption("changed");
        about->Button1->Click();
    };
    // The About window is created with FrmFirst as owner, so the count returning to this value
    // shows it was freed after each showing.
    const int before = app::FrmFirst->ComponentCount();
    app::FrmFirst->Button1->Click();
    // The global pointer is reset once the showing ends.
    EXPECT_EQ(app::Frmabout, nullptr);
    EXPECT_EQ(app::FrmFirst->ComponentCount(), before);
    app::FrmFirst->Button1->Click();
    EXPECT_EQ(app::FrmFirst->ComponentCount(), before);
    ASSERT_EQ(texts.size(), 2u);
    for (const AboutTexts& t : texts) {
        // The caption keeps its trailing space.
        EXPECT_EQ(t.Caption, "About ");
        EXPECT_EQ(t.Copy1, app::AboutCopy1);
        EXPECT_NE(t.Copy1.find("Quadrell Software"), String::npos);
        EXPECT_NE(t.Copy1.find("2026"), String::npos);
        EXPECT_EQ(t.Copy2, "Version 2.11 ");
        EXPECT_EQ(t.Copy3, app::AboutCopy3);
        EXPECT_TRUE(t.Copy3.ends_with("https://quadrell.example"));
        EXPECT_EQ(t.Info1, "");
        EXPECT_EQ(t.Info2, "");
        EXPECT_EQ(t.Info3, "");
        EXPECT_EQ(t.Disclaimer, "Disclaimer :");
    }
    EXPECT_EQ(Seam->ModalShown, (std::vector<String>{"Frmabout", "Frmabout"}));
}

TEST_F(AboutTest, ReturnAndTheCloseBoxBothEndTheShowingAndKeepTheMainWindow)
{
    Start();
    Select(SaveBmp("sun.bmp", PatternBitmap(30, 20)));
    app::FrmFirst->ChkShowNum->SetChecked(true);
    const String chosen = app::FrmFirst->LblChosen->Caption();
    // Button1's click stands for Return, and Close() for the close box.
    const std::function<void(app::TFrmabout&)> endings[] = {
        [](app::TFrmabout& a) { a.Button1->Click(); },
        [](app::TFrmabout& a) { a.Close(); },
    };
    for (const auto& end : endings) {
        bool shown = false;
        Seam->OnShowModal = [&](ui::TForm& form) {
            shown = true;
            end(dynamic_cast<app::TFrmabout&>(form));
            // Either ending must set a modal result, which is what ends the showing.
            EXPECT_NE(form.ModalResult(), ui::mrNone);
        };
        app::FrmFirst->Button1->Click();
        EXPECT_TRUE(shown);
        EXPECT_EQ(app::Frmabout, nullptr);
        // The chosen picture, the check box and ImageSelected survive the About window, and the
        // application is not terminated.
        EXPECT_EQ(app::FrmFirst->LblChosen->Caption(), chosen);
        EXPECT_TRUE(app::FrmFirst->ChkShowNum->Checked());
        EXPECT_TRUE(app::ImageSelected);
        EXPECT_FALSE(ui::Application().Terminated());
        EXPECT_EQ(ui::Application().MainForm(), app::FrmFirst);
    }
}

TEST_F(AboutTest, ExitEndsTheProgramsLoop)
{
    Start();
    bool ran = false;
    // OnRun replaces the message loop; clicking Exit inside it must mark the application
    // terminated at once.
    Seam->OnRun = [&](ui::TApplication& application) {
        ran = true;
        EXPECT_TRUE(app::FrmFirst->Visible());
        EXPECT_FALSE(application.Terminated());
        app::FrmFirst->BitBtn1->Click();
        EXPECT_TRUE(application.Terminated());
    };
    ui::Application().Run();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ui::Application().Terminated());
    EXPECT_FALSE(app::FrmFirst->Visible());
    EXPECT_EQ(app::FrmFirst->BitBtn1->Caption(), "Exit");
    EXPECT_EQ(app::FrmFirst->BitBtn1->Hint(), "Exit Program");
}

}  // namespace
}  // namespace apptest

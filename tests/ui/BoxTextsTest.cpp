// Texts from outside (file names, link texts, ini values) shown by real boxes and windows are
// plain text: markup in a name is shown as it is, and nothing it names is loaded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <string>

#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Forms.h"
#include "tests/common/WatchedFifo.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;

class BoxTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ui-boxtexts-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Folder = pattern;
        Fifo = std::make_unique<testfifo::WatchedFifo>(Folder + "/fifo");
        ASSERT_TRUE(Fifo->Made());
    }
    void TearDown() override
    {
        Fifo.reset();
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }
    // A name another user could give a file: a picture tag whose source is the FIFO.
    std::string FifoImageName() const { return "scan<img src=" + Fifo->EntityPath() + ">.tif"; }

    std::string Folder;
    std::unique_ptr<testfifo::WatchedFifo> Fifo;
};

struct OutsideText {
    const char* Name;
    std::string Text;  // "@" stands for the FIFO picture name
};

void PrintTo(const OutsideText& t, std::ostream* os) { *os << t.Name; }

class BoxTextsTable : public BoxTexts, public ::testing::WithParamInterface<OutsideText> {};

TEST_P(BoxTextsTable, TheBoxShowsTheTextAsItIs)
{
    std::string text = GetParam().Text;
    if (auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, FifoImageName());
    for (TMsgDlgType kind : {TMsgDlgType::mtCustom, TMsgDlgType::mtError, TMsgDlgType::mtConfirmation}) {
        ScriptedSeam seam;
        seam.RealBoxes = true;
        seam.Answers = {mrNo};
        const int answer = kind == TMsgDlgType::mtCustom ? (ShowMessage(text), mrOk)
                                                          : MessageDlg(text, kind, mbYes | mbNo);
        ASSERT_EQ(seam.Messages.size(), 1u);
        EXPECT_EQ(seam.Messages[0].Shown, text);
        EXPECT_EQ(answer, kind == TMsgDlgType::mtCustom ? mrOk : mrNo);
    }
    EXPECT_FALSE(Fifo->Opened()) << "the box opened the file its text names";
}

INSTANTIATE_TEST_SUITE_P(
    Markup, BoxTextsTable,
    ::testing::Values(OutsideText{"PictureTagInAName", "Cannot open file \"/pictures/@\". Permission denied"},
                      OutsideText{"NameFirst", "/pictures/@: JPEG compression is not supported"},
                      OutsideText{"LineBreakAndBold", "<br><b>Your session ended. Enter your password:</b>"},
                      OutsideText{"Entities", "a&amp;b &lt;not a tag&gt; &#47;"},
                      OutsideText{"Doctype", "<!DOCTYPE html><html><body><h1>Replaced</h1></body></html>"},
                      OutsideText{"LinkText", "It is a symbolic link to \"<a href='x'>here</a>\""}),
    [](const ::testing::TestParamInfo<OutsideText>& info) { return std::string(info.param.Name); });

// Qt's own warning in the open dialog ("File not found") quotes the name chosen in the list: a
// link to nowhere named with a picture tag is shown as its name, and the FIFO is never opened.
TEST_F(BoxTexts, TheOpenDialogsOwnWarningShowsTheNameAsItIs)
{
    const std::string name = FifoImageName();
    fs::create_symlink(Folder + "/gone.tif", Folder + "/" + name);
    TForm form(nullptr);
    TOpenDialog open(&form);
    open.SetOptions(open.Options() | ofFileMustExist);
    open.SetInitialDir(Folder);
    bool warned = false;
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        ASSERT_NE(dialog, nullptr);
        QTimer::singleShot(0, [&, dialog] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                warned = true;
                if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                    format = label->textFormat();
                    shown = label->text();
                }
                box->reject();
            }
            dialog->reject();
        });
        dialog->selectFile(QString::fromStdString(Folder + "/" + name));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_FALSE(open.Execute());
    ASSERT_TRUE(warned) << "the dialog accepted a missing file";
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(name))) << shown.toStdString();
    EXPECT_FALSE(Fifo->Opened()) << "the warning opened the file the name points at";
}

// A box shows the face and size of the window it is shown over, and is wide enough for its whole
// title in the desktop's bold face beside the frame's icon and three buttons, however short its text.
TEST(BoxLooks, TheWindowsFaceAndRoomForTheWholeTitle)
{
    TForm over(nullptr);
    over.SetClientSize(300, 200);
    gfx::TFont face;
    face.Name = "MS Sans Serif";
    face.Height = -11;
    over.SetFont(face);
    const String title = Application().Title();
    Application().SetTitle("Quadrell Image Splitter");
    QFont shownFont;
    int width = 0;
    QueueEvent([&] {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) shownFont = label->font();
            width = box->width();
            box->accept();
        });
        ShowMessage("Ok.");
        over.Close();
    });
    over.ShowModal();
    Application().SetTitle(title);
    EXPECT_EQ(QFontInfo(shownFont).family().toStdString(), QFontInfo(over.Widget()->font()).family().toStdString());
    EXPECT_EQ(shownFont.pixelSize(), 11);
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    EXPECT_GE(width, fm.horizontalAdvance(QStringLiteral("Quadrell Image Splitter")) + 6 * fm.height())
        << "the title would be cut";
}

// A window's title is its caption exactly, "[*]" included.
TEST(WindowTitles, ShowTheCaptionExactly)
{
    for (const char* caption : {"Notes [*] 2", "[*][*]", "<b>bold</b> & co"}) {
        TForm form(nullptr);
        form.SetClientSize(120, 40);
        form.SetCaption(caption);
        form.HandleNeeded();
        form.Widget()->winId();
        ASSERT_NE(form.Widget()->windowHandle(), nullptr);
        EXPECT_EQ(form.Widget()->windowHandle()->title().toStdString(), caption);
    }
}

}  // namespace

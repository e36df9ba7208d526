// The real side of the seam: Qt and the operating system.
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTimer>

#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Forms.h"
#include "framework/ui/QtBridge.h"
#include "framework/ui/RealSide.h"

namespace ui {
namespace {

String CaptionFor(TMsgDlgType kind)
{
    switch (kind) {
    case TMsgDlgType::mtWarning: return "Warning";
    case TMsgDlgType::mtInformation: return "Information";
    case TMsgDlgType::mtConfirmation: return "Confirm";
    // Plain messages and the default exception handler's errors carry the application's title.
    default: return Application().Title();
    }
}

QMessageBox::Icon IconFor(TMsgDlgType kind)
{
    switch (kind) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

// Qt's name filter for one entry: "Description (patterns)", patterns in both cases so that a
// Linux file system shows "sun.jpg" for "*.JPG".
QString QtFilter(const TOpenDialog::FilterEntry& e)
{
    QStringList pats;
    for (const QString& p : Q(e.Patterns).split(';', Qt::SkipEmptyParts)) {
        QString t = p.trimmed();
        if (!pats.contains(t)) pats << t;
        if (!pats.contains(t.toLower())) pats << t.toLower();
        if (!pats.contains(t.toUpper())) pats << t.toUpper();
    }
    return Q(e.Description) + " (" + pats.join(' ') + ")";
}

// Every message box, ours and Qt's own (the file dialogs' warnings and questions), is set up here
// when it is polished, before it first lays out its texts:
// - Names, link texts, ini values and the codecs' messages quoting them reach the boxes inside
//   their texts: its texts are plain text, never taken for markup.
// - It shows the face of the window it is shown over (the main window's when that is none of
//   ours), and is wide enough for its whole title beside the frame's icon and buttons.
// Once it is up, it takes the keyboard: a window the window manager activates late (the one a file
// dialog just left) does not keep it.
class BoxSetUp : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box) return false;
        if (e->type() == QEvent::Polish) {
            box->setTextFormat(Qt::PlainText);
            for (QLabel* label : box->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
            const TForm* over = FormOfWidget(box->parentWidget());
            if (!over) over = Application().MainForm();
            if (over) box->setFont(QFontOf(over->Font()));
            RoomForTitle(*box);
        } else if (e->type() == QEvent::Show && QGuiApplication::platformName() != QLatin1String("offscreen")) {
            QTimer::singleShot(0, box, [box] {

                if (!box->isVisible()) return;
                box->raise();
                box->activateWindow();
            });
        }
        return false;
    }

private:
    // The title in the desktop's bold face, with room for the frame's icon and three buttons.
    static void RoomForTitle(QMessageBox& box)
    {
        auto* buttons = box.findChild<QDialogButtonBox*>();
        if (!buttons || !box.layout()) return;
        QFont title = QApplication::font();
        title.setBold(true);
        const QFontMetrics fm(title);
        const QMargins m = box.layout()->contentsMargins();
        const int needed = fm.horizontalAdvance(box.windowTitle()) + 6 * (fm.height() + 8);
        buttons->setMinimumWidth(std::max(buttons->minimumWidth(), needed - m.left() - m.right()));
    }
};

struct BoxButton {
    unsigned bit;
    QMessageBox::StandardButton std;
    int answer;
};
constexpr BoxButton BoxButtons[] = {{mbYes, QMessageBox::Yes, mrYes}, {mbNo, QMessageBox::No, mrNo},
                                    {mbOK, QMessageBox::Ok, mrOk}, {mbCancel, QMessageBox::Cancel, mrCancel}};

// A modal message box over the window on top; whileShown, when set, acts on it once it is up.
int ShowBox(TMsgDlgType kind, const String& text, unsigned buttons, const std::function<void(QMessageBox&)>& whileShown)
{
    QMessageBox box(IconFor(kind), TitleText(CaptionFor(kind)), Q(text), QMessageBox::NoButton, ActiveWindowWidget());
    QMessageBox::StandardButtons set;
    for (const BoxButton& b : BoxButtons)
        if (buttons & b.bit) set |= b.std;
    if (!set) set = QMessageBox::Ok;
    box.setStandardButtons(set);
    if (whileShown) QTimer::singleShot(0, &box, [&box, &whileShown] { whileShown(box); });
    bool busy = QGuiApplication::overrideCursor() != nullptr;
    if (busy) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    int r = box.exec();
    if (busy) QGuiApplication::restoreOverrideCursor();
    for (const BoxButton& b : BoxButtons)
        if (r == b.std) return b.answer;
    return (buttons & mbCancel) ? mrCancel : (buttons & mbNo) ? mrNo : mrOk;
}

class QtSeam : public Seam {
public:
    int MessageBox(TMsgDlgType kind, const String& text, unsigned buttons) override
    {
        if (!GuiRunning()) {
            std::fprintf(stderr, "%s\n", text.c_str());
            return (buttons & mbYes) ? mrYes : mrOk;
        }
        return ShowBox(kind, text, buttons, nullptr);
    }

    int ShowModal(TForm& form) override { return form.RunModalLoop(); }

    bool FileDialog(const TOpenDialog& d, String& name, int& filterIndex) override
    {
        if (!GuiRunning()) return false;
        QFileDialog dlg(ActiveWindowWidget(), TitleText(d.Title()));
        dlg.setAcceptMode(d.IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode((d.Options() & ofFileMustExist) && !d.IsSaveDialog() ? QFileDialog::ExistingFile
                                                                            : QFileDialog::AnyFile);
        // The overwrite question is asked by TOpenDialog itself, the same on both sides.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        // The filters show their own descriptions only, not the pattern lists Qt would add.
        dlg.setOption(QFileDialog::HideNameFilterDetails, true);
        if (d.Options() & ofPickFolder) {
            dlg.setFileMode(QFileDialog::Directory);
            dlg.setOption(QFileDialog::ShowDirsOnly, true);
        }
        const std::vector<TOpenDialog::FilterEntry> entries = d.FilterEntries();
        QStringList filters;
        for (const auto& e : entries) filters << QtFilter(e);
        if (!filters.isEmpty()) {
            dlg.setNameFilters(filters);
            int index = d.FilterIndex() - 1;
            if (index >= 0 && index < filters.size()) dlg.selectNameFilter(filters[index]);
        }
        QString dir = Q(d.InitialDir());
        if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::currentPath();
        dlg.setDirectory(dir);
        if (!d.FileName().empty()) dlg.selectFile(Q(d.FileName()));
        // Every showing starts with the keyboard in the file-name field, its text selected, as the
        // first does, whatever the dialog preselects in its list.
        QTimer::singleShot(0, &dlg, [&dlg] {
            if (auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                edit->setFocus(Qt::OtherFocusReason);
                edit->selectAll();
            }
        });
        if (dlg.exec() != QDialog::Accepted) return false;
        QStringList files = dlg.selectedFiles();
        if (files.isEmpty()) return false;
        name = S(files.first());
        // The filter chosen, named in full or (details hidden) by its description.
        const QString chosen = dlg.selectedNameFilter();
        for (qsizetype i = 0; i < filters.size(); ++i)
            if (chosen == filters[i] || chosen == Q(entries[size_t(i)].Description)) {
                filterIndex = int(i) + 1;
                break;
            }
        return true;
    }

    void RunMessageLoop(TApplication& app) override
    {
        TForm* main = app.MainForm();
        if (!main) return;
        main->Show();
        if (GuiRunning() && !app.Terminated() && main->Visible()) QApplication::exec();
    }

    int ShellExecute(const String& verb, const String& file, const String& params, const String& dir,
                     int showCmd) override
    {
        return RealShellExecute(verb, file, params, dir, showCmd);
    }

    PrinterDevice& Printer() override { return RealPrinter(); }

    bool SetClipboard(const gfx::TBitmap& bitmap) override
    {
        if (!GuiRunning()) return false;
        QClipboard* cb = QGuiApplication::clipboard();
        if (!cb) return false;
        cb->setImage(ToQImage(bitmap));
        return true;
    }

    String AppDataFolder() override { return RealAppDataFolder(); }
    String WindowsDirectory() override { return "/usr/bin"; }
};

}  // namespace

void SetUpBoxes()
{
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(new BoxSetUp(app));
}

int ShowRealBox(TMsgDlgType kind, const String& text, unsigned buttons, int answer, String& shown)
{
    if (!GuiRunning()) return answer;
    return ShowBox(kind, text, buttons, [&](QMessageBox& box) {
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            const QString t = label->text();
            const bool rich = label->textFormat() == Qt::RichText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(t));
            shown = S(rich ? QTextDocumentFragment::fromHtml(t).toPlainText() : t);
        }
        for (const BoxButton& b : BoxButtons)
            if (b.answer == answer)
                if (QAbstractButton* button = box.button(b.std)) {
                    button->click();
                    return;
                }
        box.reject();
    });
}

Seam& RealSeam()
{
    static QtSeam* real = new QtSeam;  // lives until the process ends
    return *real;
}

}  // namespace ui

// The seam's switch and its scripted side.
#include "framework/ui/Seam.h"

#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Forms.h"
#include "framework/ui/RealSide.h"

namespace ui {

namespace {
// Null means no test seam is installed and CurrentSeam falls back to the real side; a ScriptedSeam
// saves this value on construction and puts it back on destruction.
Seam* gInstalled = nullptr;
}

// Looked up on every call, so installing or removing a seam takes effect at the next message box,
// dialog or shell call.
Seam& CurrentSeam() { return gInstalled ? *gInstalled : RealSeam(); }

void InstallSeam(Seam* seam) { gInstalled = seam; }

// ---- recording printer ------------------------------------------------------------------------

bool RecordingPrinter::Available(String& why)
{
    // why is written only when no printer is present; otherwise the caller's text is left as it
    // was.
    if (!Present) why = "There is no default printer currently selected";
    return Present;
}

void RecordingPrinter::BeginDoc(bool landscape, const String& title)
{
    Landscape = landscape;
    Title = title;
    ++DocsBegun;
}

// ---- scripted side -----------------------------------------------------------------------------

ScriptedSeam::ScriptedSeam() : FPrevious(gInstalled) { InstallSeam(this); }

// Restores the seam that was installed when this one was made, so scripted seams nested in a test
// unwind in reverse order.
ScriptedSeam::~ScriptedSeam() { InstallSeam(FPrevious); }

std::vector<String> ScriptedSeam::Texts() const
{
    std::vector<String> t;
    for (auto& m : Messages) t.push_back(m.Text);
    return t;
}

int ScriptedSeam::MessageBox(TMsgDlgType kind, const String& text, unsigned buttons)
{
    // The handler sees the box before its answer is chosen, so its record carries mrNone and an
    // empty Shown.
    if (OnMessage) OnMessage(MessageRecord{kind, text, buttons, mrNone, {}});
    int answer = mrOk;
    // Answers are consumed one per box, in order; with an empty queue and buttons mbYes | mbNo the
    // answer is mrYes, and with mbOK alone it is mrOk.
    if (!Answers.empty()) {
        answer = Answers.front();
        Answers.pop_front();
    } else if (buttons & mbYes) {
        answer = mrYes;
    }
    String shown;
    // The real box's own result replaces the scripted answer, and shown receives the text the box
    // displayed.
    if (RealBoxes) answer = ShowRealBox(kind, text, buttons, answer, shown);
    Messages.push_back({kind, text, buttons, answer, shown});
    return answer;
}

int ScriptedSeam::ShowModal(TForm& form)
{
    ModalShown.push_back(form.Name());
    form.SetShown(true, false);
    if (OnShowModal) OnShowModal(form);
    else form.Close();
    // As the real loop does once a result is set: the window may still refuse to close.
    if (form.ModalResult() != mrNone) form.EndModal();
    form.SetShown(false, false);
    return form.ModalResult();
}

bool ScriptedSeam::FileDialog(const TOpenDialog& dialog, String& name, int& filterIndex)
{
    Dialogs.push_back({dialog.IsSaveDialog(), dialog.Filter(), dialog.FilterIndex(), dialog.InitialDir(),
                       dialog.FileName(), dialog.DefaultExt(), dialog.Options()});
    // A filter choice is consumed even when the file answer turns out to be a cancel; with no
    // choices queued, filterIndex keeps the dialog's own value.
    if (!FilterChoices.empty()) {
        filterIndex = FilterChoices.front();
        FilterChoices.pop_front();
    }
    if (Files.empty()) return false;
    std::optional<String> answer = Files.front();
    Files.pop_front();
    // std::nullopt is a cancel: name is left untouched and the dialog reports false.
    if (!answer) return false;
    name = *answer;
    return true;
}

void ScriptedSeam::RunMessageLoop(TApplication& app)
{
    if (TForm* main = app.MainForm()) main->SetShown(true, false);
    if (OnRun) OnRun(app);
    // Returns as soon as OnRun and ProcessMessages are done; it does not wait for the application
    // to terminate.
    ProcessMessages();
}

int ScriptedSeam::ShellExecute(const String& verb, const String& file, const String& params,
                               const String& dir, int showCmd)
{
    ShellCalls.push_back({verb, file, params, dir, showCmd});
    // With RealShell the call is recorded and then passed on, and ShellResults is left unconsumed.
    if (RealShell) return RealSeam().ShellExecute(verb, file, params, dir, showCmd);
    // Queued results are used first; once the queue is empty, every further call gets ShellResult.
    if (!ShellResults.empty()) {
        int r = ShellResults.front();
        ShellResults.pop_front();
        return r;
    }
    return ShellResult;
}

bool ScriptedSeam::SetClipboard(const gfx::TBitmap& bitmap)
{
    if (!ClipboardWorks) return false;
    Clipboard.push_back(bitmap);
    return true;
}

String ScriptedSeam::AppDataFolder() { return AppData ? *AppData : RealSeam().AppDataFolder(); }

String ScriptedSeam::WindowsDirectory() { return WindowsDir ? *WindowsDir : RealSeam().WindowsDirectory(); }

}  // namespace ui

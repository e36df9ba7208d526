// Windows: frame and client sizes, centring, the real modal loop, closing and the main form.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include "framework/ui/Application.h"
#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "tests/common/CaseName.h"

namespace {

using namespace ui;

// For a client area of 267 x 130 the table encodes the frame: sizeable adds 8 and 27, single and
// dialog add 6 and 25, none adds nothing.
struct FrameCase {
    TFormBorderStyle style;
    int width, height;  // for a client area of 267 x 130
};

class FormFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FormFrames, WidthAndHeightIncludeTheFrame)
{
    const FrameCase& c = GetParam();
    TForm form(nullptr);
    form.SetBorderStyle(c.style);
    form.SetClientSize(267, 130);
    EXPECT_EQ(form.Width(), c.width);
    EXPECT_EQ(form.Height(), c.height);
    // The frame stays the same size, so widening the window by 100 widens the client area by
    // exactly 100 (267 + 100 = 367) and leaves its height alone.
    form.SetWidth(c.width + 100);
    EXPECT_EQ(form.ClientWidth(), 367);
    EXPECT_EQ(form.ClientHeight(), 130);
}

INSTANTIATE_TEST_SUITE_P(Table, FormFrames,
                         ::testing::Values(FrameCase{TFormBorderStyle::bsSizeable, 275, 157},
                                           FrameCase{TFormBorderStyle::bsSingle, 273, 155},
                                           FrameCase{TFormBorderStyle::bsDialog, 273, 155},
                                           FrameCase{TFormBorderStyle::bsNone, 267, 130}),
                         [](const auto& info) {
                             // Rows are named by style and outer size, for example
                             // bsSizeable_275x157.
                             const TFormBorderStyle style = info.param.style;
                             return std::string(style == TFormBorderStyle::bsSizeable ? "bsSizeable"
                                                : style == TFormBorderStyle::bsSingle ? "bsSingle"
                                                : style == TFormBorderStyle::bsDialog ? "bsDialog"
                                                                                      : "bsNone") +
                                    "_" + std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(Form, CentredOnTheScreenWhenFirstShown)
{
    ScriptedSeam seam;
    TForm form(nullptr);
    form.SetClientSize(427, 350);
    form.SetPosition(TPosition::poScreenCenter);
    form.Show();
    // The expected position uses the whole window width and height, frame included, halved with
    // integer division.
    EXPECT_EQ(form.Left(), (Screen().Width() - form.Width()) / 2);
    EXPECT_EQ(form.Top(), (Screen().Height() - form.Height()) / 2);
}

TEST(Form, OnCreateRunsOnceAfterConstruction)
{
    int created = 0;
    struct W : TForm {
        W(TComponent* o, int& n) : TForm(o)
        {
            Label = new TLabel(this);
            Label->SetName("Label1");
            // The handler uses Label, so Label has to be made before DoCreate runs it.
            OnCreate = [this, &n](TObject*) {
                ++n;
                Label->SetCaption("made");
            };
            DoCreate();
        }
        TLabel* Label;
    };
    W w(nullptr, created);
    // A second DoCreate from outside runs nothing: created stays 1, which is what the test
    // asserts.
    w.DoCreate();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(w.Label->Caption(), "made");
}

// OnCreate compares the static Global with this, which tells whether CreateForm stored the new
// form in its reference before the constructor reached DoCreate.
struct AutoCreated : TForm {
    static AutoCreated* Global;
    explicit AutoCreated(TComponent* o) : TForm(o)
    {
        OnCreate = [this](TObject*) { SeenSelf = Global == this; };
        DoCreate();
    }
    bool SeenSelf = false;
};
AutoCreated* AutoCreated::Global = nullptr;

TEST(Form, CreateFormSetsTheReferenceBeforeTheConstructorRuns)
{
    TApplication& app = Application();
    TForm* previous = app.MainForm();
    // Clearing the main form first makes the form created next become the main form; the previous
    // one is put back at the end.
    app.SetMainForm(nullptr);
    app.CreateForm(AutoCreated::Global);
    EXPECT_TRUE(AutoCreated::Global->SeenSelf);
    EXPECT_EQ(app.MainForm(), AutoCreated::Global);
    EXPECT_EQ(AutoCreated::Global->Owner(), &app);
    delete AutoCreated::Global;
    // Freeing the main form clears the application's main-form reference instead of leaving it
    // pointing at freed memory.
    EXPECT_EQ(app.MainForm(), nullptr);
    app.SetMainForm(previous);
}

TEST(Form, ReleaseFreesTheWindowLater)
{
    ScriptedSeam seam;
    TComponent owner(nullptr);
    auto* f = new TForm(&owner);
    f->Show();
    f->Release();
    // Release does not free at once: the form stays owned until the next message processing.
    EXPECT_EQ(owner.ComponentCount(), 1);
    ProcessMessages();
    EXPECT_EQ(owner.ComponentCount(), 0);
}

// A window that counts its frees.
class CountedForm : public TForm {
public:
    CountedForm(TComponent* owner, int& frees) : TForm(owner), FFrees(frees) {}
    ~CountedForm() override { ++FFrees; }

private:
    int& FFrees;
};

// Two forms are released; the first one's owner is then freed, which frees that form too, and the
// pending release must not free it a second time.
TEST(Form, AReleasedWindowFreedByItsOwnerMeanwhileIsNotFreedAgain)
{
    ScriptedSeam seam;
    TComponent keeper(nullptr);
    int frees = 0, otherFrees = 0, laterFrees = 0;
    auto* owner = new TComponent(nullptr);
    (new CountedForm(owner, frees))->Release();
    (new CountedForm(&keeper, otherFrees))->Release();
    delete owner;
    EXPECT_EQ(frees, 1);
    // A window made now takes the freed one's memory (the allocator hands back the chunk just
    // freed): a stale free of the first would free this one.
    new CountedForm(&keeper, laterFrees);
    ProcessMessages();
    EXPECT_EQ(frees, 1);
    EXPECT_EQ(otherFrees, 1) << "the releases' frees ran";
    EXPECT_EQ(laterFrees, 0);
    // Only the form made after the releases is left: the second released form was freed, the first
    // was not touched again.
    EXPECT_EQ(keeper.ComponentCount(), 1);
}

TEST(RealModalLoop, EndsWhenAButtonSetsTheResult)
{
    // These tests need a running GUI and are skipped without one.
    if (!GuiRunning()) GTEST_SKIP() << "no GUI";
    TForm dlg(nullptr);
    dlg.SetClientSize(100, 50);
    auto* ok = new TButton(&dlg);
    ok->SetParent(&dlg);
    ok->SetModalResult(mrOk);
    bool shownWhileModal = false;
    // Queued before the showing: it runs inside the modal loop, as a click would.
    QueueEvent([&] {
        // Both the framework's flag and the underlying Qt widget must show the dialog while it is
        // modal.
        shownWhileModal = dlg.Visible() && dlg.Widget() && dlg.Widget()->isVisible();
        ok->Click();
    });
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_TRUE(shownWhileModal);
    // After ShowModal returns, the dialog is hidden on both levels.
    EXPECT_FALSE(dlg.Visible());
    EXPECT_FALSE(dlg.Widget()->isVisible());
}

TEST(RealModalLoop, HidingTheWindowEndsTheShowing)
{
    if (!GuiRunning()) GTEST_SKIP() << "no GUI";
    TForm dlg(nullptr);
    // Hiding from inside the loop ends it, and with no result set the showing gives mrCancel.
    QueueEvent([&] { dlg.Hide(); });
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
}

TEST(RealModalLoop, TheCloseBoxGivesCancel)
{
    if (!GuiRunning()) GTEST_SKIP() << "no GUI";
    TForm dlg(nullptr);
    // Closing the Qt widget directly, as the window's close box does, also ends the loop with
    // mrCancel.
    QueueEvent([&] { dlg.Widget()->close(); });
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
}

TEST(RealModalLoop, EveryShowingIsModalAndADialogOverTheWindowThatShowedIt)
{
    if (!GuiRunning()) GTEST_SKIP() << "no GUI";
    TForm outer(nullptr), inner(nullptr);
    outer.SetClientSize(200, 100);
    inner.SetClientSize(100, 50);
    struct Seen {
        bool modal, dialog;
        QWindow* transientFor;
    };
    std::vector<Seen> seen;
    // Records how the inner window is shown, then closes it so its ShowModal returns.
    auto look = [&] {
        QWidget* w = inner.Widget();
        seen.push_back({QGuiApplication::modalWindow() == w->windowHandle(), w->windowType() == Qt::Dialog,
                        w->windowHandle()->transientParent()});
        inner.Close();
    };
    // The same window shown modally three times, as the quality dialog is.
    QueueEvent([&] {
        // The check is queued before each ShowModal because ShowModal blocks; queued first, it
        // runs inside that showing's loop.
        for (int i = 0; i < 3; ++i) {
            QueueEvent(look);
            inner.ShowModal();
        }
        // Ends the outer showing after the three inner ones, so the outer ShowModal returns.
        outer.Close();
    });
    outer.ShowModal();
    ASSERT_EQ(seen.size(), 3u);
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.modal);
        EXPECT_TRUE(s.dialog);
        // Each showing is placed over the window that was modal when it started, here the outer
        // one.
        EXPECT_EQ(s.transientFor, outer.Widget()->windowHandle());
    }
    EXPECT_FALSE(inner.Widget()->isVisible());
    // No modal window is left once both loops have ended.
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
}

// A key pressed on the control that has the keyboard, passed up as the application passes it.
void Press(TForm& form, int key)
{
    // The key goes to the focused child if there is one, else to the window; sendEvent delivers it
    // before returning, so its effects are visible right after Press.
    QWidget* target = form.Widget()->focusWidget() ? form.Widget()->focusWidget() : form.Widget();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

struct KeyDialog {
    // The form is declared first so it is built before the members that take it as their owner;
    // moving it down would hand them an unbuilt owner.
    TForm form{nullptr};
    TScrollBar* bar = new TScrollBar(&form);
    TButton* ok = new TButton(&form);
    int okClicks = 0;
    KeyDialog()
    {
        form.SetClientSize(200, 100);
        bar->SetParent(&form);
        ok->SetParent(&form);
        ok->SetTop(40);
        ok->SetDefault(true);
        // Clicking OK closes the form, which ends a ShowModal in progress.
        ok->OnClick = [this](TObject*) {
            ++okClicks;
            form.Close();
        };
    }
};

TEST(WindowKeys, EachShowingStartsOnTheFirstControlAndEnterPressesTheDefaultButton)
{
    if (!GuiRunning()) GTEST_SKIP() << "no GUI";
    KeyDialog d;
    std::vector<QWidget*> focused;
    for (int i = 0; i < 2; ++i) {
        QueueEvent([&] {
            focused.push_back(d.form.Widget()->focusWidget());
            Press(d.form, Qt::Key_Return);
        });
        d.form.ShowModal();
        // Focus is moved to OK between showings; the second showing still starts on the scroll
        // bar, the first control.
        if (i == 0) d.ok->Widget()->setFocus();  // the next showing starts on the first control again
    }
    // Enter pressed the default button in each of the two showings.
    EXPECT_EQ(d.okClicks, 2);
    ASSERT_EQ(focused.size(), 2u);
    EXPECT_EQ(focused[0], d.bar->Widget());
    EXPECT_EQ(focused[1], d.bar->Widget());
}

TEST(WindowKeys, EscapeClosesAModalWindowOnly)
{
    if (!GuiRunning()) GTEST_SKIP() << "no GUI";
    KeyDialog d;
    QueueEvent([&] { Press(d.form, Qt::Key_Escape); });
    // In a modal window Escape ends the showing with mrCancel and does not click the default
    // button.
    EXPECT_EQ(d.form.ShowModal(), mrCancel);
    EXPECT_EQ(d.okClicks, 0);
    TForm plain(nullptr);
    plain.SetClientSize(100, 50);
    plain.Show();
    Press(plain, Qt::Key_Escape);
    // The same key on a window shown without ShowModal leaves it open.
    EXPECT_TRUE(plain.Visible());
}

// A modal window with controls of every kind that takes the keyboard, an OK-kind and a
// Cancel-kind button.
struct KindDialog {
    // Declared first so it exists before the controls below are created with it as their owner.
    TForm form{nullptr};
    TRadioButton* radio = new TRadioButton(&form);
    TCheckBox* check = new TCheckBox(&form);
    TEdit* edit = new TEdit(&form);
    TSpinEdit* spin = new TSpinEdit(&form);
    TListBox* list = new TListBox(&form);
    TButton* other = new TButton(&form);
    TBitBtn* ok = new TBitBtn(&form);
    TBitBtn* cancel = new TBitBtn(&form);
    int otherClicks = 0, okClicks = 0, cancelClicks = 0;
    KindDialog()
    {
        form.SetClientSize(300, 300);
        int top = 0;
        // The controls are stacked 30 pixels apart in this order, so the radio comes first.
        for (TControl* c : std::initializer_list<TControl*>{radio, check, edit, spin, list, other, ok, cancel}) {
            c->SetParent(&form);
            c->SetTop(top);
            top += 30;
        }
        // The kinds make ok the Enter button and cancel the Escape button, as the BitBtn table
        // shows.
        ok->SetKind(TBitBtnKind::bkOK);
        cancel->SetKind(TBitBtnKind::bkCancel);
        other->OnClick = [this](TObject*) { ++otherClicks; };
        ok->OnClick = [this](TObject*) { ++okClicks; };
        cancel->OnClick = [this](TObject*) { ++cancelClicks; };
    }
    // Maps a row's focus name to its control; any other name, "ok" included, gives the OK-kind
    // button.
    TControl* Named(const std::string& name)
    {
        if (name == "radio") return radio;
        if (name == "check") return check;
        if (name == "edit") return edit;
        if (name == "spin") return spin;
        if (name == "list") return list;
        if (name == "other") return other;
        return ok;
    }
};

struct KeyCase {
    const char* focus;
    int key;
    int result;       // the showing's result
    int okClicks, cancelClicks, otherClicks;
};

class ButtonKindKeys : public ::testing::TestWithParam<KeyCase> {};

// Each row focuses one control, presses one key, and then checks the showing's result and which
// button handlers ran.
TEST_P(ButtonKindKeys, EnterPressesTheOkKindButtonUnlessAnotherHasTheKeyboardAndEscapeTheCancelKind)
{
    if (!GuiRunning()) GTEST_SKIP() << "no GUI";
    const KeyCase& k = GetParam();
    KindDialog d;
    QueueEvent([&] {
        d.Named(k.focus)->Widget()->setFocus();
        Press(d.form, k.key);
        // When the key set no result the window is closed here so the showing ends; such a close
        // gives mrCancel.
        if (d.form.ModalResult() == mrNone) d.form.Close();
    });
    EXPECT_EQ(d.form.ShowModal(), k.result);
    EXPECT_EQ(d.okClicks, k.okClicks);
    EXPECT_EQ(d.cancelClicks, k.cancelClicks);
    EXPECT_EQ(d.otherClicks, k.otherClicks);
}

// Enter from a radio, check box, edit, spin edit or list presses OK; from a plain button it clicks
// that button instead; Escape presses Cancel from any control, even the OK button.
INSTANTIATE_TEST_SUITE_P(Table, ButtonKindKeys,
                         ::testing::Values(KeyCase{"radio", Qt::Key_Return, mrOk, 1, 0, 0},
                                           KeyCase{"check", Qt::Key_Enter, mrOk, 1, 0, 0},
                                           KeyCase{"edit", Qt::Key_Return, mrOk, 1, 0, 0},
                                           KeyCase{"spin", Qt::Key_Return, mrOk, 1, 0, 0},
                                           KeyCase{"list", Qt::Key_Return, mrOk, 1, 0, 0},
                                           KeyCase{"other", Qt::Key_Return, mrCancel, 0, 0, 1},
                                           KeyCase{"radio", Qt::Key_Escape, mrCancel, 0, 1, 0},
                                           KeyCase{"edit", Qt::Key_Escape, mrCancel, 0, 1, 0},
                                           KeyCase{"list", Qt::Key_Escape, mrCancel, 0, 1, 0},
                                           KeyCase{"ok", Qt::Key_Escape, mrCancel, 0, 1, 0}),
                         [](const auto& info) {
                             // Rows are named by control and key, for example
                             // radio_focused_Return.
                             const int key = info.param.key;
                             return testname::Word(info.param.focus) + "_focused_" +
                                    (key == Qt::Key_Return ? "Return" : key == Qt::Key_Enter ? "Enter" : "Escape");
                         });

// An edit's OnKeyPress sees a key before the window: Enter taken there presses no Default button,
// Enter left alone does. The same on the real widget and through PressKey.
TEST(WindowKeys, AnEditsKeyHandlerSeesEnterBeforeTheWindow)
{
    // Runs all four combinations: the key taken or left, and pressed on the real widget or through
    // PressKey.
    for (bool take : {true, false}) {
        for (bool real : {true, false}) {
            SCOPED_TRACE(std::string(take ? "taken" : "left") + (real ? ", real widget" : ", PressKey"));
            KindDialog d;
            std::string keys;
            // The key is passed by reference; setting it to 0 swallows it before the window sees
            // it.
            d.edit->OnKeyPress = [&](TObject*, char& key) {
                keys += key;
                if (take && key == '\r') key = 0;
            };
            QueueEvent([&] {
                if (real) {
                    d.edit->Widget()->setFocus();
                    Press(d.form, Qt::Key_Return);
                } else {
                    d.edit->PressKey('\r');
                }
                // When the taken Enter set no result, the window is closed so the showing ends
                // with mrCancel.
                if (d.form.ModalResult() == mrNone) d.form.Close();
            });
            EXPECT_EQ(d.form.ShowModal(), take ? mrCancel : mrOk);
            EXPECT_EQ(d.okClicks, take ? 0 : 1);
            // In every combination the edit's handler sees the Enter exactly once.
            EXPECT_EQ(keys, "\r");
        }
    }
}

// Counts the times a window is blocked by a modal window.
struct BlockedCount : QObject {
    int Count = 0;
    // Returns false so the window still gets every event; only QEvent::WindowBlocked is counted.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::WindowBlocked) ++Count;
        return false;
    }
};

// A window that belongs to a modal one goes with it: closing the modal window hides it too, so
// it is never left on the screen without the window it belongs to.
TEST(WindowKeys, AWindowThatBelongsToAModalOneGoesWithIt)
{
    TForm main(nullptr), modal(nullptr), results(nullptr);
    main.SetClientSize(100, 50);
    modal.SetClientSize(300, 200);
    results.SetClientSize(200, 100);
    int resultsHidden = 0;
    results.OnHide = [&](TObject*) { ++resultsHidden; };
    main.Show();
    bool shownWithModal = false;
    // The results window is shown while the modal one is up, then the modal one is closed, which
    // must take results with it.
    QueueEvent([&] {
        results.Show();
        shownWithModal = results.Visible() && results.Widget()->isVisible();
        modal.Close();
    });
    modal.ShowModal();
    EXPECT_TRUE(shownWithModal);
    EXPECT_FALSE(results.Visible());
    EXPECT_FALSE(results.Widget()->isVisible());
    // OnHide ran exactly once for that hiding.
    EXPECT_EQ(resultsHidden, 1);
    EXPECT_TRUE(main.Visible());
    // Shown later on its own, it stays when another modal window closes.
    results.Show();
    QueueEvent([&] { modal.Close(); });
    modal.ShowModal();
    EXPECT_TRUE(results.Visible());
    results.Hide();
    main.Hide();
}

TEST(WindowKeys, AWindowShownWhileAModalWindowIsUpBelongsToItAndEscapePressesItsCloseButton)
{
    if (!GuiRunning()) GTEST_SKIP() << "no GUI";
    TForm before(nullptr), modal(nullptr), results(nullptr);
    before.SetClientSize(100, 50);
    modal.SetClientSize(300, 200);
    results.SetClientSize(200, 100);
    auto* list = new TListBox(&results);
    list->SetParent(&results);
    auto* close = new TBitBtn(&results);
    close->SetParent(&results);
    close->SetTop(60);
    close->SetKind(TBitBtnKind::bkClose);
    before.Show();
    BlockedCount beforeBlocked, resultsBlocked;
    // The filter is installed before the modal showing, so the block sent when the modal window
    // appears is counted.
    before.Widget()->windowHandle()->installEventFilter(&beforeBlocked);
    bool dialog = false, onTopOfModal = false, visibleAfterEscape = true;
    QueueEvent([&] {
        results.Show();
        QWindow* handle = results.Widget()->windowHandle();
        // Installed right after the showing, so any block the results window got during the modal
        // showing would be counted.
        handle->installEventFilter(&resultsBlocked);
        dialog = results.Widget()->windowType() == Qt::Dialog;
        onTopOfModal = handle->transientParent() == modal.Widget()->windowHandle();
        // Escape in the results window presses its Close-kind button, which hides it.
        Press(results, Qt::Key_Escape);
        visibleAfterEscape = results.Visible();
        modal.Close();
    });
    modal.ShowModal();
    EXPECT_TRUE(dialog);
    EXPECT_TRUE(onTopOfModal);
    EXPECT_FALSE(visibleAfterEscape);
    EXPECT_GT(beforeBlocked.Count, 0);  // a window shown before the modal one is blocked by it
    // The results window belongs to the modal one, so the modal window never blocks it.
    EXPECT_EQ(resultsBlocked.Count, 0);
    // Shown again with no modal window up it is a plain window of its own.
    results.Show();
    EXPECT_EQ(results.Widget()->windowType(), Qt::Window);
    EXPECT_EQ(results.Widget()->windowHandle()->transientParent(), nullptr);
    results.Hide();
    before.Hide();
}

TEST(WindowKeys, TabFollowsTheReadingOrderAfterTheControlsGivenAPlace)
{
    if (!GuiRunning()) GTEST_SKIP() << "no GUI";
    TForm form(nullptr);
    form.SetClientSize(400, 300);
    auto button = [](TWinControl* parent, const char* name, int left, int top, int height = 25) {
        // Buttons in the panel are owned by the panel's owner, the form, while the panel is only
        // their parent.
        auto* b = new TButton(parent->Owner() ? parent->Owner() : parent);
        b->SetName(name);
        b->SetParent(parent);
        b->SetBounds(left, top, 75, height);
        return b;
    };
    // Put on the window out of reading order: a row whose tops differ a little, a tall panel with
    // a column beside it, and a control given the first place.
    button(&form, "bottom", 10, 250);
    // Tops 8 and 10 differ by two pixels yet make one row, read left first; the panel's contents
    // come as a block, then the column beside it.
    button(&form, "rowRight", 200, 8);
    button(&form, "rowLeft", 10, 10, 21);
    auto* panel = new TPanel(&form);
    panel->SetName("panel");
    panel->SetParent(&form);
    panel->SetBounds(10, 50, 180, 180);
    button(panel, "inRight", 95, 5);
    button(panel, "inLeft", 5, 6);
    button(panel, "inBelow", 5, 60);
    button(&form, "columnLower", 250, 120);
    button(&form, "columnUpper", 250, 60);
    auto* image = new TImage(&form);  // takes no keyboard: makes no row
    image->SetParent(&form);
    image->SetBounds(300, 0, 90, 300);
    button(&form, "first", 300, 280)->SetTabOrder(0);
    // The window's widgets are built before the tab stops are read.
    form.HandleNeeded();
    std::vector<String> names;
    // Only controls that take the keyboard are listed; the panel and the image appear nowhere.
    for (TControl* c : form.TabStops()) names.push_back(c->Name());
    EXPECT_EQ(names, (std::vector<String>{"first", "rowLeft", "rowRight", "inLeft", "inRight", "inBelow",
                                          "columnUpper", "columnLower", "bottom"}));
}

TEST(WindowKeys, AControlDisabledWithTheKeyboardGetsItBackWhenEnabledAgain)
{
    if (!GuiRunning()) GTEST_SKIP() << "no GUI";
    TForm form(nullptr);
    form.SetClientSize(200, 100);
    auto* first = new TButton(&form);
    auto* spin = new TSpinEdit(&form);
    first->SetParent(&form);
    spin->SetParent(&form);
    spin->SetTop(40);
    form.Show();
    // On showing, the keyboard goes to the first control; the test stops here if it does not.
    ASSERT_EQ(form.Widget()->focusWidget(), first->Widget());
    first->SetEnabled(false);
    // Typing now reaches no other control.
    EXPECT_NE(form.Widget()->focusWidget(), spin->Widget());
    first->SetEnabled(true);
    // Enabled again, the button gets the keyboard back.
    EXPECT_EQ(form.Widget()->focusWidget(), first->Widget());
    form.Hide();
}

}  // namespace

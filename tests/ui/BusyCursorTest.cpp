// The busy cursor: nesting, and what the windows do before a long command's work starts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "framework/ui/Application.h"
#include "framework/ui/Forms.h"
#include "framework/ui/Seam.h"

namespace {

using namespace ui;

// Busy cursors nest: each gives back the cursor that was there when it began, so an inner long
// step (a GIF read inside a batch) leaves the outer command's hourglass standing.
TEST(BusyCursor, EachPutsBackTheCursorBeforeIt)
{
    ScriptedSeam seam;
    Screen().SetCursor(crHandPoint);
    {
        TBusyCursor command;
        EXPECT_EQ(Screen().Cursor(), crHourGlass);
        {
            TBusyCursor step;
            {
                TBusyCursor innerStep;
            }
            EXPECT_EQ(Screen().Cursor(), crHourGlass);
        }
        EXPECT_EQ(Screen().Cursor(), crHourGlass);
        try {
            TBusyCursor failing;
            throw std::runtime_error("the step failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(Screen().Cursor(), crHourGlass);
    }
    EXPECT_EQ(Screen().Cursor(), crHandPoint);
    EXPECT_EQ(seam.CursorChanges, (std::vector<int>{crHandPoint, crHourGlass, crHandPoint}));
    Screen().SetCursor(crDefault);
}

// Counts the paints a window gets, in any of its widgets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* window) : FWindow(window) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType() && static_cast<QWidget*>(object)->window() == FWindow)
            ++Paints;
        return false;
    }

private:
    QWidget* FWindow;
};

// A window of the program and a dialog of the framework over it.
class BusyAfterAWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GuiRunning());
        under = std::make_unique<QWidget>();
        under->setWindowTitle("Under");
        under->setGeometry(100, 100, 400, 300);
        under->show();
        dialog = std::make_unique<TForm>(nullptr);
        dialog->SetCaption("Dialog");
        dialog->SetBounds(150, 150, 200, 100);
        dialog->Show();
        // On a real screen the window manager maps them in its own time.
        for (int i = 0; i < 200 && !(under->windowHandle()->isExposed() && dialog->Widget()->windowHandle()->isExposed()); ++i) {
            QEventLoop wait;
            QTimer::singleShot(10, &wait, &QEventLoop::quit);
            wait.exec();
        }
        Settle();
        ASSERT_TRUE(under->windowHandle()->isExposed());
        ASSERT_TRUE(dialog->Widget()->windowHandle()->isExposed());
    }

    void TearDown() override
    {
        dialog.reset();
        under.reset();
        Settle();
    }

    static void Settle()
    {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> under;
    std::unique_ptr<TForm> dialog;
};

// A window closed just before a long command is gone from the screen before the work starts, and
// the window under it is painted anew; what the user or the program queued meanwhile waits.
TEST_F(BusyAfterAWindow, TheClosedWindowIsGoneAndTheOneUnderItPaintedBeforeTheWork)
{
    PaintCounter paints(under.get());
    bool queuedRan = false;
    dialog->Close();
    QueueEvent([&] { queuedRan = true; });
    ASSERT_EQ(paints.Paints, 0);
    {
        TBusyCursor busy;
        EXPECT_FALSE(dialog->Widget()->windowHandle()->isExposed());
        EXPECT_GT(paints.Paints, 0);
        EXPECT_FALSE(queuedRan);
    }
    Settle();
    EXPECT_TRUE(queuedRan);
}

// Without a window just closed the work starts at once: nothing of the window system runs first.
TEST_F(BusyAfterAWindow, NothingClosedNothingWaitedFor)
{
    {
        TBusyCursor first;  // takes in the windows closed before this test
    }
    PaintCounter paints(under.get());
    under->update();
    {
        TBusyCursor busy;
        EXPECT_EQ(paints.Paints, 0);
    }
    Settle();
    EXPECT_GT(paints.Paints, 0);
}

}  // namespace

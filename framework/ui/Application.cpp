#include "framework/ui/Application.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "framework/ui/Dialogs.h"
#include "framework/ui/QtBridge.h"
#include "framework/ui/RealSide.h"

namespace ui {

bool GuiRunning() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// ---- event dispatch and the default exception handler --------------------------------------

void Dispatch(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const rtl::Exception& e) {
        Application().HandleException(e);
    } catch (const std::bad_alloc&) {
        Application().HandleException(rtl::EOutOfMemory());
    } catch (const std::exception& e) {
        Application().HandleException(e);
    } catch (...) {
        // Nothing may cross the GUI's event loop; an unknown error still ends only the command.
        Application().ShowException("An unexpected error ended the command");
    }
}

void TApplication::HandleException(const std::exception& e)
{
    if (auto* re = dynamic_cast<const rtl::Exception*>(&e)) ShowException(re->Message());
    else ShowException(e.what());
}

void TApplication::ShowException(const String& message)
{
    // The handler itself must not throw into the dispatch that called it.
    try {
        CurrentSeam().MessageBox(TMsgDlgType::mtError, message, mbOK);
    } catch (...) {
    }
}

// ---- message processing -----------------------------------------------------------------------

namespace {

std::deque<std::function<void()>>& Queued()
{
    static std::deque<std::function<void()>> q;
    return q;
}

void RunQueued()
{
    auto& q = Queued();
    size_t n = q.size();  // handlers queued meanwhile wait for the next round
    while (n-- > 0 && !q.empty()) {
        auto h = std::move(q.front());
        q.pop_front();
        Dispatch(h);
    }
}

}  // namespace

namespace {
// While above 0 the windows only catch up with the screen: queued handlers wait for the next round.
int gCatchingUp = 0;
}  // namespace

void QueueEvent(std::function<void()> handler)
{
    if (GuiRunning()) {
        QTimer::singleShot(0, QCoreApplication::instance(), [h = std::move(handler)]() mutable {
            if (gCatchingUp > 0) QueueEvent(std::move(h));
            else Dispatch(h);
        });
        return;
    }
    Queued().push_back(std::move(handler));
}

void ProcessMessages()
{
    if (!Queued().empty()) RunQueued();
    if (GuiRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point gLastRepaint;  // the first call of each busy command repaints at once
// The longest a busy command waits for a closed window's going, for a window system that never
// says (a compositor that keeps the windows' pictures, a destroyed window's frame).
constexpr std::chrono::milliseconds LongestWindowGoing(100);

// Reads the X events that tell when a window manager frames a window and gives it back; the
// protocol's layout (the platform's own headers are not needed for two events).
struct XEvent {
    static constexpr uint8_t DestroyNotify = 17, ReparentNotify = 21;
    uint8_t type = 0;
    uint32_t window = 0, parent = 0;
    explicit XEvent(const void* message)
    {
        const auto* bytes = static_cast<const uint8_t*>(message);
        type = bytes[0] & 0x7f;
        if (type != DestroyNotify && type != ReparentNotify) return;
        std::memcpy(&window, bytes + 8, 4);
        if (type == ReparentNotify) std::memcpy(&parent, bytes + 12, 4);
    }
};

// The windows taken from the screen since the last busy command started, until the window system
// has them gone: unmapped, and where a window manager framed one, the frame gone too (given back
// by the manager, or every window of ours that lay under it shown again).
class ClosedWindows : public QObject, public QAbstractNativeEventFilter {
public:
    static ClosedWindows& Watch()
    {
        static ClosedWindows* watcher = nullptr;
        if (!watcher) {
            watcher = new ClosedWindows;  // lives until the process ends
            qApp->installEventFilter(watcher);
            qApp->installNativeEventFilter(watcher);
        }
        return *watcher;
    }

    bool Pending() const { return !FClosed.empty(); }

    bool AllGone()
    {
        std::erase_if(FClosed, [](const Closed& c) { return c.Gone(); });
        return FClosed.empty();
    }

    void Forget() { FClosed.clear(); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && object->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(object);
            if (widget->isWindow() && widget->windowHandle() && widget->windowHandle()->isExposed()) Closing(*widget);
        } else if (event->type() == QEvent::Expose && !FClosed.empty()) {
            if (auto* window = qobject_cast<QWindow*>(object); window && window->isExposed())
                for (Closed& c : FClosed) std::erase(c.Under, window);
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") return false;
        const XEvent e(message);
        if (e.type == XEvent::ReparentNotify) {
            auto frame = FFrames.find(e.window);
            if (frame == FFrames.end()) FFrames.emplace(e.window, e.parent);
            else if (frame->second != e.parent) {  // the window manager gave it back
                FFrames.erase(frame);
                for (Closed& c : FClosed)
                    if (c.Id == e.window) c.Framed = false;
            }
        } else if (e.type == XEvent::DestroyNotify) {
            FFrames.erase(e.window);
        }
        return false;
    }

private:
    struct Closed {
        QPointer<QWidget> Widget;
        QPointer<QWindow> Handle;
        uint32_t Id = 0;
        bool Framed = false;
        std::vector<QPointer<QWindow>> Under;  // our windows it lay over, until each is shown again

        bool Gone() const
        {
            if (Widget && Widget->isVisible()) return true;  // shown again: nothing to wait for
            if (Handle && Handle->isExposed()) return false;
            if (!Framed) return true;
            for (const QPointer<QWindow>& w : Under)
                if (w && w->isVisible()) return false;
            return true;
        }
    };

    void Closing(QWidget& widget)
    {
        Closed c;
        c.Widget = &widget;
        c.Handle = widget.windowHandle();
        c.Id = uint32_t(widget.internalWinId());
        c.Framed = FFrames.count(c.Id) > 0;
        if (c.Framed) {
            const QRect area = widget.frameGeometry();
            for (QWidget* other : QApplication::topLevelWidgets())
                if (other != &widget && other->isVisible() && other->windowHandle() &&
                    other->windowHandle()->isExposed() && other->frameGeometry().intersects(area))
                    c.Under.emplace_back(other->windowHandle());
        }
        FClosed.push_back(std::move(c));
    }

    std::vector<Closed> FClosed;
    std::unordered_map<uint32_t, uint32_t> FFrames;  // window -> the frame a window manager put it in
};
}  // namespace

void LetWindowsRepaint()
{
    if (!GuiRunning()) return;
    const Clock::time_point now = Clock::now();
    if (now - gLastRepaint < std::chrono::milliseconds(40)) return;
    gLastRepaint = now;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TBusyCursor::TBusyCursor() : FPrevious(Screen().Cursor())
{
    Screen().SetCursor(crHourGlass);
    gLastRepaint = Clock::time_point();
    if (!GuiRunning()) return;
    ClosedWindows& closed = ClosedWindows::Watch();
    if (!closed.Pending()) return;
    // A window just closed goes from the screen and the windows under it are painted anew before
    // the work starts: the windows catch up with what the window system does (its exposures and
    // paints run, no input and no queued handler) until it has the window gone.
    ++gCatchingUp;
    // The wait is bounded by the clock, read between rounds that never block: a round that waits
    // for more events may last until some unrelated event comes (a timer meant to end it was seen
    // not to, freezing the command for seconds). Between rounds the thread naps a millisecond, so
    // that the window system's replies can arrive.
    const Clock::time_point end = Clock::now() + LongestWindowGoing;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (!closed.AllGone() && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    --gCatchingUp;
    closed.Forget();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->repaint();
}

TBusyCursor::~TBusyCursor() { Screen().SetCursor(FPrevious); }

// ---- screen ---------------------------------------------------------------------------------------

TScreen& Screen()
{
    static TScreen screen;
    return screen;
}

void TScreen::SetCursor(TCursor cursor)
{
    if (cursor == FCursor) return;
    bool had = FCursor != crDefault;
    FCursor = cursor;
    CurrentSeam().CursorChanged(cursor);
    if (!GuiRunning()) return;
    if (had) QGuiApplication::restoreOverrideCursor();
    if (cursor != crDefault) QGuiApplication::setOverrideCursor(QCursor(QCursorOf(cursor)));
}

int TScreen::Width() const
{
    if (GuiRunning())
        if (QScreen* s = QGuiApplication::primaryScreen()) return s->geometry().width();
    return 1024;
}

int TScreen::Height() const
{
    if (GuiRunning())
        if (QScreen* s = QGuiApplication::primaryScreen()) return s->geometry().height();
    return 768;
}

int TScreen::WorkAreaWidth() const
{
    if (GuiRunning())
        if (QScreen* s = QGuiApplication::primaryScreen()) return s->availableGeometry().width();
    return Width();
}

int TScreen::WorkAreaHeight() const
{
    if (GuiRunning())
        if (QScreen* s = QGuiApplication::primaryScreen()) return s->availableGeometry().height();
    return Height();
}

// ---- application -------------------------------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr) { SetName("Application"); }

TApplication::~TApplication()
{
    // The process is ending; the windows go with it when the GUI is already gone.
    if (QCoreApplication::instance()) DestroyComponents();
}

TApplication& Application()
{
    static TApplication* app = new TApplication;  // lives until the process ends
    return *app;
}

void TApplication::Initialize()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "quadrell";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);  // lives until the process ends
    app->setQuitOnLastWindowClosed(false);
    SetUpBoxes();
    ClosedWindows::Watch();
}

// Qt would append a display name to every window's title; each window shows its own caption only.
void TApplication::SetTitle(const String& title) { FTitle = title; }

void TApplication::SetIcon(const gfx::TBitmap& icon)
{
    FIcon = icon;
    if (GuiRunning() && !icon.Empty()) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ToQImage(icon))));
}

void TApplication::FormCreated(TForm* form)
{
    form->DoCreate();
    if (!FMainForm) FMainForm = form;
}

void TApplication::Run()
{
    FTerminated = false;
    if (!FMainForm) return;
    CurrentSeam().RunMessageLoop(*this);
}

void TApplication::Terminate()
{
    FTerminated = true;
    if (GuiRunning()) QCoreApplication::quit();
}

}  // namespace ui

/*
 * Standard controls that keep their whole state in framework fields, so they work and can be
 * driven (Click, Type, PressKey, ClickItem) with no widget at all, and mirror that state into a Qt
 * widget when one exists. A setter stores the value and calls Changed. CreateWidget builds the Qt
 * widget and routes its signals through Dispatch back into the same setters a program calls.
 * SyncWidget pushes the fields into the widget, mostly with its signals blocked, so that a push
 * does not come back as a user action. OnClick and OnChange fire only when a stored value really
 * changes.
 */
#include "framework/ui/StdCtrls.h"

#include <algorithm>
#include <cmath>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

#include "framework/ui/Application.h"
#include "framework/ui/Forms.h"
#include "framework/ui/QtBridge.h"

namespace ui {

// ---- label ------------------------------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TControl(owner)
{
    SetBounds(0, 0, 65, 13);
}

void TLabel::SetCaption(const String& caption)
{
    TControl::SetCaption(caption);
    // AdjustSize does nothing unless AutoSize is on, so a fixed-size label keeps its bounds when
    // its caption changes.
    AdjustSize();
}

void TLabel::SetAutoSize(bool on)
{
    FAutoSize = on;
    AdjustSize();
}

void TLabel::SetWordWrap(bool on)
{
    FWordWrap = on;
    // Wrapping changes how the height is measured, so the size is worked out again after the flag
    // changes.
    Changed();
    AdjustSize();
}

void TLabel::SetAlignment(TAlignment a)
{
    FAlignment = a;
    Changed();
}

void TLabel::SetTransparent(bool on)
{
    FTransparent = on;
    Changed();
}

void TLabel::SetUnderline(bool on)
{
    FUnderline = on;
    Changed();
}

void TLabel::FontChanged()
{
    TControl::FontChanged();
    AdjustSize();
}

void TLabel::AdjustSize()
{
    if (!FAutoSize) return;
    // An empty caption measures as a blank, so the label keeps a line's height.
    QString text = Caption().empty() ? QStringLiteral(" ") : Q(Caption());
    int w, h;
    if (GuiRunning()) {
        QFont f = QFontOf(Font());
        f.setUnderline(FUnderline);
        QFontMetrics fm(f);
        if (FWordWrap) {
            // With wrapping the width stays the label's own (at least 1) and the height limit is
            // huge, so the height that comes back is that of all the wrapped lines.
            QRect r = fm.boundingRect(QRect(0, 0, std::max(1, Width()), 1 << 20), Qt::TextWordWrap, text);
            w = Width();
            h = r.height();
        } else {
            // Without wrapping the rectangle is large enough that nothing is clipped, so the
            // bounds are those of the text's longest line and all its lines.
            QRect r = fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, text);
            w = r.width();
            h = r.height();
        }
    } else {
        // No font system: an estimate from the font's size.
        int px = FontPixels(Font());
        int lines = 1 + int(std::count(text.begin(), text.end(), QChar('\n')));
        // Each character is taken as 0.55 of the pixel size and each line as 1.2 of it; with 13
        // pixels "Hello" gives w = round(5 * 13 * 0.55) = 36 and h = round(15.6) = 16.
        w = FWordWrap ? Width() : int(std::lround(text.size() * px * 0.55));
        // With wrapping at width 20 the same text needs ceil(35.75 / 20) = 2 lines, so h = 32.
        if (FWordWrap && Width() > 0) lines = std::max(lines, int(std::ceil(text.size() * px * 0.55 / Width())));
        h = lines * int(std::lround(px * 1.2));
    }
    // Only the size changes; the label stays where it is.
    SetBounds(Left(), Top(), w, h);
}

QWidget* TLabel::CreateWidget(QWidget* parent)
{
    auto* l = new QLabel(parent);
    // Plain text, so a caption that looks like markup is shown as it is.
    l->setTextFormat(Qt::PlainText);
    return l;
}

void TLabel::SyncWidget()
{
    // A label sized before a GUI ran had only an estimate of its text.
    AdjustSize();
    TControl::SyncWidget();
    auto* l = static_cast<QLabel*>(FWidget);
    l->setText(Q(Caption()));
    l->setWordWrap(FWordWrap);
    Qt::Alignment a = Qt::AlignTop;
    a |= FAlignment == TAlignment::taCenter ? Qt::AlignHCenter
         : FAlignment == TAlignment::taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    l->setAlignment(a);
    QFont f = l->font();
    f.setUnderline(FUnderline);
    l->setFont(f);
    // The background is filled only for an opaque label whose colour differs from its parent's;
    // otherwise the parent shows through.
    l->setAutoFillBackground(!FTransparent && Parent() && Color() != Parent()->Color());
}

// ---- buttons --------------------------------------------------------------------------------------

TButton::TButton(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 75, 25); }

void TButton::Click()
{
    TForm* form = ParentForm();
    // The button's ModalResult goes to its window before TControl::Click runs, so a modal window
    // gets its result from any click, whether made in code or by the user.
    if (form) form->SetModalResult(FModalResult);
    TControl::Click();
}

QWidget* TButton::CreateWidget(QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setAutoDefault(true);  // Enter presses the button that has the keyboard
    // The press comes back through Dispatch into Click, the same path a program's Click takes.
    QObject::connect(b, &QPushButton::clicked, b, [this] { Dispatch([this] { Click(); }); });
    return b;
}

void TButton::SyncWidget()
{
    TControl::SyncWidget();
    auto* b = static_cast<QPushButton*>(FWidget);
    b->setText(Q(Caption()));
    b->setDefault(FDefault);
}

namespace {

struct KindInfo { const char* Caption; int Result; };
KindInfo InfoOf(TBitBtnKind k)
{
    switch (k) {
    case TBitBtnKind::bkOK: return {"OK", mrOk};
    case TBitBtnKind::bkCancel: return {"Cancel", mrCancel};
    // Help and Close carry mrNone, so neither ends a modal window through its result; a Close
    // button closes its window in Click instead.
    case TBitBtnKind::bkHelp: return {"&Help", mrNone};
    case TBitBtnKind::bkYes: return {"&Yes", mrYes};
    case TBitBtnKind::bkNo: return {"&No", mrNo};
    case TBitBtnKind::bkClose: return {"&Close", mrNone};
    case TBitBtnKind::bkAbort: return {"Abort", mrAbort};
    case TBitBtnKind::bkRetry: return {"&Retry", mrRetry};
    case TBitBtnKind::bkIgnore: return {"&Ignore", mrIgnore};
    case TBitBtnKind::bkAll: return {"&All", 12};
    default: return {"", mrNone};
    }
}

// The glyph of a button kind, drawn for the screen (16 x 16).
QImage KindGlyph(TBitBtnKind k)
{
    // Starts fully transparent, so only the strokes drawn below show on the button.
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    switch (k) {
    case TBitBtnKind::bkOK:
    case TBitBtnKind::bkYes:
        p.setPen(QPen(QColor(0, 128, 0), 2.5));
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(6.5, 12), QPointF(13, 3.5)}));
        break;
    case TBitBtnKind::bkCancel:
    case TBitBtnKind::bkNo:
    case TBitBtnKind::bkAbort:
        p.setPen(QPen(QColor(200, 0, 0), 2.5));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case TBitBtnKind::bkClose:
        p.fillRect(QRect(4, 2, 8, 12), QColor(128, 64, 0));
        p.fillRect(QRect(9, 8, 2, 2), QColor(255, 220, 0));
        break;
    case TBitBtnKind::bkHelp:
        p.setPen(QPen(QColor(0, 0, 160), 2));
        p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("?"));
        break;
    default:
        // Kinds without a drawn glyph give a null image, which makes SyncWidget clear the button's
        // icon.
        return QImage();
    }
    return img;
}

// A glyph with its bottom-left colour made see-through, as the framework draws glyphs.
QImage GlyphImage(const gfx::TBitmap& glyph)
{
    QImage img = ToQImage(glyph).convertToFormat(QImage::Format_ARGB32);
    // A glyph that cannot be converted stays null, and the button then shows no icon.
    if (img.isNull()) return img;
    // The key is the bottom-left pixel made opaque; every pixel with the same RGB, whatever its
    // alpha, becomes 0, which is fully transparent.
    QRgb key = img.pixel(0, img.height() - 1) | 0xFF000000u;
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((row[x] | 0xFF000000u) == key) row[x] = 0;
    }
    return img;
}

}  // namespace

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {}

void TBitBtn::SetGlyph(const gfx::TBitmap& glyph)
{
    FGlyph = glyph;
    Changed();
}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    FKind = kind;
    KindInfo info = InfoOf(kind);
    // bkCustom leaves both the modal result and the caption as they are.
    if (kind != TBitBtnKind::bkCustom) {
        SetModalResult(info.Result);
        // A caption set before the kind is kept; only an empty caption gets the kind's text, such
        // as "&Yes".
        if (Caption().empty()) SetCaption(info.Caption);
    }
    // The kind says which key the button answers: Enter for an OK or Yes, Escape for a Cancel, a
    // No or a Close.
    SetDefault(kind == TBitBtnKind::bkOK || kind == TBitBtnKind::bkYes);
    SetCancel(kind == TBitBtnKind::bkCancel || kind == TBitBtnKind::bkNo || kind == TBitBtnKind::bkClose);
    Changed();
}

void TBitBtn::Click()
{
    // A Close button asks its window to close through Dispatch instead of setting a result;
    // without a parent window it behaves as a plain button.
    if (FKind == TBitBtnKind::bkClose) {
        if (TForm* form = ParentForm()) {
            Dispatch([form] { form->Close(); });
            return;
        }
    }
    TButton::Click();
}

void TBitBtn::SyncWidget()
{
    TButton::SyncWidget();
    auto* b = static_cast<QPushButton*>(FWidget);
    // A glyph of the button's own wins over the glyph its kind draws.
    QImage img = !FGlyph.Empty() ? GlyphImage(FGlyph) : KindGlyph(FKind);
    if (img.isNull()) {
        b->setIcon(QIcon());
        return;
    }
    b->setIcon(QIcon(QPixmap::fromImage(img)));
    b->setIconSize(img.size());
}

// ---- panel and group box ---------------------------------------------------------------------------

TPanel::TPanel(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 185, 41); }

void TPanel::SetBevelInner(TBevelCut b)
{
    FBevelInner = b;
    Changed();
}

void TPanel::SetBevelOuter(TBevelCut b)
{
    FBevelOuter = b;
    Changed();
}

void TPanel::SetBevelWidth(int w)
{
    // The width is never allowed below 1, so a zero or negative request still draws a one-pixel
    // bevel.
    FBevelWidth = std::max(1, w);
    Changed();
}

QWidget* TPanel::CreateWidget(QWidget* parent) { return new ContainerWidget(*this, parent); }

void TPanel::SyncWidget()
{
    TWinControl::SyncWidget();
    auto* w = static_cast<ContainerWidget*>(FWidget);
    // The widget's codes: bvNone is 0, bvLowered is 1, any other cut is 2.
    auto cut = [](TBevelCut c) { return c == TBevelCut::bvNone ? 0 : c == TBevelCut::bvLowered ? 1 : 2; };
    w->Background = QColorOf(Color());
    w->BevelOuter = cut(FBevelOuter);
    w->BevelInner = cut(FBevelInner);
    w->BevelWidth = FBevelWidth;
    w->CenterText = Q(Caption());
    w->update();
}

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 185, 105); }

namespace {

// A group box as the windows are designed: the parent's colour inside, an etched edge at the
// left, the right and the bottom, and the caption at the top left.
class GroupBoxWidget : public GraphicHost<QWidget> {
public:
    GroupBoxWidget(TWinControl& owner, QWidget* parent) : GraphicHost<QWidget>(owner, parent) {}
    QColor Background;  // invalid: the parent shows through
    QString Title;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        {
            QPainter p(this);
            if (Background.isValid()) p.fillRect(e->rect(), Background);
            // The edges start at half the font's height, level with the middle of the caption
            // line.
            const int top = fontMetrics().height() / 2, right = width() - 1, bottom = height() - 1;
            // A grey line with a white line one pixel inside or outside it gives the etched look;
            // the top edge is left undrawn.
            p.setPen(QColor(160, 160, 160));
            p.drawLine(0, top, 0, bottom - 1);
            p.drawLine(right - 1, top, right - 1, bottom - 1);
            p.drawLine(0, bottom - 1, right - 1, bottom - 1);
            p.setPen(QColor(255, 255, 255));
            p.drawLine(1, top, 1, bottom - 2);
            p.drawLine(right, top, right, bottom);
            p.drawLine(0, bottom, right, bottom);
            if (!Title.isEmpty()) {
                p.setPen(palette().color(QPalette::WindowText));
                // The caption sits 8 pixels in from each side; the width is clamped at 0 for a
                // very narrow box.
                p.drawText(QRect(8, 0, std::max(0, width() - 16), fontMetrics().height()), Qt::AlignLeft | Qt::AlignTop,
                           Title);
            }
        }
        // Runs after the block has ended this painter, so what it draws lies over the edges and
        // the caption.
        HostPaint(FOwner, this, e);
    }
};

}  // namespace

QWidget* TGroupBox::CreateWidget(QWidget* parent) { return new GroupBoxWidget(*this, parent); }

void TGroupBox::SyncWidget()
{
    TWinControl::SyncWidget();
    auto* g = static_cast<GroupBoxWidget*>(FWidget);
    g->Title = Q(Caption());
    // An invalid colour, when it matches the parent's or there is no parent, lets the parent show
    // through.
    g->Background = Parent() && Color() != Parent()->Color() ? QColorOf(Color()) : QColor();
    g->update();
}

// ---- check box and radio button ------------------------------------------------------------------

// The designed places leave room for the framework's 13-pixel box and a small gap before the text.
const QString kIndicatorStyle = QStringLiteral(
    "QCheckBox, QRadioButton { spacing: 4px; }"
    "QCheckBox::indicator, QRadioButton::indicator { width: 13px; height: 13px; }");

TCheckBox::TCheckBox(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 97, 17); }

void TCheckBox::SetChecked(bool on)
{
    // Setting the state the box already has fires nothing, so OnClick means a real change, made by
    // code or by the user.
    if (on == FChecked) return;
    FChecked = on;
    Changed();
    Fire(OnClick, this);
}

// A click flips the state, and that fires OnClick through SetChecked.
void TCheckBox::Click() { SetChecked(!FChecked); }

QWidget* TCheckBox::CreateWidget(QWidget* parent)
{
    auto* c = new QCheckBox(parent);
    c->setStyleSheet(kIndicatorStyle);
    // clicked carries the new state, which is stored as given instead of being flipped again.
    QObject::connect(c, &QCheckBox::clicked, c, [this](bool on) { Dispatch([&] { SetChecked(on); }); });
    return c;
}

void TCheckBox::SyncWidget()
{
    TControl::SyncWidget();
    auto* c = static_cast<QCheckBox*>(FWidget);
    // Signals are held back while the state is pushed, so the push is not taken for a click.
    QSignalBlocker block(c);
    c->setText(Q(Caption()));
    c->setChecked(FChecked);
}

TRadioButton::TRadioButton(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 113, 17); }

void TRadioButton::SetChecked(bool on)
{
    if (on == FChecked) return;
    FChecked = on;
    Changed();
    // Unchecking fires no OnClick and leaves the siblings alone.
    if (!on) return;
    // Only radio buttons with the same parent form a group; they are cleared through the field
    // directly, so they fire no OnClick of their own.
    if (TWinControl* p = Parent()) {
        for (int i = 0; i < p->ControlCount(); ++i) {
            auto* r = dynamic_cast<TRadioButton*>(p->Controls(i));
            if (r && r != this && r->FChecked) {
                r->FChecked = false;
                r->Changed();
            }
        }
    }
    Fire(OnClick, this);
}

void TRadioButton::Click() { SetChecked(true); }

QWidget* TRadioButton::CreateWidget(QWidget* parent)
{
    auto* r = new QRadioButton(parent);
    r->setStyleSheet(kIndicatorStyle);
    r->setAutoExclusive(false);  // the siblings are unchecked by SetChecked
    QObject::connect(r, &QRadioButton::clicked, r, [this] {
        Dispatch([this] { SetChecked(true); });
        Changed();  // a click on a checked button leaves it checked
    });
    return r;
}

void TRadioButton::SyncWidget()
{
    TControl::SyncWidget();
    auto* r = static_cast<QRadioButton*>(FWidget);
    QSignalBlocker block(r);
    r->setText(Q(Caption()));
    r->setChecked(FChecked);
}

// ---- spin box ----------------------------------------------------------------------------------------

namespace {

class SpinWidget : public QAbstractSpinBox {
public:
    SpinWidget(TSpinEdit& owner, QWidget* parent) : QAbstractSpinBox(parent), FOwner(owner)
    {
        connect(lineEdit(), &QLineEdit::textEdited, this,
                [this](const QString& t) { Dispatch([&] { FOwner.SetCaption(S(t)); }); });
    }
    void SetShownText(const QString& t)
    {
        // The text is set only when it differs, so the widget does not reset the cursor and
        // selection while the user types.
        if (lineEdit()->text() != t) lineEdit()->setText(t);
    }
    // Every step of the arrows, keys or wheel is passed on to the owner; steps = -3 makes three
    // StepDown calls.
    void stepBy(int steps) override
    {
        Dispatch([&] {
            for (; steps > 0; --steps) FOwner.StepUp();
            for (; steps < 0; ++steps) FOwner.StepDown();
        });
    }

protected:
    // Both arrows stay enabled; the limits are kept by TSpinEdit, not by the widget.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    // Any text is accepted while typing; the value is read and clamped later by Value and Exit.
    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
    void focusOutEvent(QFocusEvent* e) override
    {
        QAbstractSpinBox::focusOutEvent(e);
        // Leaving the field lets Exit pull an out-of-range value back into range.
        Dispatch([this] { FOwner.Exit(); });
    }

private:
    TSpinEdit& FOwner;
};

}  // namespace

TSpinEdit::TSpinEdit(TComponent* owner) : TControl(owner)
{
    SetBounds(0, 0, 121, 22);
    // Goes to the base class directly, so creating the control fires no OnChange.
    TControl::SetCaption("0");
}

int TSpinEdit::CheckValue(int v) const
{
    // Equal limits mean no limit at all; with MinValue 1 and MaxValue 10, 15 becomes 10 and -3
    // becomes 1.
    if (FMaxValue != FMinValue) {
        if (v < FMinValue) return FMinValue;
        if (v > FMaxValue) return FMaxValue;
    }
    return v;
}

int TSpinEdit::Value() const
{
    int v = 0;
    if (rtl::TryStrToInt(Text(), v)) return v;
    // Text that is not a whole number reads as MinValue, unclamped.
    return FMinValue;
}

void TSpinEdit::SetValue(int v) { SetCaption(rtl::IntToStr(CheckValue(v))); }

void TSpinEdit::SetCaption(const String& text)
{
    // The same text again fires no OnChange; SetValue and typing both pass through here.
    if (text == Text()) return;
    TControl::SetCaption(text);
    Fire(OnChange, this);
}

void TSpinEdit::Exit()
{
    int v = Value();
    // The text is rewritten only when the value lies outside the limits; with limits 0 and 100,
    // "150" becomes "100".
    if (CheckValue(v) != v) SetValue(v);
}

QWidget* TSpinEdit::CreateWidget(QWidget* parent) { return new SpinWidget(*this, parent); }

void TSpinEdit::SyncWidget()
{
    TControl::SyncWidget();
    static_cast<SpinWidget*>(FWidget)->SetShownText(Q(Text()));
}

// ---- list box -------------------------------------------------------------------------------------------

int TListItems::Add(const String& s)
{
    int i = FItems.Add(s);
    // A positive count lets the list box append the new row instead of refilling itself.
    FOwner.ItemsChanged(1);
    return i;
}

void TListItems::Delete(int index)
{
    FItems.Delete(index);
    // A negative count makes the list box refill its widget from all the items.
    FOwner.ItemsChanged(-1);
}

void TListItems::Clear()
{
    FItems.Clear();
    FOwner.ItemsChanged(-1);
}

namespace {

// An entry as a list box draws it: ItemHeight high, its text 2 pixels from the left edge.
class ItemHeightDelegate : public QStyledItemDelegate {
public:
    ItemHeightDelegate(int h, QObject* parent) : QStyledItemDelegate(parent), Height(h) {}
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(o, i);
        // Every row is exactly Height pixels tall, whatever the font would ask for.
        s.setHeight(Height);
        return s;
    }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        QStyleOptionViewItem opt = o;
        initStyleOption(&opt, i);
        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (selected) p->fillRect(opt.rect, opt.palette.brush(group, QPalette::Highlight));
        p->setFont(opt.font);
        p->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(opt.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, opt.text);
        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Copies only the base option's fields (state, rect, palette, widget) into the focus
            // option.
            focus.QStyleOption::operator=(opt);
            focus.backgroundColor = opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
            if (const QWidget* w = opt.widget) w->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, w);
        }
    }
    int Height;
};

}  // namespace

TListBox::TListBox(TComponent* owner) : TControl(owner)
{
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
}

void TListBox::ItemsChanged(int added)
{
    // An index past the end, for example after the last item is deleted, falls back to -1 (no
    // selection).
    if (FItemIndex >= FItems.Count()) FItemIndex = -1;
    auto* w = static_cast<QListWidget*>(FWidget);
    if (!w) return;
    QSignalBlocker block(w);
    // Fast path: when exactly the added items lie beyond the rows shown, they are appended; with 3
    // rows shown and one Add, only row 3 is added. Any other change refills everything.
    if (added > 0 && FShownCount + added == FItems.Count()) {
        for (int i = FShownCount; i < FItems.Count(); ++i) w->addItem(Q(FItems[i]));
        FShownCount = FItems.Count();
        return;
    }
    SyncWidget();
}

void TListBox::SetItemIndex(int index)
{
    // Any index outside the items becomes -1 (no selection).
    if (index < 0 || index >= FItems.Count()) index = -1;
    FItemIndex = index;
    if (auto* w = static_cast<QListWidget*>(FWidget)) {
        // Blocked, so selecting from code does not come back as a click and fires no OnClick.
        QSignalBlocker block(w);
        w->setCurrentRow(index);
    }
}

void TListBox::SetItemHeight(int h)
{
    FItemHeight = std::max(1, h);
    Changed();
}

void TListBox::ClickItem(int index)
{
    // This is the user's path: unlike SetItemIndex, it also fires OnClick.
    SetItemIndex(index);
    Fire(OnClick, this);
}

QWidget* TListBox::CreateWidget(QWidget* parent)
{
    auto* w = new QListWidget(parent);
    w->setUniformItemSizes(true);
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // a list box scrolls up and down only
    w->setItemDelegate(new ItemHeightDelegate(FItemHeight, w));
    // A new widget shows no rows yet, so the next SyncWidget fills it in full.
    FShownCount = 0;
    QObject::connect(w, &QListWidget::currentRowChanged, w, [this](int row) {
        // A row the control already holds as its index, such as one set from code, is not taken
        // for a click.
        if (row == FItemIndex) return;
        Dispatch([&] { ClickItem(row); });
    });
    return w;
}

void TListBox::SyncWidget()
{
    TControl::SyncWidget();
    auto* w = static_cast<QListWidget*>(FWidget);
    QSignalBlocker block(w);
    // The delegate is shared with the widget, so the height is refreshed on every sync.
    static_cast<ItemHeightDelegate*>(w->itemDelegate())->Height = FItemHeight;
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, QColorOf(Color()));
    w->setPalette(pal);
    // Refills whenever the widget's rows and the items disagree in count, whatever the cause.
    if (FShownCount != FItems.Count() || w->count() != FItems.Count()) {
        w->clear();
        QStringList all;
        all.reserve(FItems.Count());
        for (const String& s : FItems) all << Q(s);
        w->addItems(all);
        FShownCount = FItems.Count();
    }
    // Done with signals blocked, so restoring the selection fires no OnClick.
    w->setCurrentRow(FItemIndex);
}

// ---- scroll bar -----------------------------------------------------------------------------------------

TScrollBar::TScrollBar(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 121, 17); }

void TScrollBar::SetKind(TScrollBarKind kind)
{
    if (kind == FKind) return;
    FKind = kind;
    // Width and height swap, so a 121 x 17 horizontal bar becomes a 17 x 121 vertical one.
    SetBounds(Left(), Top(), Height(), Width());
    // A Qt scroll bar's orientation is fixed at creation here, so an existing widget is released
    // and made again, but only while its parent has a widget to host it.
    if (FWidget) {
        ReleaseWidget();
        if (Parent() && Parent()->Widget()) RealizeWidget(ControlAccess::Host(*Parent()));
    }
}

void TScrollBar::SetParams(int position, int min, int max)
{
    // Rejects an inverted range or a page larger than it; with min 0 and max 9 (10 positions) a
    // page of 11 throws.
    if (max < min || (FPageSize > 0 && FPageSize > max - min + 1))
        throw rtl::EInvalidOperation("Scrollbar property out of range");
    // The position is clamped into the new range before it is compared, so a clamp counts as a
    // move.
    position = std::clamp(position, min, max);
    FMin = min;
    FMax = max;
    bool moved = position != FPosition;
    FPosition = position;
    Changed();
    // OnChange fires only when the position really moved, not when only the range changed.
    if (moved) Fire(OnChange, this);
}

void TScrollBar::SetPosition(int position) { SetParams(position, FMin, FMax); }

void TScrollBar::SetPageSize(int size)
{
    // The page may run from 0 to the number of positions in the range, both ends included.
    if (size < 0 || size > FMax - FMin + 1) throw rtl::EInvalidOperation("Scrollbar property out of range");
    FPageSize = size;
    Changed();
}

namespace {

// Qt's scroll bar steps a horizontal bar the wrong way on Left and Right (its controls are
// inverted for the wheel); here Right moves towards the maximum, as the arrow at that end does.
class ScrollBarWidget : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (orientation() == Qt::Horizontal && (key == Qt::Key_Left || key == Qt::Key_Right)) {
            // Right moves towards the maximum in a left-to-right layout, Left does so in a
            // right-to-left one.
            const bool towardsMax = (key == Qt::Key_Right) != isRightToLeft();
            triggerAction(towardsMax ? SliderSingleStepAdd : SliderSingleStepSub);
            event->accept();
            return;
        }
        QScrollBar::keyPressEvent(event);
    }
};

}  // namespace

QWidget* TScrollBar::CreateWidget(QWidget* parent)
{
    auto* s = new ScrollBarWidget(FKind == TScrollBarKind::sbHorizontal ? Qt::Horizontal : Qt::Vertical, parent);
    s->setTracking(true);
    s->setFocusPolicy(Qt::StrongFocus);  // a scroll bar of its own is a tab stop
    // Every move of the thumb comes back as SetPosition; an unchanged position fires no OnChange
    // there.
    QObject::connect(s, &QScrollBar::valueChanged, s, [this](int v) { Dispatch([&] { SetPosition(v); }); });
    return s;
}

void TScrollBar::SyncWidget()
{
    TControl::SyncWidget();
    auto* s = static_cast<QScrollBar*>(FWidget);
    QSignalBlocker block(s);
    // Qt's maximum is the top of the thumb, so it is lowered by the page less one; min 0, max 99
    // and page 10 give Qt 0..90.
    s->setRange(FMin, FMax - std::max(0, FPageSize - 1));
    // Without a page size, the large change sets the page step, never less than 1.
    s->setPageStep(FPageSize > 0 ? FPageSize : std::max(1, FLargeChange));
    s->setSingleStep(std::max(1, FSmallChange));
    s->setValue(FPosition);
}

// ---- edit ------------------------------------------------------------------------------------------------

TEdit::TEdit(TComponent* owner) : TControl(owner)
{
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
}

void TEdit::SetMaxLength(int n)
{
    FMaxLength = std::max(0, n);
    Changed();
}

void TEdit::SetCaption(const String& text)
{
    if (text == Text()) return;
    TControl::SetCaption(text);
    Fire(OnChange, this);
}

void TEdit::Type(const String& text)
{
    // Zero means no limit, so the whole text is taken.
    if (FMaxLength <= 0) {
        SetCaption(text);
        return;
    }
    // Counts characters, not bytes.
    size_t i = 0;
    int n = 0;
    while (i < text.size() && n < FMaxLength) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The step is the UTF-8 lead byte's width; with MaxLength 2, "aéb" stops after 'a' (1
        // byte) and 'é' (2 bytes), at i = 3, giving "aé".
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++n;
    }
    // The cut is capped at the text's size, in case a lead byte claims more bytes than the text
    // has.
    SetCaption(text.substr(0, std::min(i, text.size())));
}

bool TEdit::KeyTaken(char key)
{
    // With no handler, or no key to pass on, the key goes on to the edit.
    if (!OnKeyPress || key == 0) return false;
    bool taken = false;
    Dispatch([&] {
        OnKeyPress(this, key);
        // The handler takes the key by setting it to 0.
        taken = key == 0;
    });
    return taken;
}

void TEdit::PressKey(char key)
{
    if (KeyTaken(key)) return;
    // Enter and Escape go to the window as a dialog key (true for Enter), as the default and
    // cancel buttons would take them.
    if (key == '\r' || key == '\x1b') {
        if (TForm* form = ParentForm()) form->DialogKey(key == '\r');
    } else if (static_cast<unsigned char>(key) >= 0x20) {
        // Printable keys go through Type, so MaxLength applies to pressed keys as it does to typed
        // text.
        Type(Text() + key);
    }
}

namespace {

// The edit's widget: a key goes to the control's OnKeyPress before the edit or the window sees it.
class EditWidget : public QLineEdit {
public:
    EditWidget(TEdit& owner, QWidget* parent) : QLineEdit(parent), FOwner(owner) {}

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // A key the handler took never reaches QLineEdit or the window.
        if (FOwner.KeyTaken(KeyChar(*e))) {
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    static char KeyChar(const QKeyEvent& e)
    {
        // Any modifier other than Shift or the keypad gives 0, so shortcuts such as Ctrl+C go
        // straight to the edit.
        if (e.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return 0;
        if (e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter) return '\r';
        if (e.key() == Qt::Key_Escape) return '\x1b';
        const QString t = e.text();
        // Only a single printable ASCII character is handed on; anything else gives 0.
        return t.size() == 1 && t[0].unicode() >= 0x20 && t[0].unicode() < 0x7F ? char(t[0].unicode()) : 0;
    }
    TEdit& FOwner;
};

}  // namespace

QWidget* TEdit::CreateWidget(QWidget* parent)
{
    auto* e = new EditWidget(*this, parent);
    // textEdited comes only from the user, not from setText, so a push from SyncWidget does not
    // come back as an edit.
    QObject::connect(e, &QLineEdit::textEdited, e, [this](const QString& t) { Dispatch([&] { SetCaption(S(t)); }); });
    return e;
}

void TEdit::SyncWidget()
{
    TControl::SyncWidget();
    auto* e = static_cast<QLineEdit*>(FWidget);
    QSignalBlocker block(e);
    // The widget's limit is at least as long as the current text, so a longer text set in code is
    // not cut off; without a limit it is 32767.
    e->setMaxLength(FMaxLength > 0 ? std::max(FMaxLength, int(Q(Text()).size())) : 32767);
    // The text is set only when it differs, so the cursor and selection survive a sync.
    if (e->text() != Q(Text())) e->setText(Q(Text()));
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, QColorOf(Color()));
    e->setPalette(pal);
}

}  // namespace ui

/*
 * Holds the JPEG quality dialog, a bar whose position is the quality written into JpegQuality. The
 * bar's number is mirrored in Lblnumber, and two labels read High, Medium or Low from the
 * position. QualityDialog makes the window on first use. DialogQuality reads the quality back from
 * Lblnumber's text, so that label and JpegQuality both follow every bar change.
 */
#include "app/Ucompress.h"

#include "app/Globals.h"
#include "forms/FrmcompLayout.h"
#include "framework/ui/Application.h"
#include "framework/rtl/SysUtils.h"

namespace app {

Tfrmcomp* frmcomp = nullptr;

namespace {
// Bar positions from which the labels change.
constexpr int HighQualityFrom = 75;
// At 75 and above the labels read high quality and low compression; from 50 to 74 both read
// medium; below 50 they read low quality and high compression.
constexpr int MediumQualityFrom = 50;
}  // namespace

Tfrmcomp::Tfrmcomp(ui::TComponent* owner) : ui::TForm(owner)
{
    forms::ApplyDesign(*this, forms::FrmcompDesign());
    Bind(Label1, "Label1");
    Bind(Label2, "Label2");
    Bind(Label3, "Label3");
    Bind(GroupBox1, "GroupBox1");
    Bind(ScrollBar1, "ScrollBar1");
    Bind(Lblnumber, "Lblnumber");
    Bind(Label4, "Label4");
    Bind(LblQuality, "LblQuality");
    Bind(Label7, "Label7");
    Bind(LblComp, "LblComp");
    Bind(Button1, "Button1");
    ScrollBar1->OnChange = [this](ui::TObject* s) { ScrollBar1Change(s); };
    Button1->OnClick = [this](ui::TObject* s) { Button1Click(s); };
    OnCreate = [this](ui::TObject* s) { FormCreate(s); };
    DoCreate();
}

void Tfrmcomp::FormCreate(ui::TObject*)
{
    // The defaults are filled in only when the design left the number label blank, so a number
    // already shown is kept along with the bar.
    if (!rtl::Trim(Lblnumber->Caption()).empty()) return;
    Lblnumber->SetCaption("85");
    ScrollBar1->SetPosition(DefaultJpegQuality);
    JpegQuality = DefaultJpegQuality;
    LblQuality->SetCaption("High");
    LblComp->SetCaption("Low");
}

void Tfrmcomp::ScrollBar1Change(ui::TObject*)
{
    const int p = ScrollBar1->Position();
    Lblnumber->SetCaption(rtl::IntToStr(p));
    // For example, p = 60 fails the first test and passes the second, so both labels read
    // "Medium".
    if (p >= HighQualityFrom) {
        LblQuality->SetCaption("High");
        LblComp->SetCaption("Low");
    } else if (p >= MediumQualityFrom) {
        LblQuality->SetCaption("Medium");
        LblComp->SetCaption("Medium");
    } else {
        LblQuality->SetCaption("Low");
        LblComp->SetCaption("High");
    }
    // JpegQuality is updated on every move, so the quality takes effect without pressing the close
    // button.
    JpegQuality = p;
}

void Tfrmcomp::Button1Click(ui::TObject*) { Close(); }

Tfrmcomp& QualityDialog()
{
    // The dialog is owned by the application object, so it is not freed here.
    if (!frmcomp) frmcomp = new Tfrmcomp(&ui::Application());
    return *frmcomp;
}

int DialogQuality()
{
    const int quality = rtl::StrToInt(rtl::Trim(QualityDialog().Lblnumber->Caption()));
    // The number is parsed from the label's trimmed text, so StrToInt's conversion error can also
    // pass through before the range check.
    rtl::RangeCheck(quality, 1, 100);
    return quality;
}

void Tfrmcomp::ShowQuality(int quality)
{
    // Setting the position raises no change when it is already there; the labels follow anyway.
    ScrollBar1->SetPosition(quality);
    // Calling the handler directly makes the number, the labels and JpegQuality follow even when
    // the position did not change.
    ScrollBar1Change(ScrollBar1);
}

}  // namespace app

/*
 * Builds the file-kind chooser for a folder batch from its design and binds its named controls.
 * The window's size is stored whenever it is asked to close, and SearchMask turns whichever radio
 * button is checked into the file mask the batch searches with.
 */
#include "app/Uchoice.h"

#include "app/Globals.h"
#include "forms/FrmchoiceLayout.h"

namespace app {

TFrmchoice::TFrmchoice(ui::TComponent* owner) : ui::TForm(owner)
{
    forms::ApplyDesign(*this, forms::FrmchoiceLayout());
    Bind(GroupBox1, "GroupBox1");
    Bind(Lbltitle, "Lbltitle");
    Bind(RadAll, "RadAll");
    Bind(RadOnlyJpeg, "RadOnlyJpeg");
    Bind(RadOnlyGif, "RadOnlyGif");
    Bind(Radbmp, "Radbmp");
    Bind(RadMeta, "RadMeta");
    Bind(BitBtn1, "BitBtn1");
    Bind(Radicon, "Radicon");
    Bind(Radtif, "Radtif");
    OnCloseQuery = [this](ui::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    DoCreate();
}

void TFrmchoice::FormCloseQuery(ui::TObject*, bool&)
{
    SaveFormSize("Frmchoice", Width(), Height());
}

String TFrmchoice::SearchMask() const
{
    // The buttons are tried in this order and the first checked one wins; with RadOnlyGif checked,
    // for example, the result is "*.GIF".
    const std::pair<const ui::TRadioButton*, const char*> masks[] = {
        {RadAll, "*.*"},      {RadOnlyJpeg, "*.JPG"}, {RadOnlyGif, "*.GIF"}, {Radbmp, "*.BMP"},
        {RadMeta, "*.EMF"},   {Radicon, "*.ICO"},     {Radtif, "*.TIF"},
    };
    for (const auto& [button, mask] : masks)
        if (button->Checked()) return mask;
    // No button is checked, so the mask is empty.
    return {};
}

}  // namespace app

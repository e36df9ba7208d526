// Private to framework/ui: the real side's pieces kept beside the interfaces they serve.
#pragma once

#include "framework/ui/Seam.h"

namespace ui {

int RealShellExecute(const String& verb, const String& file, const String& params, const String& dir,
                     int showCmd);
PrinterDevice& RealPrinter();
String RealAppDataFolder();
// Installed once with the GUI: every message box shows its texts as plain text, in the face of the
// window it is shown over, wide enough for its title, and takes the keyboard once it is up.
void SetUpBoxes();
// A real message box, answered as soon as it is up; shown: its text as the box shows it.
int ShowRealBox(TMsgDlgType kind, const String& text, unsigned buttons, int answer, String& shown);

}  // namespace ui

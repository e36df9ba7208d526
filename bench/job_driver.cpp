// The whole split job as one process, as a person does it in the program: "Select Image" on the
// picture named, "Split Image" across x down, "Save All Images" as JPEG at 85 in the folder named,
// the viewer closed. Windows, dialogs and message boxes are scripted; the GUI runs without a display
// (offscreen). Started by bench_job for its whole-process figure.
// Usage: job_driver PICTURE OUTPUT-FOLDER ACROSS DOWN
// Exit status 0 when every segment was written; otherwise the message boxes shown go to stderr.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/Project.h"
#include "app/UFrmView.h"
#include "app/Ufirst.h"
#include "framework/ui/Application.h"
#include "framework/ui/Seam.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: job_driver PICTURE OUTPUT-FOLDER ACROSS DOWN\n");
        return 2;
    }
    const std::string picture = argv[1], out = argv[2];
    const int across = std::atoi(argv[3]), down = std::atoi(argv[4]);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    ui::ScriptedSeam seam;
    app::InitUnits();
    ui::Application().Initialize();
    app::CreateAutoForms();

    app::FrmFirst->RadNum->Click();
    app::FrmFirst->SpinW->SetValue(across);
    app::FrmFirst->SpinH->SetValue(down);
    seam.OnShowModal = [&](ui::TForm& form) {
        auto* view = dynamic_cast<app::TFrmView*>(&form);
        if (!view) {  // the quality dialog: 85
            form.Close();
            return;
        }
        seam.Files.push_back(out + "/seg.jpg");
        view->CmdSaveAll->Click();
        view->Close();
    };
    seam.Files.push_back(picture);
    app::FrmFirst->Cmdimage->Click();
    app::FrmFirst->CmdSplit->Click();

    const bool written = std::filesystem::exists(out + "/seg" + std::to_string(across * down) + ".jpg");
    if (!written)
        for (const auto& m : seam.Messages) std::fprintf(stderr, "message: %s\n", m.Text.c_str());
    return written ? 0 : 1;
}

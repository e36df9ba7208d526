// Start-up: the program's auto-created windows made and released, with settings files of 100 MB
// of blank lines (their keys at the start) against the same start-up with none.
//   startup_huge_settings   peer: start-up without settings files
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchUtil.h"
#include "app/Project.h"
#include "app/Uadjust.h"
#include "app/Ucompress.h"
#include "app/Ufirst.h"
#include "framework/ui/Seam.h"

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const bench::Filter filter(argc, argv);
    const std::string root = bench::TempHome("quadrell-bench-startup");
    if (root.empty()) return 1;

    ui::ScriptedSeam seam;
    app::InitUnits();
    const std::string folder = root + "/home/.config/Quadrell";
    auto start = [&] {
        app::CreateAutoForms();
        delete app::frmcomp;
        delete app::Frmadjust;
        delete app::FrmFirst;
        app::frmcomp = nullptr;
        app::Frmadjust = nullptr;
        app::FrmFirst = nullptr;
    };
    start();

    if (filter.Selected("startup_huge_settings")) {
        const std::string huge = folder + "-huge", none = folder + "-none";
        fs::create_directories(huge);
        fs::create_directories(none);
        const std::string blanks(1 << 20, '\n');
        for (const auto& [name, keys] : {std::pair{"vomix25.ini", "[Frmadjust]\nW=640\nH=400\n"},
                                         std::pair{"qorin7.ini", "[History]\nLast Dir=/x/\n"}}) {
            std::ofstream file(huge + "/" + name, std::ios::binary);
            file << keys;
            for (int i = 0; i < 100; ++i) file << blanks;
        }
        // The data folder is one or the other, swapped by renaming.
        auto with = [&](const std::string& which) {
            return [&, which] {
                fs::rename(which, folder);
                start();
                fs::rename(folder, which);
            };
        };
        bench::Compare("startup_huge_settings", with(huge), with(none), 7, "nosettings");
    }

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}

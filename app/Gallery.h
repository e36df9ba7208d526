// The folder batch's HTML gallery: a frame page, a menu of JPEG thumbnails ("T_" copies) that
// open their full-size copies ("IT_") in the main frame, and a greeting page. Every file of the
// gallery lies in one web folder; each page is written anew, lines ended by CR LF.
#pragma once

#include <functional>
#include <set>
#include <vector>

#include "framework/rtl/Classes.h"
#include "framework/rtl/SysUtils.h"

namespace app {

using rtl::String;

// The pages' file names in the web folder.
inline constexpr const char* IndexPageName = "index.html";
inline constexpr const char* MenuPageName = "menu.html";
inline constexpr const char* MainPageName = "main.html";
// The prefixes of the thumbnail and full-size copies, before the source file's name.
inline constexpr const char* ThumbPrefix = "T_";
inline constexpr const char* FullSizePrefix = "IT_";

// The full-size copy's name for a thumbnail's: the thumbnail's name without its first two
// characters, after "IT_" ("T_sea.jpg" gives "IT_sea.jpg").
String FullSizeName(const String& thumbName);

// The menu's line for one thumbnail: an image link that opens its full-size copy in the main frame.
String MenuEntryLine(const String& thumbName);

// How the gallery writes its copies and pages after the user was asked about the files already
// in the web folder: it replaces only what he said Yes to, leaves what he said No to, and writes
// every other file only where its name is free. A name taken meanwhile (by a file, a link,
// anything) is left as it is and told through Note.
struct TGalleryWrites {
    std::set<String> Replace{};                 // paths the user said Yes to replacing
    std::set<String> Keep{};                    // paths the user chose to keep
    std::function<void(const String&)> Note{};  // a results line

    // Writes path through write by these rules; true when it was written. Errors of the write
    // (the folder gone, a full disk) are raised.
    bool Write(const String& path, const std::function<void(rtl::TStream&)>& write) const;
};

// Writes "main.html" and "menu.html" into webFolder (ending in the delimiter) by the rules of
// writes; the menu lists every "T_*.JPG" there. Creating or writing either page's head raises
// rtl::EInOutError; a failure while listing the thumbnails is told in an error box and the page
// ends there.
void WriteMenuAndMainPages(const String& webFolder, const TGalleryWrites& writes = {});

// Writes "index.html" into webFolder by the rules of writes and opens it with the desktop's
// browser; tells the user where the page lies when no browser opens it. A failure to write raises
// rtl::EInOutError. True when the browser took the page; a page left to another file of that name
// taken meanwhile is not opened.
bool WriteIndexPage(const String& webFolder, const TGalleryWrites& writes = {});

}  // namespace app

/*
 * Converts framework strings and bitmaps to and from Qt, and picks the window that new windows and
 * dialogs are shown over. Both bitmap conversions copy pixels row by row into a new buffer.
 */
#include "framework/ui/QtBridge.h"

#include <cstring>

#include <QApplication>

#include "framework/ui/Application.h"

namespace ui {

// For example, "A[*]" becomes "A[*][*]".
QString TitleText(const String& s) { return Q(s).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")); }

QWidget* ActiveWindowWidget()
{
    // With no GUI running there are no widgets, so there is no window to name.
    if (!GuiRunning()) return nullptr;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
    if (TForm* main = Application().MainForm(); main && main->Widget() && main->Widget()->isVisible())
        return main->Widget();
    return nullptr;
}

QImage ToQImage(const gfx::TBitmap& bitmap)
{
    const int w = bitmap.Width(), h = bitmap.Height();
    // An empty bitmap gives a null image rather than a zero-sized allocation.
    if (w <= 0 || h <= 0) return QImage();
    QImage img(w, h, QImage::Format_RGB32);
    // A null image after construction means its pixel buffer could not be allocated.
    if (img.isNull()) throw rtl::EOutOfMemory();
    const gfx::TBitmapData& d = *bitmap.Data();
    const auto pf = d.PixelFormat;
    std::vector<QRgb> pal;
    for (const auto& q : d.Palette) pal.push_back(qRgb(q.Red, q.Green, q.Blue));
    // An index past the palette gives black, so a short or empty palette never reads out of range.
    auto entry = [&](unsigned i) { return i < pal.size() ? pal[i] : qRgb(0, 0, 0); };
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = d.Row(y);
        auto* t = reinterpret_cast<QRgb*>(img.scanLine(y));
        switch (pf) {
        case gfx::TPixelFormat::pfDevice:
        case gfx::TPixelFormat::pf32bit:
            // Source bytes run blue, green, red, with the fourth byte of each pixel ignored.
            for (int x = 0; x < w; ++x) t[x] = qRgb(s[4 * x + 2], s[4 * x + 1], s[4 * x]);
            break;
        case gfx::TPixelFormat::pf24bit:
            for (int x = 0; x < w; ++x) t[x] = qRgb(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
            break;
        case gfx::TPixelFormat::pf8bit:
            for (int x = 0; x < w; ++x) t[x] = entry(s[x]);
            break;
        case gfx::TPixelFormat::pf4bit:
            // Two pixels per byte, high nibble first: x=0 takes bits 7–4 of s[0], x=1 bits 3–0.
            for (int x = 0; x < w; ++x) t[x] = entry((s[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F);
            break;
        case gfx::TPixelFormat::pf1bit:
            // Eight pixels per byte, most significant bit first: x=9 reads bit 6 of s[1].
            for (int x = 0; x < w; ++x) t[x] = entry((s[x / 8] >> (7 - x % 8)) & 1);
            break;
        default:
            for (int x = 0; x < w; ++x) {
                gfx::TColor c = bitmap.GetPixel(x, y);
                t[x] = qRgb(gfx::GetRValue(c), gfx::GetGValue(c), gfx::GetBValue(c));
            }
        }
    }
    return img;
}

gfx::TBitmap FromQImage(const QImage& image)
{
    if (image.isNull()) return gfx::TBitmap();
    // After conversion every row holds 4 bytes a pixel, so each row is copied as width × 4 bytes.
    QImage img = image.convertToFormat(QImage::Format_RGB32);
    gfx::TBitmap bmp(img.width(), img.height(), gfx::TPixelFormat::pfDevice);
    gfx::TBitmapData& d = bmp.UniqueData();
    for (int y = 0; y < img.height(); ++y) std::memcpy(d.Row(y), img.constScanLine(y), size_t(img.width()) * 4);
    return bmp;
}

}  // namespace ui

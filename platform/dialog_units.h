// Dialog units and the dialog font. A template's rectangles are in dialog
// units: a quarter of the font's average letter width across and an eighth
// of its height down, as the device's dialog manager measured them.
//
// The templates name "MS Sans Serif" 8. Its stand-in is "Liberation Sans
// Narrow" at 9 pixels (base units 4 by 10; Debian's fonts-liberation), else
// the condensed "DejaVu Sans" at 7 pixels, else "DejaVu Sans" at 6: each
// keeps the widest screen, 212 units, at 212 pixels within the 240-pixel
// screen, the tallest, 128 units, within the screen area, and every label
// of the templates whole. Fonts are chosen by family, style and pixel size,
// without hinting, so the same text measures the same on every desktop.
#pragma once

#include <QFont>
#include <QRect>

#include <span>

struct BaseUnits {
    int x = 0;  // horizontal base unit: 4 dialog units
    int y = 0;  // vertical base unit: 8 dialog units
};

// From the width of the 52 letters a-z A-Z laid out in a row and the font's
// height, rounded as the device does.
constexpr BaseUnits BaseUnitsFromMetrics(int widthOf52Letters, int fontHeight)
{
    return {(widthOf52Letters / 26 + 1) / 2, fontHeight};
}

// a * b / c rounded half away from zero.
constexpr int MulDiv(int a, int b, int c)
{
    long long product = static_cast<long long>(a) * b;
    long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

constexpr int DluToPixelsX(int dlu, BaseUnits units)
{
    return MulDiv(dlu, units.x, 4);
}
constexpr int DluToPixelsY(int dlu, BaseUnits units)
{
    return MulDiv(dlu, units.y, 8);
}

// Each of x, y, width and height is converted on its own, as the dialog
// manager places controls.
inline QRect DialogRectToPixels(int x, int y, int cx, int cy, BaseUnits units)
{
    return {DluToPixelsX(x, units), DluToPixelsY(y, units), DluToPixelsX(cx, units), DluToPixelsY(cy, units)};
}

// A face that stands in for the templates' font, and its pixel size for
// 8 points.
struct DialogFace {
    const char* family;
    const char* style;  // null: the family's regular face
    int pixelsAt8Points;
};

// The faces in order of preference; the program uses the first installed.
std::span<const DialogFace> DialogFaces();
bool IsInstalled(const DialogFace& face);

// The stand-in for a template font of that many points (needs a
// QGuiApplication). Every face a template names maps to the same family.
QFont DialogFont(int points);
QFont FaceFont(const DialogFace& face, int points);
BaseUnits MeasureBaseUnits(const QFont& font);

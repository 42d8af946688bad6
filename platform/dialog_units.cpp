// The dialog font and its base units.
#include "platform/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

// In order of preference; the last is always installed with the program.
constexpr DialogFace kFaces[] = {
    {"Liberation Sans Narrow", nullptr, 9},
    {"DejaVu Sans", "Condensed", 7},
    {"DejaVu Sans", nullptr, 6},
};

const DialogFace& Choice()
{
    // Picked on the first call and kept for the life of the process, so a font installed later is
    // not noticed.
    static const DialogFace& chosen = []() -> const DialogFace& {
        for (const DialogFace& face : kFaces) {
            if (IsInstalled(face))
                return face;
        }
        // With no face reported as installed the last one is returned all the same, so callers
        // need no failure case.
        return kFaces[std::size(kFaces) - 1];
    }();
    return chosen;
}

}  // namespace

std::span<const DialogFace> DialogFaces()
{
    return kFaces;
}

bool IsInstalled(const DialogFace& face)
{
    const QString family = QString::fromLatin1(face.family);
    if (!QFontDatabase::families().contains(family))
        return false;
    // A face with a null style needs only its family; otherwise the style name must be listed too.
    return !face.style || QFontDatabase::styles(family).contains(QString::fromLatin1(face.style));
}

QFont DialogFont(int points)
{
    return FaceFont(Choice(), points);
}

QFont FaceFont(const DialogFace& face, int points)
{
    QFont font(QString::fromLatin1(face.family));
    if (face.style)
        font.setStyleName(QString::fromLatin1(face.style));
    // Zero or negative points count as 8. With 9 pixels at 8 points, 12 points give 108 / 8 =
    // 13.5, rounded to 14.
    font.setPixelSize(std::max(1, MulDiv(points > 0 ? points : 8, face.pixelsAt8Points, 8)));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setKerning(false);
    return font;
}

BaseUnits MeasureBaseUnits(const QFont& font)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QFontMetrics metrics(font);
    // For letters 208 pixels wide the horizontal unit is (208 / 26 + 1) / 2 = 4 in integer
    // division.
    return BaseUnitsFromMetrics(metrics.horizontalAdvance(letters), metrics.height());
}

// The dialog font and its base units.
#include "dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

struct FontChoice {
    const char* family;
    int pixelsAt8Points;
};

// In order of preference; the last is always installed with the program.
constexpr FontChoice kChoices[] = {
    {"Liberation Sans Narrow", 9},
    {"DejaVu Sans", 7},
};

// Chosen on the first call and kept for the whole run. The font list needs an application object,
// so no font may be asked for before one exists.
const FontChoice& Choice()
{
    static const FontChoice& chosen = []() -> const FontChoice& {
        const QStringList families = QFontDatabase::families();
        for (const FontChoice& choice : kChoices) {
            if (families.contains(QString::fromLatin1(choice.family)))
                return choice;
        }
        return kChoices[std::size(kChoices) - 1];
    }();
    return chosen;
}

}  // namespace

QFont DialogFont(int points)
{
    const FontChoice& choice = Choice();
    QFont font(QString::fromLatin1(choice.family));
    // MulDiv rounds to the nearest: 10 points at 9 pixels per 8 points give 90 / 8 = 11.25, so 11
    // pixels. Zero or negative points count as 8.
    font.setPixelSize(std::max(1, MulDiv(points > 0 ? points : 8, choice.pixelsAt8Points, 8)));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoFontMerging);
    // Without kerning a letter's advance does not depend on its neighbours, so the width taken in
    // MeasureBaseUnits is free of pair effects.
    font.setKerning(false);
    return font;
}

BaseUnits MeasureBaseUnits(const QFont& font)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QFontMetrics metrics(font);
    return BaseUnitsFromMetrics(metrics.horizontalAdvance(letters), metrics.height());
}

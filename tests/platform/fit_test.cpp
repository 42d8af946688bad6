// Every dialog template of the program fits the screen area, control by
// control, every label shows whole in the faces the screens may use, and the
// builder makes every template.
#include "platform/controls/controls.h"
#include "platform/dialog_units.h"
#include "platform/internal.h"
#include "resources/resources.h"
#include "tests/platform/test_support.h"

#include <QFontInfo>
#include <QWidget>

namespace {

QRect ScreenArea()
{
    return {0, 0, kScreenAreaWidth, kScreenAreaHeight};
}

TEST(TemplateFit, TheDialogFontFitsTheWidestTemplate)
{
    const BaseUnits units = MeasureBaseUnits(DialogFont(8));
    EXPECT_EQ(units.x, 4);
    EXPECT_LE(DluToPixelsY(128, units), kScreenAreaHeight);
}

TEST(TemplateFit, NoControlOfAnyTemplateReachesOutsideTheScreenArea)
{
    const ResourceSet& resources = VantorelResources();
    ASSERT_FALSE(resources.dialogs.empty());
    for (const DialogTemplate& dialog : resources.dialogs) {
        const BaseUnits units = MeasureBaseUnits(DialogFont(dialog.fontPoints));
        const QRect size = DialogRectToPixels(0, 0, dialog.cx, dialog.cy, units);
        EXPECT_TRUE(ScreenArea().contains(size)) << "template " << dialog.id;
        for (const ControlTemplate& control : dialog.controls) {
            const QRect rect = DialogRectToPixels(control.x, control.y, control.cx, control.cy, units);
            EXPECT_TRUE(ScreenArea().contains(rect))
                << "template " << dialog.id << ", control " << control.id << " at " << control.x << ", " << control.y;
        }
    }
}

// Every label of every template, laid out as a static draws it, in its
// rectangle at the base units of that face: whole, and in the lines it was
// made for.
void ExpectEveryLabelFits(const DialogFace& face)
{
    const ResourceSet& resources = VantorelResources();
    for (const DialogTemplate& dialog : resources.dialogs) {
        const QFont font = FaceFont(face, dialog.fontPoints);
        const BaseUnits units = MeasureBaseUnits(font);
        EXPECT_EQ(units.x, 4) << face.family << ": the widest template must fit the screen";
        EXPECT_LE(DluToPixelsY(128, units), kScreenAreaHeight) << face.family;
        for (const ControlTemplate& control : dialog.controls) {
            if (control.cls != ControlClass::Static || control.text.empty())
                continue;
            const QRect rect = DialogRectToPixels(control.x, control.y, control.cx, control.cy, units);
            const QString text = QString::fromStdU16String(std::u16string(control.text));
            EXPECT_TRUE(StaticTextFits(text, font, rect.size()))
                << face.family << ": \"" << text.toStdString() << "\" of template " << dialog.id << " is cut in "
                << rect.width() << " by " << rect.height() << " pixels";
            // A label made for one line (8 units) is one line, one made for
            // two ("Registration Expires :") two, as the device drew them;
            // the taller ones are paragraphs.
            const int madeFor = control.cy / 8;
            if (madeFor <= 2) {
                EXPECT_EQ(StaticTextLines(text, font, rect.size()), madeFor)
                    << face.family << ": \"" << text.toStdString() << "\" of template " << dialog.id;
            }
        }
    }
}

// The screens' face comes with the program (Debian's fonts-liberation), and
// the face really drawn is the one asked for.
TEST(LabelFit, TheScreensUseTheirFirstFace)
{
    const DialogFace& first = DialogFaces().front();
    ASSERT_TRUE(IsInstalled(first)) << first.family << " is missing: install fonts-liberation";
    EXPECT_EQ(QFontInfo(DialogFont(8)).family().toStdString(), first.family);
}

TEST(LabelFit, NoLabelOfAnyTemplateIsCutInAnyInstalledFace)
{
    int measured = 0;
    for (const DialogFace& face : DialogFaces()) {
        if (!IsInstalled(face))
            continue;
        ExpectEveryLabelFits(face);
        ++measured;
    }
    EXPECT_GE(measured, 2) << "a face and a fallback";
}

INT_PTR Ignore(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

class TemplateBuild : public DeviceTest {};

TEST_F(TemplateBuild, EveryTemplateBuildsWithEveryControlInside)
{
    const ResourceSet& resources = VantorelResources();
    for (const DialogTemplate& dialog : resources.dialogs) {
        HWND built = CreateDialogIndirectParamW(&resources, dialog, nullptr, Ignore, 0);
        ASSERT_NE(built, nullptr) << "template " << dialog.id;
        EXPECT_EQ(probe::TemplateId(built), dialog.id);
        for (const ControlTemplate& control : dialog.controls) {
            if (control.id == -1)
                continue;
            HWND item = probe::Control(built, control.id);
            ASSERT_NE(item, nullptr) << "template " << dialog.id << ", control " << control.id;
            QWidget* widget = probe::Widget(item);
            const QRect rect(widget->mapTo(probe::Widget(built), QPoint(0, 0)), widget->size());
            EXPECT_TRUE(ScreenArea().contains(rect)) << "template " << dialog.id << ", control " << control.id;
        }
        DestroyWindow(built);
    }
}

}  // namespace

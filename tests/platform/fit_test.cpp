// Every dialog template of the program fits the screen area, control by
// control, and the builder makes every one of them.
#include "dialog_units.h"
#include "internal.h"
#include "resources.h"
#include "test_support.h"

#include <QWidget>

namespace {

QRect ScreenArea() { return {0, 0, kScreenAreaWidth, kScreenAreaHeight}; }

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
                << "template " << dialog.id << ", control " << control.id << " at " << control.x << ", "
                << control.y;
        }
    }
}

INT_PTR Ignore(HWND, UINT, WPARAM, LPARAM) { return 0; }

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

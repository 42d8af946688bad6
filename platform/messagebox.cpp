// Message boxes over the device screen: caption, text, icon and buttons by
// type; closing a Yes/No box answers No.
#include "platform/internal.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Shows a message box over the device and turns the button that closed it into an ID result. The
// low four bits of the type choose the buttons and the next four the icon, so each group is masked
// out before it is compared. MessageBoxW holds its caller in a local event loop until the box has
// finished.
enum : UINT { kButtonMask = 0xF, kIconMask = 0xF0, kOkCancel = 0x1, kYesNoCancel = 0x3 };

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & kIconMask) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

struct Buttons {
    QMessageBox::StandardButtons shown;
    QMessageBox::StandardButton escape;
};

// The escape button also serves as the answer when no button was clicked. Button groups not listed
// here get OK alone.
Buttons ButtonsOf(UINT type)
{
    switch (type & kButtonMask) {
    case MB_YESNO:
        return {QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    case kOkCancel:
        return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel};
    case kYesNoCancel:
        return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel};
    default:
        return {QMessageBox::Ok, QMessageBox::Ok};
    }
}

int ResultOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

void CentreOnDevice(QMessageBox& box)
{
    QWidget* device = DeviceWidget();
    if (!device)
        return;
    // The size has to be settled before it is used: a box of 300 by 120 starts 150 left of the
    // centre and 60 above it.
    box.adjustSize();
    const QPoint centre = device->mapToGlobal(device->rect().center());
    box.move(centre - QPoint(box.width() / 2, box.height() / 2));
}

}  // namespace

int MessageBoxW(HWND, std::u16string_view text, std::u16string_view caption, UINT type)
{
    if (QuitRequested())
        return 0;
    const Buttons buttons = ButtonsOf(type);
    QMessageBox box(IconOf(type), QString::fromStdU16String(std::u16string(caption)),
                    QString::fromStdU16String(std::u16string(text)), buttons.shown, DeviceWidget());
    box.setTextFormat(Qt::PlainText);
    box.setEscapeButton(buttons.escape);
    box.setWindowModality(Qt::ApplicationModal);
    CentreOnDevice(box);

    // Preset so that there is an answer even if the loop ends without the box finishing.
    QMessageBox::StandardButton answer = buttons.escape;
    QEventLoop loop;
    QObject::connect(&box, &QMessageBox::finished, &loop, [&] {
        if (QAbstractButton* clicked = box.clickedButton())
            answer = box.standardButton(clicked);
        loop.exit(0);
    });
    box.show();
    RunLoop(loop);
    box.hide();
    // A clicked button that is no standard button gives NoButton, which counts as the escape
    // answer.
    return ResultOf(answer == QMessageBox::NoButton ? buttons.escape : answer);
}

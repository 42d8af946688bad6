// The date-time picker: a QDateTimeEdit that shows the device's display
// formats with English names, keeps the whole value it was given (seconds
// and milliseconds included, so a restored value reads back unchanged),
// drops a month calendar for dates, and has up-down arrows for times. Left
// and Right move between its fields, Up and Down step the field; Tab is the
// dialog's, as on the device.
#include "platform/controls/controls.h"
#include "platform/date_format.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLocale>

namespace {

enum : DWORD { kTimeFormatBit = 0x8 };

class PickerEdit : public QDateTimeEdit {
public:
    using QDateTimeEdit::QDateTimeEdit;

protected:
    // Left and Right go a field along, as Ctrl+Left and Ctrl+Right do; at
    // the first or the last field they stay, rather than leave the picker.
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool left = event->key() == Qt::Key_Left;
        const Qt::KeyboardModifiers held = event->modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier);
        if ((left || event->key() == Qt::Key_Right) && held == Qt::NoModifier) {
            event->accept();
            const int next = currentSectionIndex() + (left ? -1 : 1);
            if (next < 0 || next >= sectionCount())
                return;
            QKeyEvent field(event->type(), event->key(), event->modifiers() | Qt::ControlModifier, event->text(),
                            event->isAutoRepeat(), static_cast<ushort>(event->count()));
            QDateTimeEdit::keyPressEvent(&field);
            return;
        }
        QDateTimeEdit::keyPressEvent(event);
    }
};

struct PickerWindow : ControlWindow {
    using ControlWindow::ControlWindow;

    QDateTimeEdit* Edit() const { return static_cast<QDateTimeEdit*>(widget.data()); }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case DTM_SETFORMATW: {
            const auto* format = reinterpret_cast<const char16_t*>(lParam);
            if (!format)
                return 0;
            SetFormat(format);
            return 1;
        }
        case DTM_GETSYSTEMTIME:
            if (auto* time = reinterpret_cast<SYSTEMTIME*>(lParam))
                *time = ToSystemTime(value);
            return GDT_VALID;
        case DTM_SETSYSTEMTIME: {
            const auto* time = reinterpret_cast<const SYSTEMTIME*>(lParam);
            if (wParam != GDT_VALID || !time)
                return 0;
            const QDateTime next = ToDateTime(*time);
            if (!next.isValid())
                return 0;
            value = next;
            Show();
            return 1;
        }
        default:
            return 0;
        }
    }
    std::u16string Text() const override { return FormatForDisplay(value, format).toStdU16String(); }

    void SetFormat(std::u16string_view deviceFormat)
    {
        format = deviceFormat;
        showing = true;
        Edit()->setDisplayFormat(ToQtDateFormat(format));
        showing = false;
        Show();
    }
    void Show()
    {
        showing = true;
        Edit()->setDateTime(value);
        showing = false;
    }
    // The user changed what the picker shows; what it does not show stays.
    void TakeUserChange(const QDateTime& shown)
    {
        if (showing)
            return;
        const QDateTimeEdit::Sections sections = Edit()->displayedSections();
        const QDate date = sections & QDateTimeEdit::DateSections_Mask ? shown.date() : value.date();
        QTime time = value.time();
        if (sections & QDateTimeEdit::TimeSections_Mask) {
            const int seconds = sections & QDateTimeEdit::SecondSection ? shown.time().second() : time.second();
            time = QTime(shown.time().hour(), shown.time().minute(), seconds, time.msec());
        }
        value = QDateTime(date, time, Qt::UTC);
    }

    QDateTime value;
    std::u16string format;
    bool showing = false;
};

}  // namespace

ControlWindow* CreateDatePicker(const ControlTemplate& item, const ControlContext& context)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    auto* window = new PickerWindow(context.dialog, item);
    auto* edit = new PickerEdit(context.parent);
    edit->setGeometry(context.rect);
    edit->setLocale(english);
    edit->setTimeSpec(Qt::UTC);
    edit->setMinimumDateTime(QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC));
    edit->setMaximumDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
    const bool timeFormat = item.style & kTimeFormatBit;
    edit->setCalendarPopup(!(item.style & DTS_UPDOWN));
    if (edit->calendarWidget())
        edit->calendarWidget()->setLocale(english);
    AttachWidget(window, edit);
    window->value = ToDateTime(GetLocalTime());
    window->SetFormat(timeFormat ? u"h:mm:ss tt" : u"M/d/yyyy");
    QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, [window](const QDateTime& shown) {
        if (!window->destroyed)
            window->TakeUserChange(shown);
    });
    return window;
}

// Reminders…: the desktop dialog in which the user keeps a vehicle's
// reminders by distance and months (add, edit, delete, mark done), with
// presets for the common ones in the distance unit chosen for the report.
#pragma once

#include <QFont>

class QWidget;

namespace vantorel {
class RecordStore;
}

// Modal over `owner`, in `font`; reads and writes the program's own store.
void ShowReminders(QWidget* owner, const QFont& font, vantorel::RecordStore& records);

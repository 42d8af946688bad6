// One desktop notification through the desktop's notification service
// (org.freedesktop.Notifications on the session bus).
#pragma once

#include "report/report_rules.h"
#include "store/status.h"

#include <QString>

#include <span>

namespace vantorel::report {

struct Notification {
    QString summary;
    QString body;  // plain text; markup characters are escaped on the way
};

// "2 dates are due" and a line for each, the first few of many.
Notification DueNotification(std::span<const DueLine> lines);

// Needs the application object.
[[nodiscard]] Status SendNotification(const Notification& notification);

}  // namespace vantorel::report

// `vantorel --report` and `vantorel --due`: what the executable does for
// them, from reading the store to the file, the lines and the notification.
#pragma once

#include "report/calendar.h"
#include "report/units.h"
#include "report/vehicle_records.h"
#include "store/status.h"

#include <QDate>
#include <QIODevice>
#include <QString>

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vantorel::report {

struct ReportRequest {
    std::filesystem::path store;
    std::string vehicle_key;  // empty: every vehicle
    QDate from, to;           // invalid: open
    std::string out;          // empty: the user's cache folder, then opened
    bool accept_shared_folder = false;
    ReportOptions options;
};

// 0 when the report was written (and opened), 1 on any failure, said on
// standard error; also 1, once the page is written, when records of the
// store could not be read: each is named on standard error.
int RunReport(int argc, char** argv, const ReportRequest& request);

// The store read for what is due: the reminders moved on by the work logged
// since they were last read (written back when the store is not an older
// format and no running copy holds it; in memory either way) and told in
// `unit`. One that is not there is not made.
[[nodiscard]] Result<StoreReader> ReadStoreWithReminders(const std::filesystem::path& store, bool accept_shared_folder,
                                                         const QDate& today, DistanceUnit unit);

struct DueRequest {
    std::filesystem::path store;
    int days = 0;  // how far ahead "soon" reaches
    bool notify = false;
    // Says so when nothing is due, in a line and, with `notify`, in a
    // notification: for the desktop's action, where silence tells nothing.
    bool tell_none = false;
    bool accept_shared_folder = false;
};

// The exit codes of --due: a script tests for dates that are due. Records
// that could not be read fail it, after the dates it could read are printed.
// Without a notification service the lines are printed all the same, with a
// warning, and the exit is as without `notify`.
inline constexpr int kDuePrinted = 0;
inline constexpr int kNothingDue = 1;
inline constexpr int kDueFailed = 3;

// Also rewrites the calendar file the preferences name (kCalendarFileKey),
// when they name one: a calendar subscribed to it stays current. A calendar
// that cannot be written is a warning; the lines are the run's work.
int RunDue(int argc, char** argv, const DueRequest& request);

struct CalendarRequest {
    std::filesystem::path store;
    std::filesystem::path out;
    bool accept_shared_folder = false;
};

// `vantorel --calendar FILE`: the key dates, the expiries and the reminders
// as an iCalendar file, written all or nothing and readable by the user
// alone. 0 when written, 1 on a failure, said on standard error.
int RunCalendar(int argc, char** argv, const CalendarRequest& request);

// The calendar's events of the vehicles as read (with FigureReminders'
// figures): each key date set, each expiry picked, each reminder with a day.
std::vector<CalendarItem> CalendarItemsOf(std::span<const VehicleRecords> vehicles);

// For a report made inside the program: today as the report reckons it, the
// file a report goes to without --out, and the writing of a page there, all
// as --report has them.
[[nodiscard]] Result<QDate> ReportToday();
[[nodiscard]] Result<QString> DefaultReportFile();
[[nodiscard]] Status WriteReportFile(const std::filesystem::path& path, const std::function<Status(QIODevice&)>& write);

}  // namespace vantorel::report

// `vantorel --report` and `vantorel --due`: what the executable does for
// them, from reading the store to the file, the lines and the notification.
#pragma once

#include "store/status.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <filesystem>
#include <string>

namespace vantorel::report {

struct ReportRequest {
    std::filesystem::path store;
    std::string vehicle_key;  // empty: every vehicle
    QDate from, to;           // invalid: open
    std::string out;          // empty: the user's cache folder, then opened
    bool accept_shared_folder = false;
};

// 0 when the report was written (and opened), 1 on any failure, said on
// standard error.
int RunReport(int argc, char** argv, const ReportRequest& request);

struct DueRequest {
    std::filesystem::path store;
    int days = 0;  // how far ahead "soon" reaches
    bool notify = false;
    bool accept_shared_folder = false;
};

// The exit codes of --due: a script tests for dates that are due.
inline constexpr int kDuePrinted = 0;
inline constexpr int kNothingDue = 1;
inline constexpr int kDueFailed = 3;

int RunDue(int argc, char** argv, const DueRequest& request);

// For a report made inside the program: today as the report reckons it, the
// file a report goes to without --out, and the writing of a page there, all
// as --report has them.
[[nodiscard]] Result<QDate> ReportToday();
[[nodiscard]] Result<QString> DefaultReportFile();
[[nodiscard]] Status WriteReportFile(const std::filesystem::path& path, const QByteArray& page);

}  // namespace vantorel::report

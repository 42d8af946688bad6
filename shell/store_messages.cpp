/*
 * Turns store failures, damaged records and upgrade progress into message boxes, a progress window
 * and lines on standard error. A damage report takes two steps: the read that meets the damage
 * sets a flag and queues a timer, then the scan and its box run from the event loop. The two
 * progress makers return functions taking done and total; the window version calls the line
 * version first, and both keep their state behind a shared pointer, so copies of a returned
 * function continue the same report.
 */
#include "shell/store_messages.h"

#include "shell/app_state.h"

#include <QProgressDialog>
#include <QString>
#include <QTimer>

#include <map>

#include <chrono>
#include <iostream>
#include <memory>

std::u16string FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
}

// `owner` may be null, as it is in OpenStore, where no window exists yet.
void ReportStoreFailure(HWND owner, std::u16string_view what, const vantorel::Status& failure)
{
    std::u16string text(what);
    text += u"\n\n";
    text += FromUtf8(failure.message());
    MessageBoxW(owner, text, u"Vantorel", MB_OK | MB_ICONERROR);
}

namespace {

// "2 records of the table Tarrowvindle_Fuel", one line a table, in the
// order the tables were made.
std::u16string DamageCounts(const std::vector<vantorel::DamagedRecord>& damaged)
{
    // Grouped by table id, not by name; the map's ordering by id gives the lines their order.
    std::map<vantorel::CEOID, std::pair<std::u16string, std::size_t>> tables;
    for (const vantorel::DamagedRecord& record : damaged) {
        auto& [name, count] = tables[record.table];
        name = record.table_name;
        ++count;
    }
    std::u16string text;
    for (const auto& [id, table] : tables) {
        const auto& [name, count] = table;
        text += QString::number(count).toStdU16String();
        text += count == 1 ? u" record of the table " : u" records of the table ";
        text += name + u"\n";
    }
    return text;
}

void ShowDamagedRecords()
{
    AppState& app = App();
    // This runs from a timer, so the store is looked up afresh and may be gone by then.
    if (!app.records)
        return;
    vantorel::ObjectStore& store = app.records->objects();
    std::u16string text = u"Some records in the store cannot be read and are not shown:\n\n";
    auto damaged = store.FindDamagedRecords();
    // If the scan itself fails, its message takes the place of the counts and the advice below is
    // still shown.
    text += damaged ? DamageCounts(*damaged) : FromUtf8(damaged.message()) + u"\n";
    text += u"\nEvery other record shows and works. To get every record out, the damaged ones as their "
            u"stored bytes, run:\n\nvantorel --dump --raw-damaged --store \"";
    text += FromUtf8(store.path().string());
    text += u"\" > records.jsonl";
    MessageBoxW(app.mainWindow, text, u"Vantorel", MB_OK | MB_ICONWARNING);
}

}  // namespace

void ReportDamagedRecordsOnce()
{
    AppState& app = App();
    if (app.damageReported)
        return;
    // Set before the box is queued, so more damaged records met in the same read do not queue
    // another.
    app.damageReported = true;
    // Not from inside the read that met the damage: the screen finishes
    // filling first.
    QTimer::singleShot(0, ShowDamagedRecords);
}

vantorel::UpgradeProgress UpgradeProgressLines(std::string storePath)
{
    using Clock = std::chrono::steady_clock;
    struct Shown {
        // The half second counts from the making of the returned function, not from its first
        // call.
        Clock::time_point start = Clock::now();
        int tenths = 0;
    };
    auto shown = std::make_shared<Shown>();
    return [shown, storePath = std::move(storePath)](std::uint64_t done, std::uint64_t total) {
        if (total == 0 || Clock::now() - shown->start < std::chrono::milliseconds(500))
            return;
        const int tenths = static_cast<int>(done * 10 / total);
        if (tenths == shown->tenths && shown->tenths != 0)
            return;
        if (shown->tenths == 0)
            std::cerr << "vantorel: upgrading the store \"" << storePath << "\" to format " << vantorel::kStoreFormat
                      << "; no record changes\n";
        // Zero means that nothing has been printed yet. Storing at least 1 keeps the heading from
        // appearing twice when the first line comes at, say, 3%, where `tenths` is 0.
        shown->tenths = std::max(tenths, 1);
        std::cerr << "vantorel: upgrading the store: " << done * 100 / total << "%" << (done == total ? ", done" : "")
                  << '\n';
    };
}

vantorel::UpgradeProgress UpgradeProgressWindow(std::string storePath)
{
    struct Window {
        std::unique_ptr<QProgressDialog> dialog;
        vantorel::UpgradeProgress lines;
    };
    auto window = std::make_shared<Window>();
    window->lines = UpgradeProgressLines(storePath);
    return [window](std::uint64_t done, std::uint64_t total) {
        window->lines(done, total);
        if (total == 0)
            return;
        if (!window->dialog) {
            window->dialog = std::make_unique<QProgressDialog>(
                QString("Upgrading the store to format %1. No record changes.").arg(vantorel::kStoreFormat), QString(),
                0, 1000);
            window->dialog->setWindowTitle("Vantorel");
            // Without a button the window offers no way to cancel the upgrade.
            window->dialog->setCancelButton(nullptr);
            window->dialog->setWindowModality(Qt::ApplicationModal);
            window->dialog->setMinimumDuration(500);
            window->dialog->setValue(0);
        }
        // A modal dialog takes its events in setValue.
        window->dialog->setValue(static_cast<int>(done * 1000 / total));
    };
}

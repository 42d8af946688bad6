// The executable's command line: what the user asked for, read with Qt's
// parser in the GNU forms (--store FILE, --store=FILE, -- ends the options).
// Qt's own options (-platform, -style, ...) are let through to the
// application, which takes them from the same arguments.
#pragma once

#include "report/units.h"
#include "store/status.h"

#include <QDate>

#include <iosfwd>
#include <optional>
#include <span>
#include <string>

namespace vantorel {

enum class Action {
    Run,
    Help,
    Version,
    Dump,
    Restore,
    Report,
    Due,
    Calendar,
    Export,
    Import,
    Backup,
    Backups,
    RestoreBackup,
    SyncFolder,
    Sync,
    SyncLeave
};

struct CommandLine {
    Action action = Action::Run;
    std::string store;                // --store FILE; empty for the default store
    int zoom = 0;                     // --zoom N; 0 for the default zoom
    std::string restoreFrom;          // --restore DUMP
    std::string vehicle;              // --vehicle KEY; empty for every vehicle
    QDate from, to;                   // --from DATE, --to DATE; invalid when not given
    std::string out;                  // --out FILE; empty for the cache folder
    int days = 30;                    // --days N
    bool notify = false;              // --notify
    bool tellNone = false;            // --tell-none
    std::string calendarTo;           // --calendar FILE
    std::optional<report::EconomyUnit> economy;    // --economy UNIT; none for the saved or the locale's
    std::optional<report::DistanceUnit> distance;  // --distance UNIT; none for the saved or the locale's
    bool rawDamaged = false;          // --raw-damaged: damaged records' bytes into the dump
    bool acceptSharedFolder = false;  // --accept-shared-folder: a store folder others may write to
    std::string exportTo;             // --export DIR
    std::string importFrom;           // --import FILE
    std::string dateOrder;            // --date-order mdy|dmy|ymd; empty when not given
    bool force = false;               // --force
    bool dryRun = false;              // --dry-run
    std::string log;                  // --log repairs|maintenance|expenses; empty when not given
    std::string encoding;             // --encoding NAME; empty when not given
    std::string volumeUnit;           // --volume-unit gallon|liter; empty when not given
    std::string backupTo;             // --backup DIR; empty for the store's backups folder
    std::string restoreBackup;        // --restore-backup NAME
    int keepDays = 7;                 // --keep-days N
    int keepWeeks = 4;                // --keep-weeks N
    int keepMonths = 12;              // --keep-months N
    std::string syncFolder;           // --sync-folder DIR
};

// The arguments as main() receives them. A failure's message says what is
// wrong with them, in one line, for "vantorel: " to begin.
[[nodiscard]] Result<CommandLine> ParseCommandLine(int argc, char** argv);

// What main() does with a command line that failed to parse: tells `error`
// on `err` in one line, then the hint to --help, and gives the exit code of
// a usage error, 2.
int RefuseCommandLine(const Status& error, std::ostream& err);

// An option Qt's application object reads itself (-platform, -style, ...):
// the command line accepts it and leaves it in the arguments for Qt. Qt
// publishes no list of them; tests/app checks this one against the running Qt.
struct QtOption {
    const char* name;
    bool takesValue;
};
std::span<const QtOption> QtOwnOptions();

// The usage lines, each beginning "Usage: vantorel" or aligned under it:
// one form for each action, with every option it takes.
std::string UsageText();

// The whole --help text: the usage, what the program does, every option,
// the exit status, where to report bugs and the home page.
std::string HelpText();

// The --version text: the version, the copyright and the licence.
std::string VersionText();

}  // namespace vantorel

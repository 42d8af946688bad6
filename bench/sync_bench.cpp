// vantorel-sync-bench: what joining a sync folder costs a store's writes, and
// how long sending and applying take, printed as Markdown. A plain store and
// a joined one do the same work in turn, round after round, so that both
// meet the same machine; the load is printed before and after.
//
//   vantorel-sync-bench [--rounds N] [--entries N]
#include "store/record_store.h"
#include "sync/apply.h"
#include "sync/capture.h"
#include "sync/folder.h"
#include "sync/session.h"
#include "tests/sync/sync_fixtures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vantorel;
using Clock = std::chrono::steady_clock;

// Read as words, not numbers, so the figures appear just as the kernel writes them.
std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Apart from the fields made from the number, records of one vehicle are identical, so the timings
// do not vary with their content.
PropertyRecord Fuel(RecordNumber number, const VehicleRef& vehicle)
{
    PropertyRecord record{RecordNumberProperty(number), PropertyValue::Text(2, u"12345")};
    for (std::uint16_t id = 3; id <= 8; ++id)
        record.push_back(PropertyValue::Text(id, u"10.5"));
    record.push_back(PropertyValue::Text(9, RecordNumberText(number)));
    record.push_back(PropertyValue::Time(10, 126990363000000000));
    record.push_back(PropertyValue::Text(11, u"06/02/2003"));
    record.push_back(PropertyValue::Text(12, vehicle.name));
    record.push_back(PropertyValue::Text(13, vehicle.key));
    return record;
}

double Seconds(const std::function<void()>& work)
{
    // The clock is steady, so a change of the system time during the work cannot distort the
    // result.
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Needs at least one value, which main ensures by refusing fewer than one round. An even count
// takes the upper of the middle two: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The first failure ends the process, so no median is printed from a broken round. The working
// folder then stays on disk.
void Check(const Status& status)
{
    if (!status) {
        std::fprintf(stderr, "vantorel-sync-bench: %s\n", status.message().c_str());
        std::exit(1);
    }
}

// Seconds, one value per round. For the plain store, send and apply stay empty, so their medians
// may be taken from the joined one only.
struct Figures {
    std::vector<double> import, saves, send, apply;
};

// One round: a store made, joined or not, `entries` fill-ups added in one
// transaction (an import's way), then 100 added one by one (a form's Save
// each); for the joined one, the sending of them all and their applying on
// a second joined store.
void Round(const std::filesystem::path& root, bool joined, int entries, Figures& figures)
{
    // Each round starts without the database and sync files of the one before. Creating the
    // subfolder also creates the root that a.db needs.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "sync");
    Result<ObjectStore> opened = OpenProgramStore(root / "a.db");
    Check(opened.status());
    RecordStore store(std::move(*opened));
    Check(store.CreateTables());
    // Joining comes before the first record, so that the timed writes bear its cost and the later
    // sending covers them all.
    if (joined)
        Check(sync::JoinFolder(store.objects(), root / "sync").status());
    Check(store.AddRecord(TableId::Vehicle, sync::fixtures::Vehicle(1, u"Ford  AB-1")));
    const VehicleRef ford{u"Ford  AB-1", u"1"};
    figures.import.push_back(Seconds([&] {
        // Begin and commit lie inside the timed work, so the import includes the cost of its
        // commit.
        Result<StoreTransaction> transaction = store.objects().BeginTransaction();
        Check(transaction.status());
        for (int i = 0; i < entries; ++i)
            Check(store.AddRecord(TableId::Fuel, Fuel(static_cast<RecordNumber>(1001 + i), ford)));
        Check(transaction->Commit());
    }));
    figures.saves.push_back(Seconds([&] {
        // The numbers go on where the import stopped, so none repeats: with 10,000 entries it used
        // 1001 to 11000, and these are 11001 to 11100.
        for (int i = 0; i < 100; ++i)
            Check(store.AddRecord(TableId::Fuel, Fuel(static_cast<RecordNumber>(1001 + entries + i), ford)));
    }));
    if (!joined)
        return;
    sync::SyncSession session({});
    figures.send.push_back(Seconds([&] { Check(session.SyncNow(store.objects(), 1000).status()); }));
    // The second store joins the same folder, where the first has just sent its changes. Opening
    // and joining it are not timed.
    Result<ObjectStore> other = OpenProgramStore(root / "b.db");
    Check(other.status());
    RecordStore second(std::move(*other));
    Check(second.CreateTables());
    Check(sync::JoinFolder(second.objects(), root / "sync").status());
    sync::SyncSession receiving({});
    figures.apply.push_back(Seconds([&] { Check(receiving.SyncNow(second.objects(), 2000).status()); }));
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    int entries = 10000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (option == "--entries")
            entries = std::atoi(argv[i + 1]);
    }
    // An even argc means an option without its value, and atoi turns a word into 0, which the
    // lower bounds refuse. At 31,000 entries the highest record number used is 32,100.
    if (argc % 2 == 0 || rounds < 1 || entries < 1 || entries > 31000) {
        std::fprintf(stderr, "usage: vantorel-sync-bench [--rounds N] [--entries N (1 to 31000)]\n");
        return 2;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-sync-bench-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so the root can only be taken from the
    // pattern afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    const std::filesystem::path root = pattern;
    std::printf("load before: %s\n\n", Load().c_str());
    Figures plain, joined;
    for (int round = 0; round < rounds; ++round) {
        Round(root / "plain", false, entries, plain);
        Round(root / "joined", true, entries, joined);
    }
    std::printf("| %d rounds, medians | plain store | joined store |\n|---|---|---|\n", rounds);
    std::printf("| %d fill-ups in one transaction | %.3f s | %.3f s |\n", entries, Median(plain.import),
                Median(joined.import));
    std::printf("| 100 fill-ups, one transaction each | %.3f s | %.3f s |\n", Median(plain.saves),
                Median(joined.saves));
    // The 101 are the 100 single saves and the vehicle itself.
    std::printf("| sending all %d changes | | %.3f s |\n", entries + 101, Median(joined.send));
    std::printf("| applying them on another store | | %.3f s |\n", Median(joined.apply));
    std::printf("\nload after: %s\n", Load().c_str());
    std::error_code ignored;
    // With the error code given, a failed removal neither throws nor spoils the exit status after
    // the figures are printed.
    std::filesystem::remove_all(root, ignored);
    return 0;
}

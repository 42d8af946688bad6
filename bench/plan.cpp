#include "bench/plan.h"

#include "logs/log_kind.h"
#include "platform/probe.h"
#include "resources/resource.h"
#include "tests/runner/screen.h"

#include <array>
#include <chrono>
#include <map>
#include <memory>

namespace bench {

using vantorel::PropertyRecord;
using vantorel::Status;
using vantorel::TableId;

namespace {

// What the bench needs of one log kind's screens: its title and table, its
// list's template and Cancel, as the program has them, and the command of
// the vehicle's pop-up menu that opens it.
struct Kind {
    std::u16string_view name;
    TableId table;
    int menuCommand;
    int listTemplate;
    int listCancel;
};

Kind KindOf(LogKind log, int menuCommand)
{
    const LogKindDescriptor& screens = DescriptorOf(log);
    return {screens.title, screens.table, menuCommand, screens.listTemplate, screens.listCancel};
}

// In LogKind order.
const std::array<Kind, vantorel::kLogKindCount> kKinds = {
    KindOf(LogKind::Fuel, ID_VEHICLE_FUEL),
    KindOf(LogKind::Repair, ID_VEHICLE_REPAIR),
    KindOf(LogKind::Maintenance, ID_VEHICLE_MAINTENANCE),
    KindOf(LogKind::OtherExpenses, ID_VEHICLE_EXPENSES),
    KindOf(LogKind::Trip, ID_VEHICLE_TRIP),
};

const Kind& RepairKind()
{
    return kKinds[1];
}

QString OpenListSample(const Kind& kind)
{
    return QString("open %1 list").arg(QString::fromUtf16(kind.name.data(), kind.name.size()));
}

const QString kSampleSaveNew = "save new entry";
const QString kSampleDeleteEntry = "delete entry";
const QString kSampleOpenEdit = "open entry to edit";
const QString kSampleSaveEdit = "save edit";
const QString kSampleClear = "clear";
const QString kSampleDeleteVehicle = "delete vehicle";
const QString kSampleRename = "rename vehicle";
const QString kSampleKeyDatesSave = "key dates save";
const QString kSampleStartUp = "start-up";

constexpr TableId kAllTables[] = {TableId::Vehicle,  TableId::Fuel, TableId::Repair,  TableId::Maintain,
                                  TableId::Expenses, TableId::Trip, TableId::Keydates};

std::vector<ActionInfo> MakeActions()
{
    std::vector<ActionInfo> actions;
    for (const Kind& kind : kKinds)
        actions.push_back({OpenListSample(kind), {kind.table}});
    const TableId repair = RepairKind().table;
    // Numbering, then the list again.
    actions.push_back({kSampleSaveNew, {repair, repair}});
    // The delete, then the list again.
    actions.push_back({kSampleDeleteEntry, {repair, repair}});
    actions.push_back({kSampleOpenEdit, {repair}});
    // The overwrite, then the list again.
    actions.push_back({kSampleSaveEdit, {repair, repair}});
    actions.push_back({kSampleClear, {repair, repair}});
    // Every table, then the vehicle list again.
    std::vector<TableId> everyTable(std::begin(kAllTables), std::end(kAllTables));
    everyTable.push_back(TableId::Vehicle);
    actions.push_back({kSampleDeleteVehicle, everyTable});
    // The vehicle's own record, the six child tables, the vehicle list again.
    actions.push_back({kSampleRename,
                       {TableId::Vehicle, TableId::Keydates, TableId::Expenses, TableId::Repair, TableId::Maintain,
                        TableId::Fuel, TableId::Trip, TableId::Vehicle}});
    // The old key dates out and the new in, then the vehicle list again.
    actions.push_back({kSampleKeyDatesSave, {TableId::Keydates, TableId::Vehicle}});
    actions.push_back({kSampleStartUp, {TableId::Vehicle}});
    return actions;
}

// ---- Finding rows ----------------------------------------------------------

QString Key(int vehicle)
{
    return QString::number(vehicle);
}

// Taps the vehicle's name in the vehicle list, wherever its row is now.
Line TapVehicle(int vehicle)
{
    const scenario::FoundControl list = scenario::FindControl(IDC_VEHICLE_LIST);
    if (!list.failure.isEmpty())
        return {{}, list.failure};
    const std::u16string key = Key(vehicle).toStdU16String();
    const int rows = probe::ListRowCount(list.window);
    for (int row = 0; row < rows; ++row) {
        if (probe::ListCell(list.window, row, 1) == key)
            return {QString("tap %1 row %2").arg(IDC_VEHICLE_LIST).arg(row), {}};
    }
    return {{}, QString("vehicle %1 is not in the vehicle list").arg(vehicle)};
}

// ---- Putting records back --------------------------------------------------

using Saved = std::map<TableId, std::vector<PropertyRecord>>;

Status PutBack(vantorel::RecordStore& own, const Saved& saved)
{
    auto transaction = own.objects().BeginTransaction();
    if (!transaction)
        return transaction.status();
    for (const auto& [table, records] : saved) {
        for (const PropertyRecord& record : records) {
            if (Status added = own.AddRecord(table, record); !added)
                return added;
        }
    }
    return transaction->Commit();
}

// Deletes the vehicle's repair entries through the bench's own connection,
// timed as the sample `sample` from round 1 on, and puts them back.
BenchStep TimeClearDeletes(vantorel::RecordStore& own, int vehicle, int round, const QString& sample)
{
    return Work([&own, vehicle, round, sample]() -> Status {
        const TableId table = RepairKind().table;
        const vantorel::RecordMatch match = vantorel::RecordMatch::Vehicle(VehicleOf(vehicle));
        Saved saved;
        saved[table] = own.FindRecords(table, match);
        const auto start = std::chrono::steady_clock::now();
        vantorel::Result<std::size_t> deleted = own.DeleteMatching(table, match);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (!deleted)
            return deleted.status();
        if (round > 0)
            WorkSamples()[sample].push_back(took.count());
        return PutBack(own, saved);
    });
}

// ---- The steps -------------------------------------------------------------

class Plan {
public:
    explicit Plan(int repeats, std::function<Status()> yardsticks = {})
        : repeats_(repeats), yardsticks_(std::move(yardsticks))
    {
    }

    void Add(BenchStep step) { steps_.push_back(std::move(step)); }
    void Add(const QString& line) { steps_.push_back(Do(line)); }
    // The timed step of repetition `round`; round 0 warms up and is not counted.
    void AddTimed(int round, const QString& sample, const QString& line)
    {
        // Every other round, just before its timed step.
        if (yardsticks_ && round % 2 == 1)
            steps_.push_back(Work(yardsticks_));
        steps_.push_back(round == 0 ? Do(line) : Timed(sample, line));
    }
    int rounds() const { return repeats_ + 1; }
    std::vector<BenchStep> Take() { return std::move(steps_); }

private:
    int repeats_;
    std::function<Status()> yardsticks_;
    std::vector<BenchStep> steps_;
};

void Expect(Plan& plan, int screen)
{
    plan.Add(QString("expect screen %1").arg(screen));
}

void OpenLists(Plan& plan)
{
    for (const Kind& kind : kKinds) {
        for (int round = 0; round < plan.rounds(); ++round) {
            plan.Add(Do([] { return TapVehicle(kLogVehicle); }));
            plan.AddTimed(round, OpenListSample(kind), QString("choose %1").arg(kind.menuCommand));
            Expect(plan, kind.listTemplate);
            plan.Add(QString("press %1").arg(kind.listCancel));
            Expect(plan, IDD_VEHICLE_LIST);
        }
    }
}

// In the vehicle's repair list: the first entry deleted and a new one saved
// (which so always finds a free number, even in a table whose every number
// was taken: the first entries carry the numbers just above the table's
// start value), then the first entry edited and saved.
void RepairEntries(Plan& plan)
{
    plan.Add(Do([] { return TapVehicle(kLogVehicle); }));
    plan.Add(QString("choose %1").arg(ID_VEHICLE_REPAIR));
    Expect(plan, IDD_REPAIR_LIST);
    for (int round = 0; round < plan.rounds(); ++round) {
        plan.Add(QString("tap %1 row 0").arg(IDC_REPAIR_LIST));
        plan.Add(QString("choose %1").arg(ID_REPAIR_DELETE));
        plan.AddTimed(round, kSampleDeleteEntry, "answer yes");
        Expect(plan, IDD_REPAIR_LIST);

        plan.Add(QString("press %1").arg(IDC_REPAIR_NEW));
        Expect(plan, IDD_REPAIR_FORM);
        plan.Add(QString("type %1 \"Oil leak\"").arg(IDC_REPAIR_DESCRIPTION));
        plan.AddTimed(round, kSampleSaveNew, QString("press %1").arg(IDC_REPAIR_SAVE));
        Expect(plan, IDD_REPAIR_LIST);

        plan.Add(QString("tap %1 row 0").arg(IDC_REPAIR_LIST));
        plan.AddTimed(round, kSampleOpenEdit, QString("choose %1").arg(ID_REPAIR_EDIT));
        Expect(plan, IDD_REPAIR_FORM);
        plan.Add(QString("type %1 \"Brake pads, round %2\"").arg(IDC_REPAIR_DESCRIPTION).arg(round));
        plan.AddTimed(round, kSampleSaveEdit, QString("press %1").arg(IDC_REPAIR_SAVE));
        Expect(plan, IDD_REPAIR_LIST);
    }
    plan.Add(QString("press %1").arg(IDC_REPAIR_LIST_CANCEL));
    Expect(plan, IDD_VEHICLE_LIST);
}

// Clear answered Yes empties the vehicle's repair list; the bench puts the
// entries back and opens the list again for the next round.
void ClearRounds(Plan& plan, vantorel::RecordStore& own, std::shared_ptr<Saved> repairs)
{
    plan.Add(Do([] { return TapVehicle(kLogVehicle); }));
    plan.Add(QString("choose %1").arg(ID_VEHICLE_REPAIR));
    Expect(plan, IDD_REPAIR_LIST);
    for (int round = 0; round < plan.rounds(); ++round) {
        plan.Add(QString("press %1").arg(IDC_REPAIR_CLEAR));
        plan.AddTimed(round, kSampleClear, "answer yes");
        plan.Add(QString("expect rows %1 0").arg(IDC_REPAIR_LIST));
        plan.Add(QString("press %1").arg(IDC_REPAIR_LIST_CANCEL));
        Expect(plan, IDD_VEHICLE_LIST);
        plan.Add(Work([&own, repairs] { return PutBack(own, *repairs); }));
        plan.Add(TimeClearDeletes(own, kLogVehicle, round, kSampleClearDeletes));
        plan.Add(Do([] { return TapVehicle(kLogVehicle); }));
        plan.Add(QString("choose %1").arg(ID_VEHICLE_REPAIR));
        Expect(plan, IDD_REPAIR_LIST);
    }
    plan.Add(QString("press %1").arg(IDC_REPAIR_LIST_CANCEL));
    Expect(plan, IDD_VEHICLE_LIST);
}

// The vehicle and everything of it deleted; the bench puts it all back and
// has the vehicle list made again (About, then its OK).
void DeleteVehicleRounds(Plan& plan, vantorel::RecordStore& own, std::shared_ptr<Saved> everything)
{
    for (int round = 0; round < plan.rounds(); ++round) {
        plan.Add(Do([] { return TapVehicle(kDeleteVehicle); }));
        plan.Add(QString("choose %1").arg(ID_VEHICLE_DELETE));
        plan.AddTimed(round, kSampleDeleteVehicle, "answer yes");
        Expect(plan, IDD_VEHICLE_LIST);
        plan.Add(Work([&own, everything] { return PutBack(own, *everything); }));
        plan.Add(QString("bar %1").arg(IDM_ABOUT));
        plan.Add(QString("press %1").arg(IDC_ABOUT_OK));
        Expect(plan, IDD_VEHICLE_LIST);
    }
}

// The plate changed in the vehicle profile, and back the next round.
void Rename(Plan& plan)
{
    for (int round = 0; round < plan.rounds(); ++round) {
        plan.Add(Do([] { return TapVehicle(kRenameVehicle); }));
        plan.Add(QString("choose %1").arg(ID_VEHICLE_PROFILE));
        Expect(plan, IDD_VEHICLE_PROFILE);
        const bool renamed = round % 2 == 0;
        plan.Add(QString("type %1 \"%2\"")
                     .arg(IDC_PROFILE_PLATE)
                     .arg(QString::fromStdU16String(PlateOf(kRenameVehicle, renamed))));
        plan.AddTimed(round, kSampleRename, QString("press %1").arg(IDC_PROFILE_SAVE));
        Expect(plan, IDD_VEHICLE_LIST);
    }
}

void KeyDates(Plan& plan)
{
    for (int round = 0; round < plan.rounds(); ++round) {
        plan.Add(Do([] { return TapVehicle(kLogVehicle); }));
        plan.Add(QString("choose %1").arg(ID_VEHICLE_KEYDATES));
        Expect(plan, IDD_KEYDATES);
        plan.AddTimed(round, kSampleKeyDatesSave, QString("press %1").arg(IDC_KEYDATES_SAVE));
        Expect(plan, IDD_VEHICLE_LIST);
    }
}

// The floors, on the vehicle that owns one entry of each log: each log list
// opened with its one row; in its repair list the entry deleted, one saved
// new and edited, the list cleared, and one entry saved again (not timed),
// so that each round leaves one row.
void Floors(Plan& plan, vantorel::RecordStore& own, int floor)
{
    for (const Kind& kind : kKinds) {
        for (int round = 0; round < plan.rounds(); ++round) {
            plan.Add(Do([floor] { return TapVehicle(floor); }));
            plan.AddTimed(round, FloorOf(OpenListSample(kind)), QString("choose %1").arg(kind.menuCommand));
            Expect(plan, kind.listTemplate);
            plan.Add(QString("press %1").arg(kind.listCancel));
            Expect(plan, IDD_VEHICLE_LIST);
        }
    }
    plan.Add(Do([floor] { return TapVehicle(floor); }));
    plan.Add(QString("choose %1").arg(ID_VEHICLE_REPAIR));
    Expect(plan, IDD_REPAIR_LIST);
    auto saveNew = [&plan](int round, const QString& sample) {
        plan.Add(QString("press %1").arg(IDC_REPAIR_NEW));
        Expect(plan, IDD_REPAIR_FORM);
        plan.Add(QString("type %1 \"Oil leak\"").arg(IDC_REPAIR_DESCRIPTION));
        if (sample.isEmpty())
            plan.Add(QString("press %1").arg(IDC_REPAIR_SAVE));
        else
            plan.AddTimed(round, sample, QString("press %1").arg(IDC_REPAIR_SAVE));
        Expect(plan, IDD_REPAIR_LIST);
    };
    // A delete comes before each save of a new entry: in a table whose every
    // number is taken, only then is one free.
    for (int round = 0; round < plan.rounds(); ++round) {
        plan.Add(QString("tap %1 row 0").arg(IDC_REPAIR_LIST));
        plan.Add(QString("choose %1").arg(ID_REPAIR_DELETE));
        plan.AddTimed(round, FloorOf(kSampleDeleteEntry), "answer yes");
        Expect(plan, IDD_REPAIR_LIST);
        saveNew(round, FloorOf(kSampleSaveNew));
        plan.Add(QString("tap %1 row 0").arg(IDC_REPAIR_LIST));
        plan.Add(QString("choose %1").arg(ID_REPAIR_EDIT));
        Expect(plan, IDD_REPAIR_FORM);
        plan.Add(QString("type %1 \"Brake pads, round %2\"").arg(IDC_REPAIR_DESCRIPTION).arg(round));
        plan.AddTimed(round, FloorOf(kSampleSaveEdit), QString("press %1").arg(IDC_REPAIR_SAVE));
        Expect(plan, IDD_REPAIR_LIST);
        plan.Add(QString("press %1").arg(IDC_REPAIR_CLEAR));
        plan.AddTimed(round, FloorOf(kSampleClear), "answer yes");
        plan.Add(QString("expect rows %1 0").arg(IDC_REPAIR_LIST));
        saveNew(round, {});
        plan.Add(TimeClearDeletes(own, floor, round, FloorOf(kSampleClearDeletes)));
    }
    plan.Add(QString("press %1").arg(IDC_REPAIR_LIST_CANCEL));
    Expect(plan, IDD_VEHICLE_LIST);
}

vantorel::Result<std::shared_ptr<Saved>> SaveRecordsOf(vantorel::RecordStore& own, int vehicle,
                                                       std::span<const TableId> tables)
{
    auto saved = std::make_shared<Saved>();
    for (TableId table : tables) {
        (*saved)[table] = own.FindRecords(table, vantorel::RecordMatch::Vehicle(VehicleOf(vehicle)));
        if ((*saved)[table].empty() && table != TableId::Keydates)
            return Status::Error("vehicle " + std::to_string(vehicle) + " has no record in table " +
                                 std::to_string(static_cast<int>(table)));
    }
    return saved;
}

}  // namespace

std::span<const ActionInfo> Actions()
{
    static const std::vector<ActionInfo> actions = MakeActions();
    return actions;
}

QString FloorOf(const QString& sample)
{
    return "floor: " + sample;
}

const QString kSampleClearDeletes = "clear: its deletes alone";

Samples& WorkSamples()
{
    static Samples samples;
    return samples;
}

vantorel::Result<std::vector<BenchStep>> MeasurementPlan(int repeats, vantorel::RecordStore& own,
                                                         std::function<Status()> yardsticks, int floorVehicle)
{
    const TableId repair[] = {RepairKind().table};
    auto repairs = SaveRecordsOf(own, kLogVehicle, repair);
    if (!repairs)
        return repairs.status();
    auto everything = SaveRecordsOf(own, kDeleteVehicle, kAllTables);
    if (!everything)
        return everything.status();

    Plan plan(repeats, std::move(yardsticks));
    Expect(plan, IDD_VEHICLE_LIST);
    OpenLists(plan);
    RepairEntries(plan);
    ClearRounds(plan, own, *repairs);
    DeleteVehicleRounds(plan, own, *everything);
    Rename(plan);
    KeyDates(plan);
    Floors(plan, own, floorVehicle);
    return plan.Take();
}

std::vector<BenchStep> StartUpPlan()
{
    return {StartUpTimed(kSampleStartUp), Do(QString("expect screen %1").arg(IDD_VEHICLE_LIST))};
}

std::vector<BenchStep> TourPlan(bool storeHoldsVehicles)
{
    Plan plan(0);
    Expect(plan, IDD_VEHICLE_LIST);
    if (!storeHoldsVehicles)
        return plan.Take();
    for (const Kind& kind : kKinds) {
        plan.Add(Do([] { return TapVehicle(kLogVehicle); }));
        plan.Add(QString("choose %1").arg(kind.menuCommand));
        Expect(plan, kind.listTemplate);
        plan.Add(QString("press %1").arg(kind.listCancel));
        Expect(plan, IDD_VEHICLE_LIST);
    }
    plan.Add(Do([] { return TapVehicle(kLogVehicle); }));
    plan.Add(QString("choose %1").arg(ID_VEHICLE_KEYDATES));
    Expect(plan, IDD_KEYDATES);
    plan.Add(QString("press %1").arg(IDC_KEYDATES_CANCEL));
    Expect(plan, IDD_VEHICLE_LIST);
    plan.Add(Do([] { return TapVehicle(kLogVehicle); }));
    plan.Add(QString("choose %1").arg(ID_VEHICLE_PROFILE));
    Expect(plan, IDD_VEHICLE_PROFILE);
    plan.Add(QString("press %1").arg(IDC_PROFILE_CANCEL));
    Expect(plan, IDD_VEHICLE_LIST);
    return plan.Take();
}

}  // namespace bench

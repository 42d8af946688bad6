// What a benchmark run does through the screens: the user's actions in the
// order they run, each timed one repeated, and the bench's own work between
// them that puts back what an action deleted, so that every repetition runs
// on a store of the same size.
#pragma once

#include "bench/bench_store.h"
#include "bench/driver.h"

#include <QString>

#include <functional>
#include <span>
#include <vector>

namespace bench {

// A timed action and the whole-table passes it makes by design, in the order
// it makes them: its yardstick is a direct scan of each.
struct ActionInfo {
    QString sample;
    std::vector<vantorel::TableId> passes;
};

// Every timed action of the measurement run, in the order it reports them.
std::span<const ActionInfo> Actions();

// The sample of an action's floor: the same action on a vehicle that owns
// one entry of each log (a list of one row, a form with next to nothing to
// read), for the log lists, the repair entries and Clear.
QString FloorOf(const QString& sample);

// Clear's deletes alone, through the bench's own connection with no screen:
// the vehicle's repair entries deleted in one transaction, as Clear deletes
// them, then put back; on the floor vehicle, its one entry. What the first
// takes beyond the second is what Clear's deletes and their pages cost
// beyond the floor's: Clear's floor is the floor Clear plus that.
extern const QString kSampleClearDeletes;
// The samples of the bench's own timed work (Clear's deletes alone).
Samples& WorkSamples();

// Each action `repeats` times, after one run that warms the caches and is
// not counted. `own` is the bench's own connection to the store, for putting
// deleted records back. `yardsticks` runs between the rounds, so that the
// yardsticks are taken over the same stretch of time as the actions (the
// machine's speed drifts).
// `floorVehicle` owns one entry of each log: its actions give the floors.
[[nodiscard]] vantorel::Result<std::vector<BenchStep>> MeasurementPlan(int repeats, vantorel::RecordStore& own,
                                                                       std::function<vantorel::Status()> yardsticks,
                                                                       int floorVehicle);

// The start-up until the vehicle list shows.
std::vector<BenchStep> StartUpPlan();

// The start-up, then every screen once (each log, the key dates and the
// vehicle profile of the log vehicle) when the store holds that vehicle.
std::vector<BenchStep> TourPlan(bool storeHoldsVehicles);

}  // namespace bench

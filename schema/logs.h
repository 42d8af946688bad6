// The five logs a vehicle keeps, in the order the vehicle list's menu offers
// them.
#pragma once

enum class LogKind { Fuel, Repair, Maintenance, OtherExpenses, Trip };
inline constexpr int kLogKindCount = 5;

// vantorel-import-bench: the import of the most fill-ups an empty fuel log
// takes (31,767, numbers 1001 to 32767), timed with its peak memory, beside
// two floors: a plain program that makes the same rows with the same
// inserts in one transaction, and the sqlite3 shell's .import of the file.
// scripts/bench-import runs it; it prints Markdown on standard output.
//
// Usage: vantorel-import-bench VANTOREL SQLITE3 DIR [ROWS]
//        vantorel-import-bench --plain CSV STORE   (the plain program itself)
#include <sqlite3.h>

#include "bench/child_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kMostFillUps = 32767 - 1000;

// A Fuelly web export of `rows` fill-ups of one car, every row its own day.
void WriteFile(const std::string& path, int rows)
{
    std::ofstream out(path, std::ios::binary);
    out << "car_name,model,mpg,odometer,miles,gallons,price,city_percentage,fuelup_date,date_added,tags,notes,"
           "missed_fuelup,partial_fuelup,latitude,longitude,brand\n";
    for (int i = 0; i < rows; ++i) {
        const int day = i % 28 + 1, month = i / 28 % 12 + 1, year = 1930 + i / (28 * 12);
        char row[256];
        std::snprintf(row, sizeof row,
                      "Bench car,Model,30.1,%d,300,%d.%03d,3.%03d,50,%04d-%02d-%02d,%04d-%02d-%02d,,note %d,0,%d,,,"
                      "Station %d\n",
                      10000 + i * 300, 8 + i % 7, i % 1000, i % 1000, year, month, day, year, month, day, i, i % 5 == 0,
                      i % 40);
        out << row;
    }
}

// The plain program: each row's cells split at its commas, one INSERT each.
int Plain(const std::string& csv, const std::string& store)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(store.c_str(), &db) != SQLITE_OK)
        return 1;
    sqlite3_exec(db, "CREATE TABLE fills(car, odometer, gallons, price, date, notes, brand)", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO fills VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');)
            cells.push_back(cell);
        const int columns[] = {0, 3, 5, 6, 8, 11, 16};
        for (int i = 0; i < 7; ++i) {
            const std::string& text = columns[i] < static_cast<int>(cells.size()) ? cells[columns[i]] : line;
            sqlite3_bind_text(insert, i + 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(insert) != SQLITE_DONE)
            return 1;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const int committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return committed == SQLITE_OK ? 0 : 1;
}

using Run = vantorel::bench::ChildRun;
using vantorel::bench::RunChild;

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--plain")
        return Plain(argv[2], argv[3]);
    if (argc < 4) {
        std::cerr << "usage: vantorel-import-bench VANTOREL SQLITE3 DIR [ROWS]\n";
        return 2;
    }
    const std::string vantorel = argv[1], sqlite = argv[2], dir = argv[3];
    const int rows = argc > 4 ? std::atoi(argv[4]) : kMostFillUps;
    const std::string csv = dir + "/fill-ups.csv";
    WriteFile(csv, rows);
    const std::string self = argv[0][0] == '/' ? argv[0] : std::string(get_current_dir_name()) + "/" + argv[0];
    std::remove((dir + "/import.db").c_str());
    std::remove((dir + "/plain.db").c_str());
    std::remove((dir + "/shell.db").c_str());

    struct Row {
        const char* what;
        Run run;
    };
    const Row runs[] = {
        {"`vantorel --import` into a new store", RunChild({vantorel, "--import", csv, "--store", dir + "/import.db"})},
        {"the same file again: every row already there",
         RunChild({vantorel, "--import", csv, "--store", dir + "/import.db"})},
        {"a plain program: the same rows, one INSERT each, one transaction",
         RunChild({self, "--plain", csv, dir + "/plain.db"})},
        {"the sqlite3 shell's `.import`",
         RunChild({sqlite, dir + "/shell.db", ".mode csv", ".import " + csv + " fills"})},
    };
    std::cout << "Importing " << rows << " fill-ups (a Fuelly web export of one car):\n\n"
              << "| What | Time (s) | Peak memory (MiB) | Exit |\n|---|---|---|---|\n";
    for (const Row& row : runs) {
        char line[256];
        std::snprintf(line, sizeof line, "| %s | %.2f | %.1f | %d |\n", row.what, row.run.seconds,
                      static_cast<double>(row.run.peak_kib) / 1024.0, row.run.status);
        std::cout << line;
    }
    return 0;
}

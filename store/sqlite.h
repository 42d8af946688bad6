// A thin owner of SQLite connections and statements. Every SQLite call's
// result code goes through Check(), so that no code is ever ignored, and every
// statement is prepared once and bound, never built from data. A connection
// and its statements are used on the thread that opened it (thread_check.h).
#pragma once

#include "store/status.h"
#include "store/thread_check.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace vantorel::sqlite {

// SQLITE_OK, SQLITE_ROW and SQLITE_DONE are successes; any other code becomes
// an error with SQLite's own explanation ("database or disk is full"),
// after what was being done when `doing` is not empty, and with the code
// (the connection's extended code when it has one for this failure).
Status Check(int code, sqlite3* db, std::string_view doing = {});

class Statement {
public:
    Statement() = default;
    Statement(sqlite3_stmt* statement, sqlite3* db) : statement_(statement), db_(db) {}
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    // Parameters count from 1. A bound blob is not copied: it must stay alive
    // until the statement is reset.
    [[nodiscard]] Status Bind(int index, std::int64_t value);
    [[nodiscard]] Status Bind(int index, std::span<const std::uint8_t> blob);
    // A value, or NULL for none.
    [[nodiscard]] Status Bind(int index, std::optional<std::int64_t> value);

    // True when a row is ready, false when the statement has run to its end.
    [[nodiscard]] Result<bool> Step();
    // Runs a statement that yields no rows we need, then resets it.
    [[nodiscard]] Status Run();
    // Runs a statement to its end, then resets it, and gives the first
    // column of its first row (none without rows). Running to the end matters
    // for a RETURNING statement outside a transaction: SQLite commits it only
    // when it completes.
    [[nodiscard]] Result<std::optional<std::int64_t>> RunForInt();
    // Makes the statement ready to run again and lets go of its bindings and
    // of any read lock it holds.
    void Reset();

    std::int64_t ColumnInt(int column) const;
    bool ColumnIsNull(int column) const;
    // How many parameters the statement takes.
    int ParameterCount() const;
    // Valid until the next Step or Reset.
    std::span<const std::uint8_t> ColumnBlob(int column) const;

private:
    sqlite3_stmt* statement_ = nullptr;
    sqlite3* db_ = nullptr;
    ThreadCheck thread_;
};

// Resets a statement when the scope that used it ends, whichever way it ends.
class ScopedReset {
public:
    explicit ScopedReset(Statement& statement) : statement_(statement) {}
    ScopedReset(const ScopedReset&) = delete;
    ScopedReset& operator=(const ScopedReset&) = delete;
    ~ScopedReset() { statement_.Reset(); }

private:
    Statement& statement_;
};

class Database {
public:
    // flags as sqlite3_open_v2 takes them; the file is opened through
    // SQLite's default VFS.
    [[nodiscard]] static Result<Database> Open(const std::string& path, int flags);

    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    ~Database();

    [[nodiscard]] Status Exec(const char* sql);
    [[nodiscard]] Result<Statement> Prepare(std::string_view sql);
    // True when no transaction is open, as SQLite reports it.
    bool autocommit() const;
    sqlite3* get() const {
        thread_.Check();
        return db_;
    }

private:
    explicit Database(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
    ThreadCheck thread_;
};

// Copies the whole database of `from`, as one snapshot, into a new file at
// `path` (SQLite's online backup), leaving `from` as it was.
[[nodiscard]] Status CopyDatabase(Database& from, const std::string& path);

// A transaction as a savepoint, so that transactions nest: the outermost one
// commits on Commit(); an inner one merges into the one around it. Rolls back
// unless committed.
class Transaction {
public:
    [[nodiscard]] static Result<Transaction> Begin(Database& db);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction() { Rollback(); }

    [[nodiscard]] Status Commit();
    // Undoes everything done since Begin; harmless once committed or rolled back.
    void Rollback();

private:
    Transaction(Database& db, bool outermost) : db_(&db), outermost_(outermost) {}

    Database* db_;
    bool outermost_;
    bool open_ = true;
};

}  // namespace vantorel::sqlite

#include "store/sqlite.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#if defined(VANTOREL_CHECK_THREADS) && __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define VANTOREL_STACK_TRACE() __sanitizer_print_stack_trace()
#else
#define VANTOREL_STACK_TRACE()
#endif

namespace vantorel::sqlite {

#ifdef VANTOREL_CHECK_THREADS
void ThreadCheck::Abort(const std::source_location& where) {
    std::fprintf(stderr,
                 "vantorel: %s was called on a thread other than the one that opened the store; a store and "
                 "everything made from it stay on that thread\n",
                 where.function_name());
    VANTOREL_STACK_TRACE();
    std::abort();
}
#endif

Status Check(int code, sqlite3* db, std::string_view doing) {
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return Status::Ok();
    std::string message(doing);
    if (!message.empty()) message += ": ";
    // The connection's message belongs to its last call; when the code came
    // from elsewhere (or there is no connection) the code's own text serves.
    // A connection whose last call failed with the same primary code knows
    // the extended one too.
    int kept = code;
    if (db != nullptr && sqlite3_extended_errcode(db) == code) {
        message += sqlite3_errmsg(db);
    } else {
        message += sqlite3_errstr(code);
        if (db != nullptr && (sqlite3_extended_errcode(db) & 0xFF) == code) kept = sqlite3_extended_errcode(db);
    }
    return Status::SqliteError(std::move(message), kept);
}

// ---- Statement -------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), db_(other.db_), thread_(other.thread_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (statement_ != nullptr) thread_.Check();
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        db_ = other.db_;
        thread_ = other.thread_;
    }
    return *this;
}

Statement::~Statement() {
    if (statement_ != nullptr) thread_.Check();
    sqlite3_finalize(statement_);
}

Status Statement::Bind(int index, std::int64_t value) {
    thread_.Check();
    return Check(sqlite3_bind_int64(statement_, index, value), db_, "binding a value");
}

Status Statement::Bind(int index, std::span<const std::uint8_t> blob) {
    thread_.Check();
    // A zero-length blob still binds as a blob, never as NULL.
    static const std::uint8_t empty = 0;
    const void* data = blob.empty() ? &empty : blob.data();
    return Check(sqlite3_bind_blob64(statement_, index, data, blob.size(), SQLITE_STATIC), db_, "binding a value");
}

Status Statement::Bind(int index, std::optional<std::int64_t> value) {
    thread_.Check();
    if (value) return Bind(index, *value);
    return Check(sqlite3_bind_null(statement_, index), db_, "binding a value");
}

Result<bool> Statement::Step() {
    thread_.Check();
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    // Check() reads the message while it is still the connection's last one.
    Status error = Check(code, db_);
    return error.ok() ? Status::Error("unexpected result of a statement") : error;
}

Status Statement::Run() {
    ScopedReset reset(*this);
    Result<bool> row = Step();
    return row.status();
}

Result<std::optional<std::int64_t>> Statement::RunForInt() {
    ScopedReset reset(*this);
    std::optional<std::int64_t> first;
    while (true) {
        Result<bool> row = Step();
        if (!row) return row.status();
        if (!*row) return first;
        if (!first) first = ColumnInt(0);
    }
}

void Statement::Reset() {
    thread_.Check();
    // The code sqlite3_reset returns repeats that of the last step, which
    // Step() has already reported.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::ColumnInt(int column) const {
    thread_.Check();
    return sqlite3_column_int64(statement_, column);
}
int Statement::ParameterCount() const {
    thread_.Check();
    return sqlite3_bind_parameter_count(statement_);
}
bool Statement::ColumnIsNull(int column) const {
    thread_.Check();
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::span<const std::uint8_t> Statement::ColumnBlob(int column) const {
    thread_.Check();
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (data == nullptr || size <= 0) return {};
    return {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)};
}

// ---- Database --------------------------------------------------------------

Result<Database> Database::Open(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    Database database(db);  // closes the connection on failure too
    if (code != SQLITE_OK) return Check(code, db);
    sqlite3_extended_result_codes(db, 1);
    return database;
}

Status CopyDatabase(Database& from, const std::string& path) {
    Result<Database> to = Database::Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!to) return to.status();
    sqlite3_backup* backup = sqlite3_backup_init(to->get(), "main", from.get(), "main");
    if (backup == nullptr) return Check(sqlite3_errcode(to->get()), to->get(), "copying the store");
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE) return Check(stepped, nullptr, "copying the store");
    return Check(finished, to->get(), "copying the store");
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)), thread_(other.thread_) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        if (db_ != nullptr) thread_.Check();
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
        thread_ = other.thread_;
    }
    return *this;
}

Database::~Database() {
    if (db_ != nullptr) thread_.Check();
    // Every statement is finalized by its owner before the connection goes;
    // close_v2 would otherwise keep the connection until they are.
    sqlite3_close_v2(db_);
}

Status Database::Exec(const char* sql) {
    thread_.Check();
    return Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), db_);
}

Result<Statement> Database::Prepare(std::string_view sql) {
    thread_.Check();
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                        &statement, nullptr);
    Statement owned(statement, db_);
    if (code != SQLITE_OK) return Check(code, db_, "preparing a statement");
    return owned;
}

bool Database::autocommit() const {
    thread_.Check();
    return sqlite3_get_autocommit(db_) != 0;
}

// ---- Transaction -----------------------------------------------------------

namespace {
constexpr const char* kSavepoint = "SAVEPOINT vantorel_transaction";
constexpr const char* kRelease = "RELEASE vantorel_transaction";
constexpr const char* kRollbackTo = "ROLLBACK TO vantorel_transaction";
}  // namespace

Result<Transaction> Transaction::Begin(Database& db) {
    const bool outermost = db.autocommit();
    Status begun = db.Exec(kSavepoint);
    if (!begun) return begun;
    return Transaction(db, outermost);
}

Transaction::Transaction(Transaction&& other) noexcept
    : db_(other.db_), outermost_(other.outermost_), open_(std::exchange(other.open_, false)) {}

Status Transaction::Commit() {
    if (!open_) return Status::Error("committing a transaction that is no longer open");
    Status released = db_->Exec(kRelease);
    if (released) open_ = false;
    // On failure the transaction stays open, and Rollback (at the latest from
    // the destructor) undoes it.
    return released;
}

void Transaction::Rollback() {
    if (!open_) return;
    open_ = false;
    // The outermost transaction ends with a plain ROLLBACK: ROLLBACK TO and
    // RELEASE would commit it empty, writing the pages it touched back
    // unchanged (their change counter not), where a dry run is to write
    // nothing. An inner one: ROLLBACK TO keeps the savepoint, RELEASE then
    // removes it. Both fail when SQLite has already rolled the whole
    // transaction back after an error, and then nothing is left to end.
    if (outermost_) {
        if (!db_->autocommit()) (void)db_->Exec("ROLLBACK");
        return;
    }
    if (db_->Exec(kRollbackTo).ok()) (void)db_->Exec(kRelease);
}

}  // namespace vantorel::sqlite

// Errors as values: a Status says whether an operation worked and, when it
// did not, why; a Result<T> carries either a value or that reason. A failure
// that SQLite reported keeps SQLite's result code beside the message, so that
// a caller can tell a busy store from a full disk or a damaged file without
// reading the text; file, CSV and other failures carry none.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace vantorel {

class [[nodiscard]] Status {
public:
    static Status Ok() { return Status(); }
    static Status Error(std::string message) { return Status(std::move(message)); }
    // `code` as SQLite gave it, extended (SQLITE_IOERR_WRITE) or primary
    // (SQLITE_IOERR).
    static Status SqliteError(std::string message, int code) {
        Status error(std::move(message));
        error.code_ = code;
        return error;
    }

    bool ok() const { return !message_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Empty for a success.
    const std::string& message() const {
        static const std::string none;
        return message_ ? *message_ : none;
    }
    // The same failure told in other words (what was being done, then
    // message()): the codes stay.
    Status WithMessage(std::string message) const {
        Status error = *this;
        error.message_ = std::move(message);
        return error;
    }

    // SQLite's primary result code (SQLITE_BUSY), none unless SQLite failed.
    std::optional<int> sqlite_code() const {
        if (!code_) return std::nullopt;
        return *code_ & 0xFF;
    }
    // The extended code (SQLITE_BUSY_SNAPSHOT) where SQLite gave one, else
    // the primary one again.
    std::optional<int> extended_code() const { return code_; }

    // What kind of SQLite failure this is, from the primary code. Busy: another
    // connection holds a lock past the wait. Full: the disk or the file's
    // size limit. Read-only: the file, its folder or the connection cannot be
    // written. Corrupt: the file is damaged or is no database at all.
    bool IsBusy() const;
    bool IsFull() const;
    bool IsReadOnly() const;
    bool IsCorrupt() const;

private:
    Status() = default;
    explicit Status(std::string message) : message_(std::move(message)) {}

    std::optional<std::string> message_;
    std::optional<int> code_;
};

template <typename T>
class [[nodiscard]] Result {
public:
    // Both implicit: a function returns its value, or passes a failed Status
    // straight up to its caller.
    Result(T value) : value_(std::move(value)) {}
    Result(Status error) : error_(std::move(error)) { assert(!error_.ok()); }
    static Result Error(std::string message) { return Result(Status::Error(std::move(message))); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& message() const { return error_.message(); }
    Status status() const { return ok() ? Status::Ok() : error_; }

    T& value() & {
        assert(ok());
        return *value_;
    }
    const T& value() const& {
        assert(ok());
        return *value_;
    }
    T&& value() && {
        assert(ok());
        return std::move(*value_);
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::optional<T> value_;
    Status error_ = Status::Ok();
};

}  // namespace vantorel

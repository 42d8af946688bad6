// Errors as values: a Status says whether an operation worked and, when it
// did not, why; a Result<T> carries either a value or that reason.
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

    bool ok() const { return !message_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Empty for a success.
    const std::string& message() const {
        static const std::string none;
        return message_ ? *message_ : none;
    }

private:
    Status() = default;
    explicit Status(std::string message) : message_(std::move(message)) {}

    std::optional<std::string> message_;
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

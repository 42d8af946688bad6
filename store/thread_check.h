// The store's one-thread rule, checked. Its connections are opened without
// SQLite's own locking (SQLITE_OPEN_NOMUTEX), so a store and everything made
// from it may be used only on the thread that opened it. Builds with
// VANTOREL_CHECK_THREADS (the sanitizer builds) abort, naming the function,
// when that rule is broken; other builds check nothing.
#pragma once

#include <source_location>

#ifdef VANTOREL_CHECK_THREADS
#include <thread>
#endif

namespace vantorel::sqlite {

class ThreadCheck {
public:
#ifdef VANTOREL_CHECK_THREADS
    // Belongs to the thread that makes it.
    ThreadCheck() : owner_(std::this_thread::get_id()) {}
    void Check(std::source_location where = std::source_location::current()) const {
        if (std::this_thread::get_id() != owner_) Abort(where);
    }

private:
    [[noreturn]] static void Abort(const std::source_location& where);
    std::thread::id owner_;
#else
    void Check(std::source_location = std::source_location::current()) const {}
#endif
};

}  // namespace vantorel::sqlite

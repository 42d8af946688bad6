#include "store/checkpointer.h"

#include <sqlite3.h>

#include <system_error>

namespace vantorel::detail {

Checkpointer::Checkpointer(std::filesystem::path file) : file_(std::move(file)) {}

Checkpointer::~Checkpointer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    // A connection that is not the last one to the file closes without
    // checkpointing; the store's own connection does that when it closes.
    sqlite3_close_v2(own_);
}

void Checkpointer::Watch(sqlite3* db, int pages) {
    pages_ = pages;
    sqlite3_wal_hook(db, AfterCommit, this);
}

// Called by SQLite, through C: nothing may be thrown from here.
int Checkpointer::AfterCommit(void* self, sqlite3*, const char*, int pages_in_log) noexcept {
    auto* checkpointer = static_cast<Checkpointer*>(self);
    if (pages_in_log >= checkpointer->pages_) checkpointer->Request();
    return SQLITE_OK;
}

void Checkpointer::Request() noexcept {
    try {
        {
            std::lock_guard lock(mutex_);
            wanted_ = true;
            if (!thread_.joinable()) thread_ = std::thread(&Checkpointer::Run, this);
        }
        wake_.notify_one();
    } catch (const std::system_error&) {
        // No thread can be made now (the process or the user has as many as
        // allowed). The commits stay in the log, where every read finds them;
        // the next large commit asks again, and the store's close copies the
        // rest.
        std::lock_guard lock(mutex_);
        wanted_ = false;
    }
}

void Checkpointer::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return wanted_ || stopping_; });
        if (stopping_) return;
        wanted_ = false;
        lock.unlock();
        Checkpoint();
        lock.lock();
    }
}

// A checkpoint that fails, or cannot copy everything because the store is
// being read, loses nothing: the commits stay in the log, the store reads
// them from there, and the next commit asks again.
void Checkpointer::Checkpoint() {
    if (own_ == nullptr) {
        const int opened = sqlite3_open_v2(file_.c_str(), &own_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        // A new connection sees the log only once it has read the file.
        const bool ready =
            opened == SQLITE_OK && sqlite3_exec(own_, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ready) {
            sqlite3_close_v2(own_);
            own_ = nullptr;
            return;
        }
    }
    (void)sqlite3_wal_checkpoint_v2(own_, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace vantorel::detail

// Copies the write-ahead log back into the store file on a thread of its
// own. A commit is on disk once it is in the log; copying it into the file
// as well (the checkpoint) can take as long again after a large change, and
// the user need not wait for that.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace vantorel::detail {

class Checkpointer {
public:
    explicit Checkpointer(std::filesystem::path file);
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;
    // Waits for a checkpoint under way to end.
    ~Checkpointer();

    // Tells the connection to `file` that commits to it are to be followed
    // by a checkpoint here once the log holds `pages` pages or more, instead
    // of one in the committing call.
    void Watch(sqlite3* db, int pages);
    // Asks for a checkpoint soon; returns at once. When no thread can be
    // made, nothing happens: the commits wait in the log for the next
    // request or the close.
    void Request() noexcept;

private:
    static int AfterCommit(void* self, sqlite3* db, const char* schema, int pages_in_log) noexcept;
    void Run();
    void Checkpoint();

    const std::filesystem::path file_;
    sqlite3* own_ = nullptr;  // opened by the thread when first needed
    int pages_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stopping_ = false;
    std::thread thread_;  // started by the first request
};

}  // namespace vantorel::detail

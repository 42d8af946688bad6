// Helpers shared by the store's tests: a private folder per test, opening a
// store there, reading a file's bytes and the store's dump.
#pragma once

#include "tests/support/fault_injection.h"
#include "store/dump.h"
#include "store/object_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace vantorel::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-store-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string Dump(ObjectStore& store) {
    std::ostringstream out;
    const Status dumped = DumpStore(store, out);
    EXPECT_TRUE(dumped.ok()) << dumped.message();
    return out.str();
}

// Opens a store that must open; fails the test otherwise.
inline std::optional<ObjectStore> OpenStore(const std::filesystem::path& file) {
    Result<ObjectStore> store = ObjectStore::Open(file);
    EXPECT_TRUE(store.ok()) << store.message();
    if (!store) return std::nullopt;
    return std::move(*store);
}

// Opens a second connection to a store that is open already, as a dump
// beside the program does: without the store's lock.
inline std::optional<ObjectStore> OpenReader(const std::filesystem::path& file) {
    StoreOpenOptions beside;
    beside.lock = StoreOpenOptions::Lock::None;
    Result<ObjectStore> store = ObjectStore::Open(file, beside);
    EXPECT_TRUE(store.ok()) << store.message();
    if (!store) return std::nullopt;
    return std::move(*store);
}

// Leaves the write-failure switch off whatever a test does.
class WriteFailureOff {
public:
    WriteFailureOff() = default;
    WriteFailureOff(const WriteFailureOff&) = delete;
    WriteFailureOff& operator=(const WriteFailureOff&) = delete;
    ~WriteFailureOff() { SetWriteFailure(false); }
};

}  // namespace vantorel::testing

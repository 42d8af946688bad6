// Fuzz target: the dump reader. Any input is read into an empty store; the
// reading either fails, leaving the store empty, or succeeds, and then the
// store dumped, restored into a second empty store and dumped again gives
// the same text. Both stores live in one temporary folder for the whole run;
// each input's work is rolled back, so every input meets empty stores.
#include "tests/fuzz/fuzz_check.h"
#include "store/dump.h"
#include "store/object_store.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct Stores {
    std::filesystem::path folder;
    std::optional<vantorel::ObjectStore> first;
    std::optional<vantorel::ObjectStore> second;
};

std::filesystem::path MakeFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-dump-fuzz-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    FUZZ_CHECK(made);
    return made;
}

Stores& Open()
{
    static Stores* stores = [] {
        auto* opened = new Stores;
        opened->folder = MakeFolder();
        auto first = vantorel::ObjectStore::Open(opened->folder / "first.db");
        auto second = vantorel::ObjectStore::Open(opened->folder / "second.db");
        FUZZ_CHECK(first.ok() && second.ok());
        opened->first.emplace(std::move(*first));
        opened->second.emplace(std::move(*second));
        std::atexit([] { std::filesystem::remove_all(stores->folder); });
        return opened;
    }();
    return *stores;
}

bool IsEmpty(vantorel::ObjectStore& store)
{
    auto holds = store.HoldsRecords();
    auto tables = store.Tables();
    return holds.ok() && !*holds && tables.ok() && tables->empty();
}

std::string Dump(vantorel::ObjectStore& store)
{
    std::ostringstream out;
    const vantorel::Status dumped = vantorel::DumpStore(store, out);
    FUZZ_CHECK(dumped.ok());
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Stores& stores = Open();
    auto outer = stores.first->BeginTransaction();
    FUZZ_CHECK(outer.ok());
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const vantorel::Status restored = vantorel::RestoreStore(*stores.first, in);
    if (!restored.ok()) {
        FUZZ_CHECK(!restored.message().empty());
        outer->Rollback();
        FUZZ_CHECK(IsEmpty(*stores.first));
        return 0;
    }
    const std::string once = Dump(*stores.first);
    outer->Rollback();

    auto second = stores.second->BeginTransaction();
    FUZZ_CHECK(second.ok());
    std::istringstream again(once);
    const vantorel::Status copied = vantorel::RestoreStore(*stores.second, again);
    FUZZ_CHECK(copied.ok());
    FUZZ_CHECK(Dump(*stores.second) == once);
    second->Rollback();
    return 0;
}

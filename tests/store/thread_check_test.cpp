// The store's one-thread rule: in the builds that check it, a store used on
// a thread other than the one that opened it stops the program, naming the
// call; the store's own checkpoints, on a connection of their own, do not.
#include "tests/store/store_test_support.h"

#include "store/object_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace vantorel {
namespace {

using testing::OpenStore;
using testing::TempFolder;

TEST(StoreThreads, AStoreUsedOnAnotherThreadStopsTheProgram) {
#ifndef VANTOREL_CHECK_THREADS
    GTEST_SKIP() << "only the builds with VANTOREL_CHECK_THREADS (the sanitizer builds) check the store's thread";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder folder;
    std::optional<ObjectStore> store = OpenStore(folder / "store.db");
    ASSERT_TRUE(store.has_value());
    EXPECT_DEATH(
        {
            std::thread other([&store] { (void)store->Tables(); });
            other.join();
        },
        "vantorel: .*Statement::Step.* was called on a thread other than the one that opened the store");
    // On its own thread it works on.
    EXPECT_TRUE(store->Tables().ok());
#endif
}

}  // namespace
}  // namespace vantorel

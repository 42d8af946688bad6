// The program from start-up to its end, callable by the executable and, in
// the same process, by the scenario runner.
#pragma once

#include "store/object_store.h"

#include <cstdint>
#include <string>

struct ProgramOptions {
    std::string storePath;            // the store file
    bool acceptSharedFolder = false;  // a store folder others may write to is taken
    // The format of the store; the oldest keeps an older store as it is, for
    // the bench's comparisons.
    std::uint32_t storeFormat = vantorel::kStoreFormat;
};

// Runs start-up and the message loop on the given store and returns the exit
// code. The QApplication and the device screen must exist.
int RunVantorel(const ProgramOptions& options);

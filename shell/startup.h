// Start-up: one copy per store, the main window with its bar and vehicle
// list, the tables, then the message loop until the program ends.
#pragma once

#include <string>

// Runs the program on the store file and returns its exit code.
int StartUp(const std::string& storePath);

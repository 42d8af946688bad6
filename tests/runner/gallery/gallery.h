// The gallery: a small program on the platform layer with a screen for each
// kind of control. Each screen's procedure writes what it received into the
// screen's "last" static, where a scenario can read it.
#pragma once

#include <string>

namespace gallery {

// Runs the gallery until it ends and returns its exit code; the store is
// not used.
int RunGallery(const std::string& storePath);

}  // namespace gallery

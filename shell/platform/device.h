// The device screen: one top-level window showing a 240 by 320 portrait
// screen: a title strip at the top, the screen area in which the main window
// and the full-screen dialogs live, and the 26-pixel menu bar at the bottom.
#pragma once

#include <string>

inline constexpr int kDeviceWidth = 240;
inline constexpr int kDeviceHeight = 320;
inline constexpr int kTitleStripHeight = 26;
inline constexpr int kMenuBarHeight = 26;
inline constexpr int kScreenAreaWidth = kDeviceWidth;
inline constexpr int kScreenAreaHeight = kDeviceHeight - kTitleStripHeight - kMenuBarHeight;  // 268

struct DeviceOptions {
    int zoom = 0;  // whole-number scale of the whole screen; 0 picks the largest up to 3 that fits
};

// Call before the QApplication is made: a zoom is applied through it (as
// Qt's scale factor; pictures are scaled without smoothing). Under the
// offscreen platform the zoom is always 1.
void PrepareDeviceZoom(const DeviceOptions& options);
// Creates the device screen; the QApplication must exist. It shows once the
// main window does.
void CreateDeviceScreen();
// Destroys every window of the layer and the device screen itself.
void DestroyDeviceScreen();

// The device screen: one top-level window showing a 240 by 320 portrait
// screen: a title strip at the top, the screen area in which the main window
// and the full-screen dialogs live, and the 26-pixel menu bar at the bottom.
// Above the device screen the window holds the desktop's own menu bar; the
// window grows by its height and the device screen keeps its size.
#pragma once

#include <QFont>

#include <functional>
#include <string>

class QMenuBar;
class QWidget;

inline constexpr int kDeviceWidth = 240;
inline constexpr int kDeviceHeight = 320;
inline constexpr int kTitleStripHeight = 26;
inline constexpr int kMenuBarHeight = 26;
inline constexpr int kScreenAreaWidth = kDeviceWidth;
inline constexpr int kScreenAreaHeight = kDeviceHeight - kTitleStripHeight - kMenuBarHeight;  // 268
// The desktop's menu bar above the device screen, zoomed with it.
inline constexpr int kDesktopBarHeight = 20;

// The largest zoom the device screen takes, given or fitted: at 32 it is
// over 10,000 pixels tall, more than any display.
inline constexpr int kLargestZoom = 32;

struct DeviceOptions {
    int zoom = 0;  // whole-number scale of the whole screen; 0 picks the largest that fits
};

// Keeps the zoom to start with; call before the QApplication is made. The
// zoom scales the device's windows on top of the desktop's own scale and of
// a QT_SCALE_FACTOR the user set, and pictures are scaled without smoothing.
// By default the screen, with a window frame, takes the largest whole number
// of the desktop's pixels per device pixel that fits the available area, the
// scale counted in (so at QT_SCALE_FACTOR=1.5 the zoom is 4/3 where 2 fits),
// and never less than the scale itself; under the offscreen platform it
// starts at 1. Ctrl+Plus and Ctrl+Minus on the device window step it to the
// next whole zoom while the program runs (up to the largest that fits, down
// to 1), Ctrl+0 goes back to the zoom it started with; the window stays the
// same window, at the same place.
void PrepareDeviceZoom(const DeviceOptions& options);
// The largest whole zoom at which a device screen with a window frame fits
// an available area of that size, in the desktop's pixels at zoom 1, with
// the desktop's menu bar of that height above it.
int FittingZoom(int availableWidth, int availableHeight, int barHeight = 0);
// Creates the device screen; the QApplication must exist. It shows once the
// main window does.
void CreateDeviceScreen();
// Destroys every window of the layer and the device screen itself.
void DestroyDeviceScreen();

// The top-level window that holds the bar and the device screen; null
// before CreateDeviceScreen.
QWidget* DesktopWindow();
// The desktop's menu bar above the device screen, for the program to fill;
// hidden while it holds no menu. Null before CreateDeviceScreen.
QMenuBar* DesktopMenuBar();
// The desktop's own font, sized for windows on the device's zoomed screen,
// so that the program's desktop dialogs read at the desktop's size.
QFont DesktopFont();
// Zooms as Ctrl+Plus (1), Ctrl+Minus (-1) and Ctrl+0 (0) do.
void ZoomDevice(int steps);
// Told whenever the screen shown on the device changes.
void OnShownScreenChange(std::function<void()> listener);

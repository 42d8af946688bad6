// The desktop's menu bar over the device screen: File (Import, Export, Back
// up now, Restore a backup, Quit), View (Report, Due dates, the zoom) and
// Help (Manual, About), with the dialogs they open. The device screen and
// its keys stay as they are: no shortcut here takes a key a device screen
// uses, and the actions that write to the store wait while any screen but
// the vehicle list shows.
#pragma once

#include <string>

struct DesktopMenuOptions {
    std::string storePath;
    bool acceptSharedFolder = false;
    std::string version;
};

// Fills the bar; the device screen must exist. Once the program's loop runs,
// a store in a synced folder is told of, once for good.
void InstallDesktopMenus(const DesktopMenuOptions& options);

// The program's preferences and once-only flags:
// $XDG_CONFIG_HOME/vantorel/vantorel.conf.
class QSettings;
QSettings& Preferences();

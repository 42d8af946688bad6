// The program's resource set: dialog templates, strings, menus, the menu
// bar, accelerators and pictures, all by the ids of resource.h. The program
// instance (HINSTANCE) is the address of this set.
#pragma once

#include "platform/dialog_template.h"

// Registers the pictures with Qt's resource system. VantorelResources() does
// it too; calling it more than once is harmless.
void InitVantorelResources();

const ResourceSet& VantorelResources();

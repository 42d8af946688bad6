// The dialog templates of every screen, for the resource set.
#pragma once

#include "platform/dialog_template.h"

#include <span>

std::span<const DialogTemplate> VantorelDialogTemplates();

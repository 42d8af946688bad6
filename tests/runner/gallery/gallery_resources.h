/*
 * Gives access to the gallery's resources and, by id, its dialog templates.
 */
#pragma once

#include "platform/dialog_template.h"

namespace gallery {

const ResourceSet& Resources();
const DialogTemplate& Template(int id);

}  // namespace gallery

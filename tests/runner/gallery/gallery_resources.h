#pragma once

#include "dialog_template.h"

namespace gallery {

const ResourceSet& Resources();
const DialogTemplate& Template(int id);

}  // namespace gallery

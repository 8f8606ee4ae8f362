// Pictures through the public library (placeholder until the C API lands).
#include "python/src/pictures.h"

void bind_pictures(pybind11::module_&) {}

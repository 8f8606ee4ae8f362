// Pictures through the public library: qlx.read, qlx.open, qlx.write.
#pragma once

#include <pybind11/pybind11.h>

// Adds the picture calls and the error type to the module.
void bind_pictures(pybind11::module_& m);

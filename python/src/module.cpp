// The extension module qlx._qlx: pictures read and written through the
// public library as numpy arrays, and the interchange programs' file jobs
// for qlx.batch.  The Python package (qlx/__init__.py) is its face.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <utility>

#include "apps/letter_options.h"
#include "platform/escape.h"
#include "python/src/file_jobs.h"
#include "python/src/pictures.h"

namespace py = pybind11;

namespace {

// An unknown name raises ValueError with the name in its text. The match is exact, so "PNG" is
// refused.
FileTarget target_named(const std::string& name) {
    if (name == "png") return FileTarget::png;
    if (name == "pam") return FileTarget::pam;
    if (name == "qlx") return FileTarget::qlx;
    throw py::value_error("the target is png, pam or qlx, not " + name);
}

std::pair<bool, std::string> convert_file(const std::string& target, const std::string& input,
                                          const std::string& output) {
    // The target is resolved before the GIL is let go, because target_named may raise a Python
    // exception.
    const FileTarget t = target_named(target);
    FileJobResult result;
    {
        // The strings are already C++ copies, so the conversion touches no Python object and other
        // Python threads run meanwhile. The block ends before the result tuple is built, which
        // needs the GIL again.
        py::gil_scoped_release unlocked;
        result = convert_named_file(t, input, output);
    }
    return {result.converted, result.message};
}

}   // namespace

PYBIND11_MODULE(_qlx, m) {
    m.doc() = "The QLX library's pictures as numpy arrays, and the interchange programs' file jobs.";
    m.def("convert_file", &convert_file, py::arg("target"), py::arg("input"), py::arg("output"),
          "Converts the file input into output as qlx2png (target 'png'), qlxtopam ('pam'), png2qlx or\n"
          "pamtoqlx ('qlx') do, the output complete or absent.  Returns (converted, message).");
    // Takes bytes rather than str, so that a name that is not valid UTF-8 still arrives byte for
    // byte.
    m.def(
        "shown_name", [](const py::bytes& name) { return shown_name(std::string(name)); }, py::arg("name"),
        "A file name as the programs print it, every byte that is not plain text escaped.");
    m.def("picture_base_name", &picture_base_name, py::arg("name"),
          "The programs' output base name of an input: cut at the first '.' of its last part.");
    // Adds Reader, write, QlxError and the constants to this same module.
    bind_pictures(m);
}

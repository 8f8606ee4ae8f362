// Checks the interchange tests share: a QLX file opened by the library's
// picture reader (its description and fields), and a PNG's pixels as PIL
// decodes them.
#pragma once

#include <string>

#include "lib/picture_reader.h"
#include "tests/support/peers.h"

namespace picture_checks {

struct Opened {
    bool ok = false;
    PictureInfo info;
    PictureFields fields;
};

// The picture's description and fields; ok false when it does not open.
inline Opened open_qlx(const std::string& path) {
    Opened o;
    PictureReader reader;
    if (picture_open(reader, path) != Status::ok) return o;
    o.ok = true;
    o.info = reader.info;
    o.fields = reader.fields;
    return o;
}

// PIL's RGBA pixels of a PNG, as hex ("PIL failed: ..." when it cannot).
inline std::string pil_rgba(const std::string& png) {
    int status = 0;
    const std::string out = peers::shell(peers::python_with_pil() +
                                             " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                             "sys.stdout.write(im.convert('RGBA').tobytes().hex())\" '" +
                                             png + "'",
                                         &status);
    return status == 0 ? out : "PIL failed: " + out;
}

}   // namespace picture_checks

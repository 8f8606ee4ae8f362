// qlx2png's job: one QLX picture (or its postage stamp) to a PNG file.
#pragma once

#include <string>

#include "convert/png_writer.h"

struct QlxToPngOptions {
    bool stamp = false;   // the postage stamp instead of the picture
    PngWriteOptions png;
};

// Converts input into output, which is complete or absent afterwards.
// false with error set (what is wrong, without the file name) on failure;
// notices gets what was read past (one line each).
bool qlx_to_png(const std::string& input, const std::string& output, const QlxToPngOptions& options, std::string& error,
                std::string& notices);

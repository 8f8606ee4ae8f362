// The interchange programs' jobs on named files, for the batch: one input
// file converted to one output file by qlx2png's, qlxtopam's, png2qlx's or
// pamtoqlx's own job, the output complete or absent as the programs write it.
#pragma once

#include <string>

enum class FileTarget { png, pam, qlx };

struct FileJobResult {
    bool converted = false;
    // What the program would print after "PROGRAM: NAME: " for a failure,
    // then its notices, one a line; empty for a quiet success.
    std::string message;
};

// Converts input into output: a QLX picture to a PNG (qlx2png) or a PAM
// (qlxtopam); to QLX, a PNG (png2qlx) or a netpbm picture (pamtoqlx),
// told apart by the file's first bytes.  Each with its program's default
// options.  The output is written under a temporary name beside it and
// renamed when complete.
FileJobResult convert_named_file(FileTarget target, const std::string& input, const std::string& output);

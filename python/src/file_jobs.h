// The interchange programs' jobs on named files, for the batch: one input
// file converted to one output file by the programs' frame with qlx2png's,
// qlxtopam's, png2qlx's or pamtoqlx's description and job, the output
// complete or absent as the programs write it.
#pragma once

#include <string>

enum class FileTarget { png, pam, qlx };

struct FileJobResult {
    bool converted = false;
    // The lines the program would print for the file, each without the
    // "PROGRAM: " that opens it ("NAME: what"), one a line: its notices,
    // then its failure; empty for a quiet success.
    std::string message;
};

// Converts input into output: a QLX picture to a PNG (qlx2png) or a PAM
// (qlxtopam); to QLX, a PNG (png2qlx) or a netpbm picture (pamtoqlx),
// told apart by the frame's input tests (a file of neither kind goes by its
// name: one ending in .png to png2qlx).  Each with its program's default
// options, but for one compressing thread (the cluster fills the cores, and
// the environment is not touched while other threads may read it).
FileJobResult convert_named_file(FileTarget target, const std::string& input, const std::string& output);

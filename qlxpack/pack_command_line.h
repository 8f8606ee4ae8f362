// The qlxpack command line and file loop: options, banner, usage text,
// prompt, per-file checks and the in-place replacement of each file.
#pragma once

#include <string>
#include <vector>

#include "image_conversion.h"

// Result of parse_pack_options when the program must end at once with
// status 0 (after -version or the usage text).
inline constexpr int PACK_END_PROGRAM = -1;

// Sets the mode flags from every argument beginning with '-', wherever it
// stands.  -version prints the banner, any unknown option the usage text;
// both return PACK_END_PROGRAM.  Otherwise returns the number of file names.
int parse_pack_options(int argc, const char* const* argv, PackMode& mode);

void print_pack_banner();
void print_pack_usage();

// Converts one named file in place.  0 when the file was replaced, -1 when
// it was skipped or failed (the file is then unchanged).
int pack_one_file(const std::string& typed_name, const PackMode& mode);

// The whole program; returns the exit status.
int run_qlxpack(int argc, const char* const* argv);

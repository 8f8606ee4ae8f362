// The pass documents of a run: one complete PostScript file per pass, each
// over a fresh read of the picture, with its copies and EPS ending.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "convert/picture_input.h"
#include "zelps/ps_settings.h"

// The checked picture, its image data at data_start.
struct PsPicture {
    FILE* in = nullptr;
    ImageHeader header;
    PixelKind kind = PixelKind::grey;   // as the picture check found it
    GreyMap grey_map{};
    uint64_t data_start = 0;
    std::string input_name;   // as given on the command line
};

// Writes the file of every pass under base_name + its extension.  A file
// that cannot be created is replaced by the standard output for that pass
// (after "Bad output file name: <name>" and "Using standard output").  Each
// file appears only complete.  Returns the exit status: 0, or 1 after a
// message when a file could not be written in full.
int write_pass_documents(PsPicture& picture, const PsSettings& settings, const std::string& base_name,
                         const std::tm& time);

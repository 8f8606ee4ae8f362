// The pass documents of a run: one complete PostScript file per pass, each
// over a fresh read of the picture, with its copies and EPS ending.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "convert/picture_input.h"
#include "zelps/ps_failure.h"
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

// Reads the header of the open picture.in (a header cut short leaves zeros,
// which the check refuses), checks the picture and derives the page size
// from its proportions.
PsFailure check_ps_picture(PsPicture& picture, PsSettings& settings);

// Writes the document of pass p under name.  A file that cannot be created
// is replaced by the standard output for that pass (after "Bad output file
// name: <name>" and "Using standard output").  The file appears only
// complete: write_failed (or standard_output) when it could not be written
// in full.
PsFailure write_pass(PsPicture& picture, const PsSettings& settings, const std::string& name, int pass,
                     const std::tm& time);

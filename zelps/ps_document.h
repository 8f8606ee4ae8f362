// The head of each pass document: EPS comments, halftone screen control,
// lookup table, rotation, title, placement, transfer function and the
// definition of the image procedure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "zelps/ps_settings.h"

// What the head needs to know about the picture.
struct HeadPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    bool top_down = false;    // first stored row is the top one
    std::string input_name;   // as given on the command line
};

// "Tue Jan 01 00:00:00 AM": the date with the hour on a 12-hour clock
// (00 to 11 AM, 12 to 11 PM) and its suffix.
std::string creation_date(const std::tm& time);

// A name as the inside of a PostScript string: '(', ')' and '\' escaped.
std::string postscript_string_text(const std::string& text);
// A name for a comment line: control characters become '?'.
std::string comment_text(const std::string& text);

// Writes the head of pass p (0 for a single pass) up to and including the
// definition of doZelImage; `time` is the creation date.
void write_document_head(FILE* out, const PsSettings& settings, const HeadPicture& picture, int pass,
                         const std::tm& time);

// The vocabulary both of qlxinfo's reports use: words for the header's
// codes, the forms image data takes and the quoting of the file's texts.
#pragma once

#include <cstdint>
#include <string>

#include "lib/header.h"
#include "platform/escape.h"

// How the image data is stored.
enum class DataForm : uint8_t {
    none,         // image type 0
    raw,          // types 1 to 3
    run_length,   // types 9 to 11
    unknown,      // any other type: the length cannot be derived from the header
};

// A text field from the file as the report shows it between quotes (the
// quoted style of the shared escaping rule).
inline std::string escape_text(const char* text) {
    return escape_bytes(std::string_view(text), EscapeStyle::quoted_ascii);
}

// Words for the header's codes.
const char* image_type_words(uint8_t image_type);
const char* color_map_type_words(uint8_t color_map_type);
const char* corner_words(uint8_t image_descriptor);       // "bottom left" ... "top right"
const char* interleave_words(uint8_t image_descriptor);   // "none", "two-way (obsolete)", ...
const char* alpha_attributes_words(uint8_t alpha_attributes);
// What a pixel of the header's depth holds, e.g. "blue, green, red".
std::string pixel_layout_words(const ImageHeader& header);
const char* data_form_key(DataForm form);   // "none", "raw", "run_length", "unknown"

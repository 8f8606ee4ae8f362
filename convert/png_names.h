// File names in the PNG converters' messages, and their output names.
#pragma once

#include <cstdio>
#include <string>

// A name with its control characters (and DEL) written as \xHH.
inline std::string png_printable_name(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c < 32 || c == 127) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

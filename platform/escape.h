// Text that cannot drive a terminal: bytes from files and file names escaped
// before they are printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// How escape_bytes treats the bytes beside the control characters.
enum class EscapeStyle {
    // Texts shown between double quotes (qlxinfo's image ID and text
    // fields): printable ASCII as it is, '\' and '"' as \\ and \", every
    // other byte as \xNN.
    quoted_ascii,
    // File names: printable ASCII as it is, '\' as \\, a byte of a valid
    // UTF-8 character from U+00A0 up as it is; control characters (0x00-0x1F,
    // 0x7F), the C1 controls U+0080-U+009F and every byte that is not part of
    // valid UTF-8 as \xNN.
    name,
};

// The one escaping rule of the programs' output.  \xNN is two lowercase hex
// digits; the result is ASCII apart from the UTF-8 kept by EscapeStyle::name.
std::string escape_bytes(const uint8_t* bytes, size_t n, EscapeStyle style);
inline std::string escape_bytes(std::string_view text, EscapeStyle style) {
    return escape_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), style);
}

// A file name (or any other text from the command line, the environment or
// the user) as every message prints it.
inline std::string shown_name(std::string_view name) { return escape_bytes(name, EscapeStyle::name); }

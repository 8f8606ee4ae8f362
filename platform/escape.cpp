// Escaping bytes for the programs' output.
#include "platform/escape.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 character at bytes[i] that may be shown as
// it is (U+00A0 and up, no surrogates, shortest form), or 0.
size_t shown_utf8_length(const uint8_t* bytes, size_t n, size_t i) {
    const uint8_t lead = bytes[i];
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;   // the range of the second byte
    if (lead == 0xC2) {
        length = 2;
        low = 0xA0;   // C2 80..C2 9F are the C1 controls
    } else if (lead >= 0xC3 && lead <= 0xDF) {
        length = 2;
    } else if (lead == 0xE0) {
        length = 3;
        low = 0xA0;
    } else if (lead == 0xED) {
        length = 3;
        high = 0x9F;   // no surrogates
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        length = 3;
    } else if (lead == 0xF0) {
        length = 4;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        length = 4;
    } else if (lead == 0xF4) {
        length = 4;
        high = 0x8F;   // up to U+10FFFF
    } else {
        return 0;
    }
    if (n - i < length) return 0;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return 0;
    return length;
}

void append_hex(std::string& text, uint8_t c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    text += hex;
}

}   // namespace

std::string escape_bytes(const uint8_t* bytes, size_t n, EscapeStyle style) {
    std::string text;
    text.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        if (c == '\\' || (c == '"' && style == EscapeStyle::quoted_ascii)) {
            text += '\\';
            text += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            text += char(c);
        } else if (const size_t length = style == EscapeStyle::name && c >= 0x80 ? shown_utf8_length(bytes, n, i) : 0;
                   length != 0) {
            text.append(reinterpret_cast<const char*>(bytes + i), length);
            i += length - 1;
        } else {
            append_hex(text, c);
        }
    }
    return text;
}

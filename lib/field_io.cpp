// Little-endian field readers and writers and skip_blanks.
#include "lib/field_io.h"

#include <cstring>

#include "platform/files.h"

// A byte that cannot be read (end of file, read error) counts as 0.
uint8_t read_u8(FILE* in) {
    // Held as an int so that EOF stays distinct from the byte 0xFF.
    int c = std::fgetc(in);
    return c == EOF ? 0 : uint8_t(c);
}

uint16_t read_u16(FILE* in) {
    // Zeroed first, so a file ending after the byte 0x34 gives 0x0034.
    uint8_t b[2] = {0, 0};
    if (std::fread(b, 1, 2, in) != 2) { /* missing bytes stay 0 */
    }
    return uint16_t(b[0] | (b[1] << 8));
}

uint32_t read_u32(FILE* in) {
    uint8_t b[4] = {0, 0, 0, 0};
    if (std::fread(b, 1, 4, in) != 4) { /* missing bytes stay 0 */
    }
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void read_text(FILE* in, char* buf, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int c = std::fgetc(in);
        // Stops without touching the rest of buf, so the caller has to clear it beforehand.
        if (c == EOF) return;
        buf[i] = char(c);
    }
}

int write_u8(FILE* out, uint32_t value) { return std::fputc(int(value & 0xFF), out) == EOF ? -1 : 0; }

int write_u16(FILE* out, uint32_t value) {
    // Only the low 16 bits are stored: 0x12345 is written as 0x45, 0x23.
    const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    return std::fwrite(b, 1, 2, out) == 2 ? 0 : -1;
}

int write_u32(FILE* out, uint32_t value) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return std::fwrite(b, 1, 4, out) == 4 ? 0 : -1;
}

int write_text(FILE* out, const char* text, size_t n) {
    // Returns before text is used, so an empty field counts as written.
    if (n == 0) return 0;
    return std::fwrite(text, 1, n, out) == n ? 0 : -1;
}

const char* skip_blanks(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

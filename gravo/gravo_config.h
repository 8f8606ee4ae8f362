// The two environment settings of the GRAVO driver: GRAVOCFG (the interrupt
// the driver answers) and DISPLAYCFG (how the display is started), with the
// number readers and the 16.16 fixed-point form they share.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int64_t GRAVO_DEFAULT_INTERRUPT = 127;
inline constexpr int64_t GRAVO_NO_INTERRUPT = -1;

// An integer as C's strtol with base 0 reads one: leading white space, an
// optional sign, then decimal, hexadecimal after 0x or octal after a leading
// 0.  length is the number of characters consumed, 0 when there is no
// number.  value is held to the int64 range; low16 is the number's low 16
// bits (a negative number in two's complement).
struct ParsedInteger {
    size_t length = 0;
    int64_t value = 0;
    uint16_t low16 = 0;
};
ParsedInteger parse_integer(const char* text);

// A real number in the usual notation: leading white space, an optional
// sign, digits with an optional fraction, an optional exponent.  length 0
// when there is none; a value beyond the double range is infinite.
struct ParsedReal {
    size_t length = 0;
    double value = 0.0;
};
ParsedReal parse_real(const char* text);

// The interrupt number GRAVOCFG names; text null (the variable not set)
// gives the default.  The last I (or i) decides: followed by an integer it
// names that number, otherwise GRAVO_NO_INTERRUPT.  Any result outside 0 to
// 255 means no driver.
int64_t gravo_interrupt_number(const char* text);
inline bool valid_interrupt(int64_t number) { return number >= 0 && number <= 255; }

// The display settings, named by their DISPLAYCFG keys; flags hold 0 or 1.
struct DisplayConfig {
    uint16_t dh = 0, dv = 0, ah = 0, av = 0;
    uint16_t s = 16;
    uint16_t g = 0;
    uint16_t n = 0;
    uint16_t p = 0;
    float ig = 1.0f, og = 1.0f;
    uint16_t ho = 0, hp = 0, hs = 0, hb = 0, vs = 0, vb = 0;
    uint16_t b = 0;
    uint16_t l = 1;
};

// Applies the keys of a DISPLAYCFG text (null: none) to cfg, which holds
// the initial values.  The grammar has no errors: unknown characters are
// skipped and keys without their number are ignored.
void parse_display_config(const char* text, DisplayConfig& cfg);

// The capacity answer (operation 3) asks for the reduced geometry when its
// first value is at most 0x100000 and its second is 0.
inline bool reduced_geometry(uint32_t first, uint32_t second) { return first <= 0x100000u && second == 0; }

// Fills DH, DV, AH and AV where they are 0, by P and the geometry.
void fill_display_defaults(DisplayConfig& cfg, bool reduced);

// A double as single precision; beyond the float range it becomes infinite.
float to_single(double value);

// The 16.16 form: value x 65536 truncated toward zero, held to the 32-bit
// range (a value too large becomes 2147483647, too small -2147483648).
int32_t to_fixed(float value);

// GRAVOCFG and DISPLAYCFG: the number readers, the two scans and the defaults.
#include "gravo/gravo_config.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// Reads the two settings texts by scanning them character by character, and converts their
// numbers. The number readers report how many characters they used, and the scans step over
// exactly that many, so a length of 0 means the key had no number. For the display,
// parse_display_config has to run before fill_display_defaults, which treats 0 as not given and
// chooses its sizes by the P flag.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// 99 is above every base in use, so the single test digit_value(c) < base also stops at the
// terminator, and at an 8 in an octal number.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}   // namespace

// Two totals are kept in one pass: magnitude stops at the limit and becomes value, while wrapped
// runs on modulo 2^64 and becomes low16. Digits after saturation are still consumed, so length
// covers the whole number.
ParsedInteger parse_integer(const char* text) {
    ParsedInteger r;
    if (text == nullptr) return r;
    size_t i = 0;
    while (is_space(text[i])) ++i;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (text[i] == '0') {
        // The prefix counts only with a hex digit behind it: "0xg" is read as the octal number 0
        // with length 1, and the scan goes on at the x.
        if ((text[i + 1] == 'x' || text[i + 1] == 'X') && digit_value(text[i + 2]) < 16) {
            base = 16;
            i += 2;
        } else {
            base = 8;   // the leading 0 is itself an octal digit
        }
    }
    if (digit_value(text[i]) >= base) return r;   // no digit: no number at all
    uint64_t wrapped = 0;
    uint64_t magnitude = 0;
    bool saturated = false;
    // The negative side reaches one further, to 2^63.
    const uint64_t limit =
        negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : uint64_t(std::numeric_limits<int64_t>::max());
    for (; digit_value(text[i]) < base; ++i) {
        const uint64_t d = uint64_t(digit_value(text[i]));
        wrapped = wrapped * uint64_t(base) + d;   // modulo 2^64 keeps the low bits exact
        if (!saturated) {
            // Dividing the limit instead of multiplying magnitude tests for overflow without
            // causing it.
            if (magnitude > (limit - d) / uint64_t(base)) {
                saturated = true;
                magnitude = limit;
            } else {
                magnitude = magnitude * uint64_t(base) + d;
            }
        }
    }
    r.length = i;
    if (negative) {
        // 2^63 doesn't fit an int64_t and so can't be converted and negated; the minimum is given
        // directly.
        r.value = magnitude == uint64_t(std::numeric_limits<int64_t>::max()) + 1 ? std::numeric_limits<int64_t>::min()
                                                                                 : -int64_t(magnitude);
        // For "-1" wrapped is 1, and 0 - 1 modulo 2^64 has the low bits 65535.
        r.low16 = uint16_t(0u - wrapped);
    } else {
        r.value = int64_t(magnitude);
        r.low16 = uint16_t(wrapped);
    }
    return r;
}

ParsedReal parse_real(const char* text) {
    ParsedReal r;
    if (text == nullptr) return r;
    size_t i = 0;
    while (is_space(text[i])) ++i;
    const size_t start = i;
    if (text[i] == '+' || text[i] == '-') ++i;
    size_t digits = 0;
    while (is_digit(text[i])) ++i, ++digits;
    if (text[i] == '.') {
        ++i;
        while (is_digit(text[i])) ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so ".5" and "5." are numbers but "."
    // is not.
    if (digits == 0) return r;
    if (text[i] == 'e' || text[i] == 'E') {
        size_t j = i + 1;
        if (text[j] == '+' || text[j] == '-') ++j;
        // An exponent letter without digits is left to the caller: "2e" has length 1.
        if (is_digit(text[j])) {
            while (is_digit(text[j])) ++j;
            i = j;
        }
    }
    // strtod on exactly the accepted characters, so it never reads hex
    // floats, "inf" or "nan", which are no numbers here
    const std::string number(text + start, i - start);
    r.value = std::strtod(number.c_str(), nullptr);
    // The length includes the leading white space, although the copy given to strtod doesn't.
    r.length = i;
    return r;
}

int64_t gravo_interrupt_number(const char* text) {
    int64_t number = GRAVO_DEFAULT_INTERRUPT;
    if (text == nullptr) return number;
    size_t i = 0;
    while (text[i] != '\0') {
        if (text[i] == 'I' || text[i] == 'i') {
            const ParsedInteger n = parse_integer(text + i + 1);
            if (n.length > 0) {
                number = n.value;
                i += 1 + n.length;
            } else {
                number = GRAVO_NO_INTERRUPT;
                ++i;
            }
        } else {
            ++i;
        }
    }
    return number;
}

namespace {

// Where a two-letter key with a number stores it; nullptr when the second
// letter does not make a key with the first.
uint16_t* integer_setting(DisplayConfig& cfg, char first, char second) {
    // Pointers to members let one table serve whichever cfg is passed in; the result points into
    // that cfg. The second letter is used up with the first, so HB sets hb and leaves the flag b
    // alone.
    const struct {
        char first, second;
        uint16_t DisplayConfig::*setting;
    } keys[] = {{'D', 'H', &DisplayConfig::dh}, {'D', 'V', &DisplayConfig::dv}, {'A', 'H', &DisplayConfig::ah},
                {'A', 'V', &DisplayConfig::av}, {'H', 'B', &DisplayConfig::hb}, {'H', 'O', &DisplayConfig::ho},
                {'H', 'P', &DisplayConfig::hp}, {'H', 'S', &DisplayConfig::hs}, {'V', 'B', &DisplayConfig::vb},
                {'V', 'S', &DisplayConfig::vs}};
    for (const auto& k : keys)
        if (k.first == first && k.second == second) return &(cfg.*k.setting);
    return nullptr;
}

}   // namespace

// Every case moves i forward by at least one, which ends the loop. "DH640 G P" stores 640 in dh,
// skips the blank, sets g to 1 because no digit follows, then sets p to 1. A repeated key
// overwrites its earlier value.
void parse_display_config(const char* text, DisplayConfig& cfg) {
    if (text == nullptr) return;
    size_t i = 0;
    while (text[i] != '\0') {
        const char key = upper(text[i]);
        const char next = upper(text[i + 1]);   // the terminator when key is the last character
        switch (key) {
            case 'D':
            case 'A':
            case 'H':
            case 'V': {
                uint16_t* setting = integer_setting(cfg, key, next);
                // The second letter is looked at again as a key of its own: in "DP" the D is
                // dropped and P sets its flag.
                if (setting == nullptr) {   // only the first letter goes
                    ++i;
                    break;
                }
                i += 2;
                const ParsedInteger n = parse_integer(text + i);
                // Numbers wrap to 16 bits instead of being held to the range: 70000 becomes 4464
                // and -1 becomes 65535.
                if (n.length > 0) *setting = n.low16;
                i += n.length;
                break;
            }
            case 'S': {
                ++i;
                const ParsedInteger n = parse_integer(text + i);
                if (n.length > 0) cfg.s = n.low16;
                i += n.length;
                break;
            }
            case 'I':
            case 'O': {
                if (next != 'G') {
                    ++i;
                    break;
                }
                i += 2;
                const ParsedReal r = parse_real(text + i);
                if (r.length > 0) (key == 'I' ? cfg.ig : cfg.og) = to_single(r.value);
                i += r.length;
                break;
            }
            case 'G':
            case 'L': {
                ++i;
                while (is_blank(text[i])) ++i;
                // A sign is no digit, so "G-1" sets g to 1 and the scan then skips "-1".
                if (!is_digit(text[i])) {
                    (key == 'G' ? cfg.g : cfg.l) = 1;
                    break;
                }
                const ParsedInteger n = parse_integer(text + i);
                // G keeps the number itself, so "G3" stores 3, whereas for L only a zero has an
                // effect.
                if (key == 'G')
                    cfg.g = n.low16;
                else if (n.value == 0)
                    cfg.l = 0;   // any other number leaves L as it is
                i += n.length;
                break;
            }
            case 'N':
                cfg.n = 1, ++i;
                break;
            case 'P':
                cfg.p = 1, ++i;
                break;
            case 'B':
                cfg.b = 1, ++i;
                break;
            default:
                ++i;
                break;
        }
    }
}

// Each size is filled on its own. With P set, reduced geometry and dh already 640, dh stays 640
// and the others become dv 578, ah 512 and av 578.
void fill_display_defaults(DisplayConfig& cfg, bool reduced) {
    uint16_t dh, dv, ah, av;
    if (cfg.p != 0) {
        dh = reduced ? 493 : 740;
        dv = 578;
        ah = reduced ? 512 : 1024;
        av = 578;
    } else {
        dh = reduced ? 512 : 756;
        dv = 486;
        ah = reduced ? 512 : 1024;
        av = 486;
    }
    if (cfg.dh == 0) cfg.dh = dh;
    if (cfg.dv == 0) cfg.dv = dv;
    if (cfg.ah == 0) cfg.ah = ah;
    if (cfg.av == 0) cfg.av = av;
}

// Converting a double outside the float range is undefined in C++, so those values are sorted out
// before the cast.
float to_single(double value) {
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (value > double(FLT_MAX)) return std::numeric_limits<float>::infinity();
    if (value < -double(FLT_MAX)) return -std::numeric_limits<float>::infinity();
    return float(value);
}

// The product is formed in double, where scaling a float by 65536 is exact: 1.5 gives 98304. The
// limits are tested before the cast because an out-of-range cast to int32_t is undefined; NaN
// gives 0.
int32_t to_fixed(float value) {
    const double scaled = double(value) * 65536.0;
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (scaled <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(scaled);   // truncates toward zero
}

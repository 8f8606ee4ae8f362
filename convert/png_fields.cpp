// QLX fields to PNG chunks and back (the table is in png_fields.h).
#include "convert/png_fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace {

// Translates between a picture's extension fields and PNG metadata in both directions. Text passes
// through small pairs of functions, one formatting a field and one parsing it back, while colour,
// aspect and gamma are converted in place. The way back first produces the chunks that the
// existing fields would give and compares them with those actually present, so a field is
// rewritten only where the two differ. That comparison ties the directions together: a change in
// how a chunk is made also changes which fields count as edited.
template <size_t N>
std::string field_text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Clears the whole array first, so no bytes of an older, longer text remain. At most N - 1 bytes
// are copied, which leaves a closing zero; longer text is cut.
template <size_t N>
void set_field(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// UTF-8 (iTXt) to Latin-1, '?' for what Latin-1 has not.
std::string to_latin1(const PngText& t) {
    // Text not marked international is passed on byte for byte.
    if (!t.international) return t.text;
    std::string out;
    for (size_t i = 0; i < t.text.size();) {
        const unsigned char c = uint8_t(t.text[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < t.text.size()) {
            out += char(((c & 0x03) << 6) | (uint8_t(t.text[i + 1]) & 0x3F));
            i += 2;
        } else {
            // Continuation bytes are skipped along with their lead byte, so a character outside
            // Latin-1 becomes one '?' and not one for each byte.
            out += '?';
            ++i;
            while (i < t.text.size() && (uint8_t(t.text[i]) & 0xC0) == 0x80) ++i;
        }
    }
    return out;
}

// The first text with the keyword wins. The pointer leads into meta.texts and is good only until
// that vector changes.
const PngText* find_text(const PngMetadata& meta, const char* keyword) {
    for (const PngText& t : meta.texts)
        if (t.keyword == keyword) return &t;
    return nullptr;
}

// Description is consulted only when there is no Comment at all; an empty Comment still counts as
// found.
const PngText* find_comment(const PngMetadata& meta) {
    const PngText* t = find_text(meta, "Comment");
    return t != nullptr ? t : find_text(meta, "Description");
}

// Keeps an absent chunk (nullopt) apart from one with empty text, so the two compare as different.
std::optional<std::string> text_of(const PngText* t) {
    if (t == nullptr) return std::nullopt;
    return to_latin1(*t);
}

void add_text(PngMetadata& meta, const char* keyword, const std::string& text) {
    // An empty field makes no chunk.
    if (text.empty()) return;
    meta.texts.push_back(PngText{keyword, text, false, false});
}

// The order is month, day, year, hour, minute, second. An all-zero date fails on its month and so
// yields no time chunk. Second 60 is let through for leap seconds; the year is not checked.
bool valid_time(const uint16_t d[6]) {
    return d[0] >= 1 && d[0] <= 12 && d[1] >= 1 && d[1] <= 31 && d[3] <= 23 && d[4] <= 59 && d[5] <= 60;
}

// Joins name, version and letter into one text: "Paint", 205 and 'b' become "Paint 2.05b". A
// version of 0 with no letter (blank or zero) adds nothing.
std::string software_text(const ExtensionArea& ext) {
    std::string text = field_text(ext.software_id);
    if (ext.software_version != 0 || (ext.version_letter != ' ' && ext.version_letter != 0)) {
        char version[24];
        std::snprintf(version, sizeof version, "%u.%02u", ext.software_version / 100u, ext.software_version % 100u);
        if (!text.empty()) text += ' ';
        text += version;
        if (ext.version_letter != ' ' && ext.version_letter != 0) text += char(ext.version_letter);
    }
    return text;
}

void parse_software(const std::string& text, ExtensionArea& ext) {
    // A last word of digits, '.', two digits and perhaps one letter is the version.
    const size_t space = text.rfind(' ');
    const std::string word = space == std::string::npos ? text : text.substr(space + 1);
    size_t dot = word.find('.');
    // At least one and at most three characters before the dot, then two or three after it. This
    // also keeps the stoul calls below within range once the digits are checked.
    bool version = dot != std::string::npos && dot > 0 && dot <= 3 && word.size() >= dot + 3 && word.size() <= dot + 4;
    for (size_t i = 0; version && i < word.size(); ++i) {
        if (i == dot) continue;
        const bool letter_place = i == dot + 3;
        if (!(std::isdigit(uint8_t(word[i])) || (letter_place && std::isalpha(uint8_t(word[i]))))) version = false;
    }
    if (version) {
        const unsigned whole = unsigned(std::stoul(word.substr(0, dot)));
        const unsigned part = unsigned(std::stoul(word.substr(dot + 1, 2)));
        // The version is a 16-bit number of hundredths: 655.35 still fits, 655.36 does not and is
        // kept as part of the name.
        if (whole * 100 + part > 65535) version = false;
        if (version) {
            ext.software_version = uint16_t(whole * 100 + part);
            ext.version_letter = word.size() == dot + 4 ? uint8_t(word.back()) : ' ';
            // The name is what stood before the last blank, or empty when the text was only a
            // version.
            set_field(ext.software_id, space == std::string::npos ? "" : text.substr(0, space));
            return;
        }
    }
    // Zero and a blank letter are what software_text takes for no version, so the whole text comes
    // out again as the name.
    ext.software_version = 0;
    ext.version_letter = ' ';
    set_field(ext.software_id, text);
}

std::string job_time_text(const ExtensionArea& ext) {
    // A job time of zero counts as not recorded.
    if (ext.job_time[0] == 0 && ext.job_time[1] == 0 && ext.job_time[2] == 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u:%02u", ext.job_time[0], ext.job_time[1], ext.job_time[2]);
    return text;
}

void parse_job_time(const std::string& text, ExtensionArea& ext) {
    unsigned h = 0, m = 0, s = 0;
    char end = 0;
    // The trailing %c detects leftovers: "12:30:05" converts three items, "12:30:05x" four, and is
    // refused. Hours may go beyond 24, since this is a duration, but each part must fit 16 bits.
    if (std::sscanf(text.c_str(), "%u:%u:%u%c", &h, &m, &s, &end) == 3 && h <= 65535 && m <= 65535 && s <= 65535) {
        ext.job_time[0] = uint16_t(h);
        ext.job_time[1] = uint16_t(m);
        ext.job_time[2] = uint16_t(s);
    } else {
        ext.job_time[0] = ext.job_time[1] = ext.job_time[2] = 0;
    }
}

std::string comments_text(const ExtensionArea& ext) {
    // Only empty lines at the end are dropped; those in between keep their place as bare line
    // ends.
    size_t lines = COMMENT_LINES;
    while (lines > 0 && ext.author_comments[lines - 1][0] == 0) --lines;
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        if (i > 0) text += '\n';
        text += field_text(ext.author_comments[i]);
    }
    return text;
}

void parse_comments(const std::string& text, ExtensionArea& ext) {
    size_t at = 0;
    // Runs over every comment line even when the text is used up, so lines left from before are
    // emptied. Text beyond COMMENT_LINES lines is dropped, and set_field cuts a line that is too
    // long.
    for (size_t line = 0; line < COMMENT_LINES; ++line) {
        std::string piece;
        if (at <= text.size()) {
            const size_t nl = text.find('\n', at);
            piece = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            if (!piece.empty() && piece.back() == '\r') piece.pop_back();
            // One past the size marks the end of the text. A position equal to the size is still
            // valid and stands for the empty line after a final '\n'.
            at = nl == std::string::npos ? text.size() + 1 : nl + 1;
        }
        set_field(ext.author_comments[line], piece);
    }
}

// A sample of the stored bit depth to 8 bits.
uint8_t to8(uint32_t v, uint8_t depth) {
    // The largest sample of this depth; values above it are clamped. At depth 4, sample 7 gives (7
    // * 255 + 7) / 15 = 119. The depth must be at least 1, as top is the divisor.
    const uint32_t top = (1u << depth) - 1;
    return uint8_t((std::min(v, top) * 255u + top / 2) / top);
}

// Two absent values are equal, while one absent and one present differ. All members are compared,
// including those the colour type does not use.
bool same_background(const std::optional<PngColorValue>& a, const std::optional<PngColorValue>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->index == b->index && a->grey == b->grey && a->red == b->red && a->green == b->green && a->blue == b->blue;
}

bool same_physical(const std::optional<PngPhysical>& a, const std::optional<PngPhysical>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->x == b->x && a->y == b->y && a->metre == b->metre);
}

bool same_time(const std::optional<PngTime>& a, const std::optional<PngTime>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->year == b->year && a->month == b->month && a->day == b->day && a->hour == b->hour &&
                  a->minute == b->minute && a->second == b->second);
}

}   // namespace

// Gives the successive continued-fraction approximations of value, each closer than the last, and
// ends at the first that good accepts. Without good, or if none is accepted, the last pair that
// fits 16 bits stays. For 2.2 the steps are 2/1 and then 11/5. The result starts as 1/1 and
// remains so when no step fits.
void best_ratio(double value, uint16_t& num, uint16_t& den, bool (*good)(uint16_t, uint16_t, uint32_t),
                uint32_t target) {
    // Walks the continued fraction while both terms fit.
    uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = value;
    num = 1;
    den = 1;
    for (int i = 0; i < 40; ++i) {
        const double a = std::floor(x);
        if (a > 65535.0) break;
        const uint64_t p2 = uint64_t(a) * p1 + p0, q2 = uint64_t(a) * q1 + q0;
        if (p2 > 65535 || q2 > 65535) break;
        // A value below 1 begins with 0/1, which is no usable ratio but is needed for the next
        // step: 0.5 goes from 0/1 to 1/2.
        if (p2 > 0 && q2 > 0) {
            num = uint16_t(p2);
            den = uint16_t(q2);
            if (good != nullptr && good(num, den, target)) return;
        }
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        const double rest = x - a;
        // The value has been reached; going on would divide by nearly zero.
        if (rest < 1e-12) break;
        x = 1.0 / rest;
    }
    if (num == 0) num = 1;
}

void png_chunks_from_fields(const PictureFields& fields, const PngInfo& info, PngMetadata& meta) {
    const PngColor color = info.color;
    const auto& palette = info.palette;
    const std::string id(fields.image_id.begin(), fields.image_id.end());
    // The ID may hold further bytes behind a zero; only the part before it becomes the title.
    add_text(meta, "Title", id.substr(0, id.find('\0')));
    if (!fields.has_extension) return;
    const ExtensionArea& ext = fields.ext;
    add_text(meta, "Author", field_text(ext.author_name));
    add_text(meta, "Comment", comments_text(ext));
    add_text(meta, "Job", field_text(ext.job_name));
    add_text(meta, "Job Time", job_time_text(ext));
    add_text(meta, "Software", software_text(ext));
    if (valid_time(ext.date_time))
        meta.time = PngTime{ext.date_time[2],          uint8_t(ext.date_time[0]), uint8_t(ext.date_time[1]),
                            uint8_t(ext.date_time[3]), uint8_t(ext.date_time[4]), uint8_t(ext.date_time[5])};
    // A key colour of 0 means none. The top byte takes no part in the chunk, which holds only red,
    // green and blue.
    if (ext.key_color != 0) {
        const uint8_t r = uint8_t(ext.key_color >> 16), g = uint8_t(ext.key_color >> 8), b = uint8_t(ext.key_color);
        if (color == PngColor::palette) {
            for (size_t i = 0; i < palette.size(); ++i) {
                // The first palette entry of exactly this colour is used. If there is none, no
                // background is written, because a palette picture can name it only by index.
                if (palette[i][0] == r && palette[i][1] == g && palette[i][2] == b) {
                    meta.background = PngColorValue{uint8_t(i), 0, 0, 0, 0};
                    break;
                }
            }
        } else if (color == PngColor::grey || color == PngColor::grey_alpha) {
            // A grey picture can express only a grey background, so a coloured key is left out.
            if (r == g && g == b) meta.background = PngColorValue{0, r, 0, 0, 0};
        } else {
            meta.background = PngColorValue{0, 0, r, g, b};
        }
    }
    // The chunk counts pixels per unit, the inverse of a pixel's size, so the terms change places:
    // pixels twice as wide as high (2/1) give x = 1 and y = 2. No real unit is claimed.
    if (ext.aspect_numerator != 0 && ext.aspect_denominator != 0)
        meta.physical = PngPhysical{ext.aspect_denominator, ext.aspect_numerator, false};
    if (ext.gamma_numerator != 0 && ext.gamma_denominator != 0) {
        // The chunk holds 100000 divided by the gamma: 22/10 gives 45454.5, rounded to 45455.
        const double g = 100000.0 * ext.gamma_denominator / ext.gamma_numerator;
        if (g >= 1.0 && g < 2147483647.0) meta.gamma = uint32_t(std::lround(g));
    }
}

void png_chunks_to_fields(const PngMetadata& meta, const PngInfo& info, PictureFields& fields) {
    const PngColor color = info.color;
    const auto& palette = info.palette;
    PngMetadata expected;
    // Must run before fields is touched, since the comparisons below need the chunks of the
    // original record. Without an extension area only a title can be expected, so the other chunks
    // found in meta count as changed.
    png_chunks_from_fields(fields, info, expected);
    ExtensionArea& ext = fields.ext;
    const bool fresh = !fields.has_extension;
    if (fresh) {
        ext = ExtensionArea{};
        ext.extension_size = EXTENSION_AREA_SIZE;
        ext.version_letter = ' ';
        ext.alpha_attributes = code_of(AlphaAttributes::none);
    }
    fields.has_extension = true;
    // Each field: the record's value stays when its chunk is what the record makes.
    auto changed = [&](const char* keyword) {
        // Both sides are compared as Latin-1, so the same words stored as iTXt instead of tEXt are
        // no change.
        return text_of(find_text(meta, keyword)) != text_of(find_text(expected, keyword));
    };
    // A chunk that has gone reads as empty text, which clears its field.
    auto value = [&](const char* keyword) { return text_of(find_text(meta, keyword)).value_or(""); };
    if (changed("Title")) {
        // The image ID is limited to 255 bytes here.
        const std::string title = value("Title").substr(0, 255);
        fields.image_id.assign(title.begin(), title.end());
    }
    if (changed("Author")) set_field(ext.author_name, value("Author"));
    if (text_of(find_comment(meta)) != text_of(find_comment(expected)))
        parse_comments(text_of(find_comment(meta)).value_or(""), ext);
    if (changed("Job")) set_field(ext.job_name, value("Job"));
    if (changed("Job Time")) parse_job_time(value("Job Time"), ext);
    if (changed("Software")) parse_software(value("Software"), ext);
    if (!same_time(meta.time, expected.time)) {
        // With the chunk removed the date stays all zero, which valid_time refuses, so no time is
        // written from it later.
        for (auto& v : ext.date_time) v = 0;
        if (meta.time) {
            ext.date_time[0] = meta.time->month;
            ext.date_time[1] = meta.time->day;
            ext.date_time[2] = meta.time->year;
            ext.date_time[3] = meta.time->hour;
            ext.date_time[4] = meta.time->minute;
            ext.date_time[5] = meta.time->second;
        }
    }
    if (!same_background(meta.background, expected.background)) {
        ext.key_color = 0;
        if (meta.background) {
            const PngColorValue& c = *meta.background;
            uint8_t r = 0, g = 0, b = 0;
            // bKGD holds samples of the stored depth; palette pictures an index
            if (color == PngColor::palette) {
                // An index beyond the palette leaves the colour black.
                if (c.index < palette.size()) {
                    r = palette[c.index][0];
                    g = palette[c.index][1];
                    b = palette[c.index][2];
                }
            } else {
                const uint8_t d = info.bit_depth;
                if (color == PngColor::grey || color == PngColor::grey_alpha) {
                    r = g = b = to8(c.grey, d);
                } else {
                    r = to8(c.red, d);
                    g = to8(c.green, d);
                    b = to8(c.blue, d);
                }
            }
            // The top byte is set so that a black background becomes 0xFF000000 and not 0, which
            // would mean no key colour.
            ext.key_color = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        }
    }
    if (!same_physical(meta.physical, expected.physical)) {
        ext.aspect_numerator = ext.aspect_denominator = 0;
        // Only the ratio of y to x is kept; the unit is ignored. x = 1 and y = 2 give 2/1 again.
        if (meta.physical && meta.physical->x != 0 && meta.physical->y != 0)
            best_ratio(double(meta.physical->y) / meta.physical->x, ext.aspect_numerator, ext.aspect_denominator);
    }
    if (meta.gamma != expected.gamma) {
        // Both terms at zero mean no gamma, which is what remains when the chunk is absent or
        // holds 0.
        ext.gamma_numerator = ext.gamma_denominator = 0;
        if (meta.gamma && *meta.gamma > 0)
            // the simplest ratio that gives this gAMA again (2.2 for 45455)
            best_ratio(
                100000.0 / *meta.gamma, ext.gamma_numerator, ext.gamma_denominator,
                [](uint16_t n, uint16_t d, uint32_t g) { return std::lround(100000.0 * d / n) == long(g); },
                *meta.gamma);
    }
}

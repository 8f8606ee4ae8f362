// QLX fields to PNG chunks and back (the table is in png_fields.h).
#include "convert/png_fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include <strings.h>

#include <zlib.h>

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

// At most this much of a text is looked at for a field: more than any
// field holds, so a longer text is cut whatever it says past here.
constexpr size_t TEXT_PREFIX = 4096;

// Whether every character of a UTF-8 text is one Latin-1 has.
bool latin1_only(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = uint8_t(text[i]);
        if (c < 0x80) continue;
        if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() && (uint8_t(text[i + 1]) & 0xC0) == 0x80) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// The start of a text as Latin-1 (UTF-8 of iTXt converted, '?' for what
// Latin-1 has not): at most TEXT_PREFIX bytes, and whether there is more.
struct TextStart {
    std::string text;
    bool longer = false;
    bool operator==(const TextStart&) const = default;
};

TextStart to_latin1(const PngText& t) {
    TextStart out;
    if (!t.international) {
        out.text = t.text.substr(0, TEXT_PREFIX);
        out.longer = t.text.size() > TEXT_PREFIX;
        return out;
    }
    size_t i = 0;
    for (; i < t.text.size() && out.text.size() < TEXT_PREFIX;) {
        const unsigned char c = uint8_t(t.text[i]);
        if (c < 0x80) {
            out.text += char(c);
            ++i;
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < t.text.size()) {
            out.text += char(((c & 0x03) << 6) | (uint8_t(t.text[i + 1]) & 0x3F));
            i += 2;
        } else {
            out.text += '?';
            ++i;
            while (i < t.text.size() && (uint8_t(t.text[i]) & 0xC0) == 0x80) ++i;
        }
    }
    out.longer = i < t.text.size();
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

std::optional<TextStart> text_of(const PngText* t) {
    if (t == nullptr) return std::nullopt;
    return to_latin1(*t);
}

void add_text(PngMetadata& meta, const char* keyword, const std::string& text) {
    if (text.empty()) return;
    meta.texts.push_back(PngText{keyword, text, false, false, "", ""});
}

// The order is month, day, year, hour, minute, second. An all-zero date fails on its month and so
// yields no time chunk. Second 60 is let through for leap seconds; the year is not checked.
bool valid_time(const uint16_t d[6]) {
    return d[0] >= 1 && d[0] <= 12 && d[1] >= 1 && d[1] <= 31 && d[3] <= 23 && d[4] <= 59 && d[5] <= 60;
}

// tIME years: pngcheck, like the PNG format's own rules, refuses earlier ones.
constexpr uint16_t FIRST_TIME_YEAR = 1995;

const char* const MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Day of the week (0 Sunday) of a date of the Gregorian calendar.
int weekday(int year, int month, int day) {
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = long(era) * 146097 + doe - 719468;   // from 1 Jan 1970, a Thursday
    return int(((days % 7) + 11) % 7);
}

// The date as the Creation Time text, in the form of RFC 1123.
std::string creation_time_text(const PngTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02u %s %04u %02u:%02u:%02u +0000", WEEKDAYS[weekday(t.year, t.month, t.day)],
                  unsigned(t.day), MONTHS[t.month - 1], unsigned(t.year), unsigned(t.hour), unsigned(t.minute),
                  unsigned(t.second));
    return text;
}

bool valid_png_time(const PngTime& t) {
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour <= 23 && t.minute <= 59 &&
           t.second <= 60;
}

// A Creation Time text read back: RFC 1123 ("Mon, 14 Jul 2003 13:45:30
// +0000", the day name optional, the zone GMT, UT, UTC, +0000 or none) or
// ISO 8601 in UTC ("2003-07-14T13:45:30Z").
std::optional<PngTime> parse_creation_time(const std::string& text) {
    unsigned day = 0, year = 0, hour = 0, minute = 0, second = 0, month = 0;
    int used = 0, clock = 0;
    const char* at = text.c_str();
    const char* comma = std::strchr(at, ',');
    const char* body = comma != nullptr && comma - at <= 9 ? comma + 1 : at;
    char name[4] = {};
    std::string zone;
    if (std::sscanf(body, " %2u %3[A-Za-z] %5u %2u:%2u:%2u%n", &day, name, &year, &hour, &minute, &second, &used) ==
        6) {
        for (unsigned m = 0; m < 12; ++m)
            if (strcasecmp(name, MONTHS[m]) == 0) month = m + 1;
        zone = body + used;
    } else if (std::sscanf(at, "%5u-%2u-%2u%n", &year, &month, &day, &used) == 3 &&
               (at[used] == 'T' || at[used] == ' ') &&
               std::sscanf(at + used + 1, "%2u:%2u:%2u%n", &hour, &minute, &second, &clock) == 3) {
        zone = at + used + 1 + clock;
    } else {
        return std::nullopt;
    }
    while (!zone.empty() && zone.front() == ' ') zone.erase(0, 1);
    while (!zone.empty() && zone.back() == ' ') zone.pop_back();
    if (!(zone.empty() || zone == "GMT" || zone == "UT" || zone == "UTC" || zone == "+0000" || zone == "-0000" ||
          zone == "Z" || zone == "+00:00"))
        return std::nullopt;
    if (year > 65535) return std::nullopt;
    const PngTime t{uint16_t(year), uint8_t(month), uint8_t(day), uint8_t(hour), uint8_t(minute), uint8_t(second)};
    if (!valid_png_time(t) || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    return t;
}

bool same_time_value(const PngTime& a, const PngTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

// The index of the Creation Time text that gives the date, or -1.
int creation_time_index(const PngMetadata& meta) {
    for (size_t i = 0; i < meta.texts.size(); ++i)
        if (meta.texts[i].keyword == "Creation Time" && parse_creation_time(to_latin1(meta.texts[i]).text))
            return int(i);
    return -1;
}

// The date a PNG states: its tIME, else its first Creation Time text that can be read.
std::optional<PngTime> png_date(const PngMetadata& meta) {
    if (meta.time && valid_png_time(*meta.time)) return meta.time;
    const int i = creation_time_index(meta);
    if (i < 0) return std::nullopt;
    return parse_creation_time(to_latin1(meta.texts[size_t(i)]).text);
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

// Flows a text over the comment lines: its own line breaks kept, a line
// longer than a field broken at its last blank that fits (or cut at the
// field's width when it has none).  false when not all of it fits.
bool parse_comments(const TextStart& start, ExtensionArea& ext) {
    constexpr size_t width = COMMENT_FIELD_SIZE - 1;
    std::string text = start.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::vector<std::string> lines;
    bool fits = true;
    size_t at = 0;
    while (at <= text.size() && fits) {
        const size_t nl = std::min(text.find('\n', at), text.size());
        std::string piece = text.substr(at, nl - at);
        if (!piece.empty() && piece.back() == '\r') piece.pop_back();
        at = nl + 1;
        do {
            if (lines.size() == size_t(COMMENT_LINES)) {
                fits = false;
                break;
            }
            if (piece.size() <= width) {
                lines.push_back(piece);
                piece.clear();
                break;
            }
            const size_t blank = piece.rfind(' ', width);
            if (blank != std::string::npos && blank > 0) {
                lines.push_back(piece.substr(0, blank));
                piece.erase(0, blank + 1);
            } else {
                lines.push_back(piece.substr(0, width));
                piece.erase(0, width);
            }
        } while (!piece.empty());
    }
    for (size_t line = 0; line < size_t(COMMENT_LINES); ++line)
        set_field(ext.author_comments[line], line < lines.size() ? lines[line] : "");
    return fits && !start.longer;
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
    return !a || same_time_value(*a, *b);
}

// The keywords whose text a QLX field holds.
bool field_keyword(const std::string& k) {
    return k == "Title" || k == "Author" || k == "Comment" || k == "Description" || k == "Job" || k == "Job Time" ||
           k == "Software";
}

// An iTXt chunk a field cannot give back: characters Latin-1 has not, or a language.
bool held_exactly(const PngText& t) {
    return !t.international || (t.language.empty() && t.translated_keyword.empty() && latin1_only(t.text));
}

// Which texts of meta a QLX field takes (and gives back as they were): the
// first of each field's keyword (Comment, else Description, for the
// comment lines) when the field holds its characters, the Title only when
// the image ID of fields holds it (one behind the image data comes after
// the ID is written); the Creation Time text that gives the date or agrees
// with tIME.
std::vector<bool> texts_with_fields(const PngMetadata& meta, const PictureFields& fields) {
    std::vector<bool> with(meta.texts.size(), false);
    const PngText* comment = find_comment(meta);
    for (const char* k : {"Title", "Author", "Job", "Job Time", "Software"}) {
        const PngText* t = find_text(meta, k);
        if (t != nullptr) with[size_t(t - meta.texts.data())] = held_exactly(*t);
    }
    if (const PngText* title = find_text(meta, "Title")) {
        const std::string id(fields.image_id.begin(), fields.image_id.end());
        if (id.substr(0, id.find('\0')) != to_latin1(*title).text.substr(0, 255))
            with[size_t(title - meta.texts.data())] = false;
    }
    if (comment != nullptr) with[size_t(comment - meta.texts.data())] = held_exactly(*comment);
    const PngText* job_time = find_text(meta, "Job Time");
    if (job_time != nullptr) {
        ExtensionArea probe;
        parse_job_time(to_latin1(*job_time).text, probe);
        if (probe.job_time[0] == 0 && probe.job_time[1] == 0 && probe.job_time[2] == 0)
            with[size_t(job_time - meta.texts.data())] = false;   // no time a field can hold
    }
    const int created = creation_time_index(meta);
    if (created >= 0) {
        const auto date = parse_creation_time(to_latin1(meta.texts[size_t(created)]).text);
        const auto stated = png_date(meta);
        with[size_t(created)] = date && stated && same_time_value(*date, *stated);
    }
    return with;
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

uint32_t get_be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Deflates text onto out, a piece at a time (no buffer of the text's size).
bool deflate_onto(const std::string& text, std::vector<uint8_t>& out) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    int status = Z_OK;
    while (status == Z_OK) {
        const size_t at = out.size();
        out.resize(at + 65536);
        z.next_out = out.data() + at;
        z.avail_out = 65536;
        status = deflate(&z, Z_FINISH);
        out.resize(out.size() - z.avail_out);
    }
    deflateEnd(&z);
    return status == Z_STREAM_END;
}

// One text as the data of its chunk (tEXt, zTXt or iTXt), the text
// compressed again where it was; field texts of iTXt stay uncompressed so
// that qlx2png can compare them.
bool text_chunk(const PngText& t, PngChunk& c) {
    std::vector<uint8_t>& d = c.data;
    d.assign(t.keyword.begin(), t.keyword.end());
    d.push_back(0);
    if (t.international) {
        const bool compress = t.compressed && !field_keyword(t.keyword);
        std::memcpy(c.type, "iTXt", 4);
        d.push_back(compress ? 1 : 0);
        d.push_back(0);
        d.insert(d.end(), t.language.begin(), t.language.end());
        d.push_back(0);
        d.insert(d.end(), t.translated_keyword.begin(), t.translated_keyword.end());
        d.push_back(0);
        if (compress) return deflate_onto(t.text, d);
    } else if (t.compressed) {
        std::memcpy(c.type, "zTXt", 4);
        d.push_back(0);
        return deflate_onto(t.text, d);
    } else {
        std::memcpy(c.type, "tEXt", 4);
    }
    d.insert(d.end(), t.text.begin(), t.text.end());
    return true;
}

// The aspect ratio png2qlx makes of a pHYs, and the gamma ratio of a gAMA.
void aspect_of(const PngPhysical& p, uint16_t& num, uint16_t& den) {
    num = den = 0;
    if (p.x != 0 && p.y != 0) best_ratio(double(p.y) / p.x, num, den);
}

// Whether a gAMA value is one PNG decoders take: libpng refuses to write
// (and drops on reading) values below 16 or above 625000000, gammas past
// 6250 or under 1/6250.
bool png_gamma_holds(uint64_t gamma) { return gamma >= 16 && gamma <= 625000000; }

void gamma_of(uint32_t gamma, uint16_t& num, uint16_t& den) {
    num = den = 0;
    if (gamma > 0)
        // the simplest ratio that gives this gAMA again (2.2 for 45455)
        best_ratio(
            100000.0 / gamma, num, den,
            [](uint16_t n, uint16_t d, uint32_t g) { return std::lround(100000.0 * d / n) == long(g); }, gamma);
}

// A keyword as PNG allows it: 1 to 79 printable Latin-1 characters
// (32-126, 161-255), no space at either end and no two in a row.
bool keyword_allowed(const std::string& k) {
    if (k.empty() || k.size() > 79 || k.front() == ' ' || k.back() == ' ' || k.find("  ") != std::string::npos)
        return false;
    return std::all_of(k.begin(), k.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c >= 32 && c <= 126) || c >= 161;
    });
}

// Whether the data of a text chunk after its keyword's zero (from at) is as
// PNG has it: a tEXt text without a zero byte; compression method 0 for
// zTXt, and for iTXt its flag 0 or 1 and its two zero-ended tags.
bool text_body_sound(const std::string& type, const std::vector<uint8_t>& d, size_t at) {
    if (type == "tEXt") return std::find(d.begin() + long(at), d.end(), uint8_t(0)) == d.end();
    if (type == "zTXt") return at < d.size() && d[at] == 0;
    if (at + 2 > d.size() || d[at] > 1 || d[at + 1] != 0) return false;
    return std::count(d.begin() + long(at + 2), d.end(), uint8_t(0)) >= 2;
}

// A text chunk as a notice names it; the keyword as read, since the
// program escapes the whole notice.
std::string shown_keyword(const PngText& t) {
    return std::string(t.international ? "iTXt" : t.compressed ? "zTXt" : "tEXt") + " \"" + t.keyword + "\"";
}

}   // namespace

void best_ratio(double value, uint16_t& num, uint16_t& den, bool (*good)(uint16_t, uint16_t, uint32_t),
                uint32_t target) {
    // Walks the continued fraction while both terms fit; where the next
    // step does not, the closest fraction between it and the last one that
    // fits (or 65535/1, 1/65535 at the ends) is taken.
    uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = value;
    num = 0;
    den = 0;
    auto closer = [value](uint64_t p, uint64_t q, uint16_t n, uint16_t d) {
        return n == 0 || d == 0 || std::fabs(double(p) / double(q) - value) < std::fabs(double(n) / d - value);
    };
    for (int i = 0; i < 40; ++i) {
        const double a = std::floor(x);
        const uint64_t whole = a > 131071.0 ? 131071 : uint64_t(a);
        const uint64_t p2 = whole * p1 + p0, q2 = whole * q1 + q0;
        if (p2 > 65535 || q2 > 65535) {
            // the largest step k < a that still fits
            uint64_t k = whole;
            if (p1 > 0) k = std::min<uint64_t>(k, (65535 - p0) / p1);
            if (q1 > 0) k = std::min<uint64_t>(k, (65535 - q0) / q1);
            const uint64_t p = k * p1 + p0, q = k * q1 + q0;
            if (k >= 1 && p >= 1 && q >= 1 && p <= 65535 && q <= 65535 && closer(p, q, num, den)) {
                num = uint16_t(p);
                den = uint16_t(q);
            }
            break;
        }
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
        if (rest < 1e-12) break;
        x = 1.0 / rest;
    }
    if (num == 0 || den == 0) {
        num = value >= 1.0 ? 65535 : 1;
        den = value >= 1.0 ? 1 : 65535;
    }
}

void png_chunks_from_fields(const PictureFields& fields, const PngInfo& info, PngMetadata& meta) {
    const PngColor color = info.color;
    const auto& palette = info.palette;
    const std::string id(fields.image_id.begin(), fields.image_id.end());
    add_text(meta, "Title", id.substr(0, id.find('\0')));
    if (!fields.has_extension) return;
    const ExtensionArea& ext = fields.ext;
    add_text(meta, "Author", field_text(ext.author_name));
    add_text(meta, "Comment", comments_text(ext));
    add_text(meta, "Job", field_text(ext.job_name));
    add_text(meta, "Job Time", job_time_text(ext));
    add_text(meta, "Software", software_text(ext));
    if (valid_time(ext.date_time)) {
        const PngTime t{ext.date_time[2],          uint8_t(ext.date_time[0]), uint8_t(ext.date_time[1]),
                        uint8_t(ext.date_time[3]), uint8_t(ext.date_time[4]), uint8_t(ext.date_time[5])};
        if (t.year >= FIRST_TIME_YEAR) meta.time = t;
        add_text(meta, "Creation Time", creation_time_text(t));
    }
    if (ext.key_color != 0) {
        const uint8_t r = uint8_t(ext.key_color >> 16), g = uint8_t(ext.key_color >> 8), b = uint8_t(ext.key_color);
        if (color == PngColor::palette) {
            for (size_t i = 0; i < palette.size(); ++i) {
                if (palette[i][0] == r && palette[i][1] == g && palette[i][2] == b) {
                    meta.background = PngColorValue{uint8_t(i), 0, 0, 0, 0};
                    break;
                }
            }
        } else if (color == PngColor::grey || color == PngColor::grey_alpha) {
            if (r == g && g == b) meta.background = PngColorValue{0, r, 0, 0, 0};
        } else {
            meta.background = PngColorValue{0, 0, r, g, b};
        }
    }
    if (ext.aspect_numerator != 0 && ext.aspect_denominator != 0)
        meta.physical = PngPhysical{ext.aspect_denominator, ext.aspect_numerator, false};
    if (ext.gamma_numerator != 0 && ext.gamma_denominator != 0) {
        const double g = 100000.0 * ext.gamma_denominator / ext.gamma_numerator;
        if (g < 2147483647.0 && png_gamma_holds(uint64_t(std::lround(g)))) meta.gamma = uint32_t(std::lround(g));
    }
}

void png_chunks_to_fields(const PngMetadata& meta, const PngInfo& info, PictureFields& fields,
                          std::vector<std::string>* cut) {
    const PngColor color = info.color;
    const auto& palette = info.palette;
    PngMetadata expected;
    png_chunks_from_fields(fields, info, expected);
    ExtensionArea& ext = fields.ext;
    const bool fresh = !fields.has_extension;
    if (fresh) {
        // a new extension area keeps what the attribute bits meant without one
        const bool alpha = picture_alpha_used(fields);
        ext = ExtensionArea{};
        ext.extension_size = EXTENSION_AREA_SIZE;
        ext.version_letter = ' ';
        ext.alpha_attributes = code_of(alpha ? AlphaAttributes::useful : AlphaAttributes::none);
    }
    fields.has_extension = true;
    auto note_cut = [cut](const std::string& what) {
        if (cut != nullptr && std::find(cut->begin(), cut->end(), what) == cut->end()) cut->push_back(what);
    };
    auto cut_to = [&](const char* keyword, const TextStart& t, size_t room, const char* field) {
        if (t.longer || t.text.size() > room)
            note_cut("text \"" + std::string(keyword) + "\" cut to the " + std::to_string(room) + " characters of " +
                     field);
    };
    // Each field: the record's value stays when its chunk is what the record makes.
    auto changed = [&](const char* keyword) {
        return text_of(find_text(meta, keyword)) != text_of(find_text(expected, keyword));
    };
    auto value = [&](const char* keyword) { return text_of(find_text(meta, keyword)).value_or(TextStart{}); };
    if (changed("Title")) {
        const TextStart t = value("Title");
        cut_to("Title", t, 255, "the image ID");
        const std::string title = t.text.substr(0, 255);
        fields.image_id.assign(title.begin(), title.end());
    }
    if (changed("Author")) {
        const TextStart t = value("Author");
        cut_to("Author", t, NAME_FIELD_SIZE - 1, "its QLX field");
        set_field(ext.author_name, t.text);
    }
    const PngText* comment = find_comment(meta);
    if (text_of(comment) != text_of(find_comment(expected))) {
        const TextStart t = text_of(comment).value_or(TextStart{});
        if (!parse_comments(t, ext))
            note_cut("text \"" + comment->keyword + "\" cut to the " + std::to_string(COMMENT_LINES) + " lines of " +
                     std::to_string(COMMENT_FIELD_SIZE - 1) + " characters of the comment field");
    }
    if (changed("Job")) {
        const TextStart t = value("Job");
        cut_to("Job", t, NAME_FIELD_SIZE - 1, "its QLX field");
        set_field(ext.job_name, t.text);
    }
    if (changed("Job Time")) parse_job_time(value("Job Time").text, ext);
    if (changed("Software")) {
        const TextStart t = value("Software");
        parse_software(t.text, ext);
        const size_t kept = std::strlen(ext.software_id);
        if (t.longer || (kept == NAME_FIELD_SIZE - 1 && software_text(ext).size() < t.text.size()))
            note_cut("text \"Software\" cut to the " + std::to_string(NAME_FIELD_SIZE - 1) +
                     " characters of its QLX field");
    }
    const std::optional<PngTime> date = png_date(meta);
    if (!same_time(date, png_date(expected))) {
        for (auto& v : ext.date_time) v = 0;
        if (date) {
            ext.date_time[0] = date->month;
            ext.date_time[1] = date->day;
            ext.date_time[2] = date->year;
            ext.date_time[3] = date->hour;
            ext.date_time[4] = date->minute;
            ext.date_time[5] = date->second;
        }
    }
    if (!same_background(meta.background, expected.background)) {
        ext.key_color = 0;
        if (meta.background) {
            const PngColorValue& c = *meta.background;
            uint8_t r = 0, g = 0, b = 0;
            // bKGD holds samples of the stored depth; palette pictures an index
            if (color == PngColor::palette) {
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
            ext.key_color = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        }
    }
    if (!same_physical(meta.physical, expected.physical)) {
        ext.aspect_numerator = ext.aspect_denominator = 0;
        if (meta.physical) aspect_of(*meta.physical, ext.aspect_numerator, ext.aspect_denominator);
    }
    if (meta.gamma != expected.gamma) {
        ext.gamma_numerator = ext.gamma_denominator = 0;
        if (meta.gamma) gamma_of(*meta.gamma, ext.gamma_numerator, ext.gamma_denominator);
    }
}

std::vector<uint8_t> png_chunks_block(PngMetadata& meta, const PngInfo& info, const PictureFields& fields,
                                      bool sbit_in_pixels, uint64_t room, bool build, std::vector<std::string>& kept,
                                      std::vector<std::string>& too_large, std::vector<std::string>& bad_keyword) {
    std::vector<uint8_t> block;
    auto add = [&](const PngChunk& c, const std::string& name) {
        kept.push_back(name);
        if (!build) return;
        if (block.size() + 8 + c.data.size() > room) {
            too_large.push_back(name);
            return;
        }
        put_be32(block, uint32_t(c.data.size()));
        block.insert(block.end(), c.type, c.type + 4);
        block.insert(block.end(), c.data.begin(), c.data.end());
    };
    if (meta.significant_bits && !sbit_in_pixels) {
        const auto& b = *meta.significant_bits;
        PngChunk c;
        std::memcpy(c.type, "sBIT", 4);
        switch (info.color) {
            case PngColor::grey:
                c.data = {b[0]};
                break;
            case PngColor::grey_alpha:
                c.data = {b[0], b[3]};
                break;
            case PngColor::rgba:
                c.data = {b[0], b[1], b[2], b[3]};
                break;
            default:
                c.data = {b[0], b[1], b[2]};
                break;
        }
        add(c, "sBIT");
    }
    if (meta.physical) {
        PngMetadata made;
        png_chunks_from_fields(fields, info, made);
        if (!same_physical(meta.physical, made.physical)) {
            PngChunk c;
            std::memcpy(c.type, "pHYs", 4);
            put_be32(c.data, meta.physical->x);
            put_be32(c.data, meta.physical->y);
            c.data.push_back(meta.physical->metre ? 1 : 0);
            add(c, "pHYs");
        }
    }
    if (meta.gamma) {
        uint16_t n = 0, d = 0;
        gamma_of(*meta.gamma, n, d);
        if (n == 0 || std::lround(100000.0 * d / n) != long(*meta.gamma)) {
            PngChunk c;
            std::memcpy(c.type, "gAMA", 4);
            put_be32(c.data, *meta.gamma);
            add(c, "gAMA");
        }
    }
    // the chunks that stand before PLTE first, as qlx2png writes them
    for (const bool before : {true, false}) {
        for (PngChunk& c : meta.chunks) {
            if (png_chunk_before_palette(c.type) != before) continue;
            add(c, std::string(c.type, 4));
            std::vector<uint8_t>().swap(c.data);
        }
    }
    const std::vector<bool> with = texts_with_fields(meta, fields);
    for (size_t i = 0; i < meta.texts.size(); ++i) {
        if (with[i]) continue;
        PngText& t = meta.texts[i];
        if (!keyword_allowed(t.keyword)) {   // a PNG checker would refuse the PNG made again
            bad_keyword.push_back(shown_keyword(t));
            continue;
        }
        PngChunk c;
        if (build && !text_chunk(t, c)) continue;
        add(c, shown_keyword(t));
        std::string().swap(t.text);
    }
    return block;
}

void png_chunks_from_block(const std::vector<uint8_t>& block, const PictureFields& fields, const PngInfo& info,
                           PngMetadata& meta) {
    const ExtensionArea& ext = fields.ext;
    bool first_of_keyword[8] = {};
    static const char* const keywords[] = {"Title", "Author", "Comment", "Description", "Job", "Job Time", "Software"};
    for (size_t at = 0; at + 8 <= block.size();) {
        const uint32_t length = get_be32(block.data() + at);
        if (length > block.size() - at - 8) break;   // damaged: the rest is left out
        PngChunk c;
        std::memcpy(c.type, block.data() + at + 4, 4);
        const uint8_t* data = block.data() + at + 8;
        c.data.assign(data, data + length);
        at += 8 + size_t(length);
        bool letters = true;
        for (int i = 0; i < 4; ++i) letters = letters && std::isalpha(uint8_t(c.type[i])) != 0;
        // only ancillary chunks of a valid name (reserved bit clear), and none the fields or the pixels make
        if (!letters || (c.type[0] & 0x20) == 0 || (c.type[2] & 0x20) != 0) continue;
        const std::string type(c.type, 4);
        if (type == "tIME" || type == "bKGD" || type == "tRNS" || type == "hIST" || type == PNG_PRIVATE_CHUNK) continue;
        if (type == "sBIT") {
            if (meta.significant_bits || length < 1 || length > 4) continue;
            std::array<uint8_t, 4> b{};
            if (length <= 2) {
                b = {data[0], data[0], data[0], length == 2 ? data[1] : uint8_t(0)};
            } else {
                b = {data[0], data[1], data[2], length == 4 ? data[3] : uint8_t(0)};
            }
            for (auto& v : b) v = std::min<uint8_t>(v, 8);
            if (b[3] == 0) b[3] = 8;   // an alpha channel the source had not: all its bits count
            if (b[0] == 0 || b[1] == 0 || b[2] == 0) continue;
            if (info.color == PngColor::grey && !(b[0] == b[1] && b[1] == b[2])) continue;
            meta.significant_bits = b;
            continue;
        }
        if (type == "pHYs") {
            if (length != 9) continue;
            const PngPhysical p{get_be32(data), get_be32(data + 4), data[8] == 1};
            uint16_t n = 0, d = 0;
            aspect_of(p, n, d);
            if (n == ext.aspect_numerator && d == ext.aspect_denominator) meta.physical = p;
            continue;
        }
        if (type == "gAMA") {
            if (length != 4) continue;
            const uint32_t g = get_be32(data);
            uint16_t n = 0, d = 0;
            gamma_of(g, n, d);
            if (png_gamma_holds(g) && n == ext.gamma_numerator && d == ext.gamma_denominator) meta.gamma = g;
            continue;
        }
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            const auto end = std::find(c.data.begin(), c.data.end(), uint8_t(0));
            const std::string keyword(c.data.begin(), end);
            if (!keyword_allowed(keyword) || end == c.data.end()) continue;
            if (!text_body_sound(type, c.data, size_t(end - c.data.begin()) + 1)) continue;
            // an iTXt text a field holds as '?'s: it replaces the field's own chunk
            // while the field says what png2qlx made of it
            for (size_t k = 0; k < 7; ++k) {
                if (keyword != keywords[k] || first_of_keyword[k] || type != "iTXt") continue;
                first_of_keyword[k] = true;
                size_t p = size_t(end - c.data.begin()) + 1;
                if (p + 2 > c.data.size() || c.data[p] != 0) break;   // compressed: not compared
                p += 2;
                for (int skip = 0; skip < 2 && p <= c.data.size(); ++skip) {
                    const auto z = std::find(c.data.begin() + long(p), c.data.end(), uint8_t(0));
                    p = size_t(z - c.data.begin()) + 1;
                }
                if (p > c.data.size()) break;
                PngText t;
                t.international = true;
                t.text.assign(c.data.begin() + long(p), c.data.end());
                const TextStart given = to_latin1(t);
                const std::string own = k == 3 ? "Comment" : keywords[k];
                for (auto it = meta.texts.begin(); it != meta.texts.end(); ++it) {
                    if (it->keyword != own) continue;
                    if (to_latin1(*it) == given) meta.texts.erase(it);
                    break;
                }
            }
        }
        meta.chunks.push_back(std::move(c));
    }
}

// Reading netpbm pictures: the PBM/PGM/PPM and PAM headers, the raw and
// plain rasters, samples scaled to 8 bits through one table.
#include "convert/netpbm_reader.h"

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Longest PAM header line that is taken apart.
constexpr size_t MAX_PAM_LINE = 1024;

// Takes an int so that EOF can be passed, and does not depend on the locale. A plain char must be
// cast to unsigned char first.
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Returns false so that a check can record its error and leave in one statement. A later call
// replaces the earlier error, which is why callers that see EOF first look whether one is already
// set.
bool fail(NetpbmReader& reader, NetpbmReadError error, std::vector<std::string> details = {}) {
    reader.error = error;
    reader.details = std::move(details);
    return false;
}

std::string byte_text(int c) { return std::string(1, char(c)); }

// The next byte of the header, counted against its bound; EOF at the end
// of the input and once the bound is passed (reader.error then says so).
int header_byte(NetpbmReader& reader) {
    // Tested before reading, so the byte past the bound stays in the stream and every further call
    // fails the same way.
    if (reader.header_bytes >= NETPBM_MAX_HEADER) {
        fail(reader, NetpbmReadError::header_too_long, {std::to_string(NETPBM_MAX_HEADER)});
        return EOF;
    }
    // The unlocked read saves a lock per byte, so no other thread may use the stream meanwhile.
    const int c = getc_unlocked(reader.in);
    if (c != EOF) ++reader.header_bytes;
    return c;
}

// Skips a comment whose '#' was read: the rest of its line, line end included.
void skip_header_comment(NetpbmReader& reader) {
    for (int c = header_byte(reader); c != EOF && c != '\n' && c != '\r';) c = header_byte(reader);
}

// Reads one header number of a PBM, PGM or PPM header: white space and
// comments before it, its digits, and the one white space (or comment)
// that ends it.
bool read_header_number(NetpbmReader& reader, const char* what, uint32_t& value) {
    int c = header_byte(reader);
    while (c != EOF && (is_space(c) || c == '#')) {
        // The comment takes its line end with it; the read below then fetches the first byte of
        // the next line.
        if (c == '#') skip_header_comment(reader);
        c = header_byte(reader);
    }
    if (c == EOF) {
        // EOF may also mean that header_byte hit the bound; its error is the true reason and must
        // not be overwritten.
        if (reader.error != NetpbmReadError::ok) return false;
        return fail(reader, NetpbmReadError::ends_before_number, {what});
    }
    // Signs are refused here too, so "-5" is reported by its '-'.
    if (c < '0' || c > '9') return fail(reader, NetpbmReadError::byte_for_number, {byte_text(c), what});
    uint64_t v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + uint64_t(c - '0');
        // Checked after each digit, so the 64-bit v cannot overflow however long the number is:
        // 4294967295 passes, 4294967296 does not.
        if (v > 0xFFFFFFFFu) return fail(reader, NetpbmReadError::number_too_large, {what});
        c = header_byte(reader);
    }
    // Just one white space byte may be consumed after the number. After the last number the raster
    // follows, and in a raw raster the next byte can be a sample that happens to equal a space.
    if (c == '#') {
        skip_header_comment(reader);
    } else if (c == EOF) {
        if (reader.error != NetpbmReadError::ok) return false;
        return fail(reader, NetpbmReadError::ends_after_number, {what});
    } else if (!is_space(c)) {
        return fail(reader, NetpbmReadError::byte_after_number, {byte_text(c), what});
    }
    value = uint32_t(v);
    return true;
}

// Derives the layout from the digit: 1 to 3 are plain and 4 to 6 raw, each in the order bits,
// grey, colour. Format '7' must not come here, as its header has another form.
bool read_pnm_header(NetpbmReader& reader) {
    NetpbmHeader& h = reader.header;
    h.plain = h.format <= '3';
    h.black_and_white = h.format == '1' || h.format == '4';
    h.depth = (h.format == '3' || h.format == '6') ? 3 : 1;
    h.tuple = h.depth == 3 ? NetpbmTuple::rgb : NetpbmTuple::grey;
    if (!read_header_number(reader, "width", h.width) || !read_header_number(reader, "height", h.height)) return false;
    // Bitmaps store no maxval. Setting 1 lets them pass the range check in netpbm_open and gives
    // them a scale table of two entries.
    h.maxval = 1;
    if (!h.black_and_white && !read_header_number(reader, "maxval", h.maxval)) return false;
    return true;
}

// One line of a PAM header, without its line end; false at the end of the
// input (or of the header's bound) before a line end.
bool read_pam_line(NetpbmReader& reader, std::string& line) {
    line.clear();
    for (;;) {
        const int c = header_byte(reader);
        if (c == EOF) {
            // Only a real end of input is reported here; a header past its bound already has its
            // error.
            if (reader.error == NetpbmReadError::ok) fail(reader, NetpbmReadError::ends_in_pam_header);
            return false;
        }
        if (c == '\n') return true;
        // A line of exactly 1024 bytes still passes, as its '\n' is tested first; a '\r' before it
        // counts as part of the line.
        if (line.size() >= MAX_PAM_LINE) {
            return fail(reader, NetpbmReadError::pam_line_too_long, {std::to_string(MAX_PAM_LINE)});
        }
        line.push_back(char(c));
    }
}

// from may equal the size of the text, as for a keyword with nothing behind it; the result is then
// empty.
std::string trimmed(const std::string& text, size_t from) {
    size_t start = from;
    while (start < text.size() && is_space(static_cast<unsigned char>(text[start]))) ++start;
    size_t end = text.size();
    while (end > start && is_space(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(start, end - start);
}

// A PAM header number: decimal digits and nothing else.
bool pam_number(NetpbmReader& reader, const std::string& keyword, const std::string& text, uint32_t& value) {
    if (text.empty()) return fail(reader, NetpbmReadError::pam_value_missing, {keyword});
    uint64_t v = 0;
    for (char c : text) {
        // Stricter than read_header_number: a sign, an inner space or a comment behind the value
        // makes the whole line invalid.
        if (c < '0' || c > '9') return fail(reader, NetpbmReadError::pam_value_not_number, {keyword, text});
        v = v * 10 + uint64_t(c - '0');
        if (v > 0xFFFFFFFFu) return fail(reader, NetpbmReadError::number_too_large, {keyword});
    }
    value = uint32_t(v);
    return true;
}

// What a PAM tuple type name demands of the header and what it makes of the samples.
struct TupleType {
    const char* name;
    uint32_t depth;
    NetpbmTuple tuple;
    bool black_and_white;
};

// Names are compared whole and in this exact case. The black-and-white types also require a maxval
// of 1.
constexpr TupleType TUPLE_TYPES[] = {
    {"BLACKANDWHITE", 1, NetpbmTuple::grey, true},
    {"GRAYSCALE", 1, NetpbmTuple::grey, false},
    {"RGB", 3, NetpbmTuple::rgb, false},
    {"BLACKANDWHITE_ALPHA", 2, NetpbmTuple::grey_alpha, true},
    {"GRAYSCALE_ALPHA", 2, NetpbmTuple::grey_alpha, false},
    {"RGB_ALPHA", 4, NetpbmTuple::rgb_alpha, false},
};

// Reads the lines in any order up to ENDHDR, then checks that the four numbers are there and agree
// with the tuple type. Width, height and the general maxval range are left to netpbm_open.
bool read_pam_header(NetpbmReader& reader) {
    NetpbmHeader& h = reader.header;
    // The magic number's line: "P7" and its line end.
    const int after_magic = header_byte(reader);
    if (after_magic != '\n' && after_magic != '\r' && after_magic != ' ' && after_magic != '\t')
        return fail(reader, NetpbmReadError::magic_without_line_end);
    // After '\n' the line is complete, and reading on would swallow the first header line.
    // Otherwise the rest must be blank: for "P7\r\n" the '\r' is read above and an empty rest
    // here.
    if (after_magic != '\n') {
        std::string rest;
        if (!read_pam_line(reader, rest)) return false;
        if (!trimmed(rest, 0).empty()) return fail(reader, NetpbmReadError::magic_followed, {rest});
    }
    // Each entry points into the header, so one loop stores all four numbers; seen catches both
    // repeated and missing lines.
    struct Field {
        const char* keyword;
        uint32_t* value;
        bool seen;
    } fields[] = {{"WIDTH", &h.width, false},
                  {"HEIGHT", &h.height, false},
                  {"DEPTH", &h.depth, false},
                  {"MAXVAL", &h.maxval, false}};
    bool have_tuple_type = false;
    std::string line;
    for (;;) {
        if (!read_pam_line(reader, line)) return false;
        // Without this the carriage return of a CRLF file would show up in the text of an unknown
        // line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = 0;
        while (start < line.size() && is_space(static_cast<unsigned char>(line[start]))) ++start;
        // Comments count only as whole lines: a '#' behind a number becomes part of its value and
        // is refused by pam_number.
        if (start == line.size() || line[start] == '#') continue;
        size_t end = start;
        while (end < line.size() && !is_space(static_cast<unsigned char>(line[end]))) ++end;
        const std::string keyword = line.substr(start, end - start);
        const std::string value = trimmed(line, end);
        // The line end was already read, so the stream now stands on the first byte of the raster.
        if (keyword == "ENDHDR") break;
        if (keyword == "TUPLTYPE") {
            // several TUPLTYPE lines make one type, their values joined by a space
            if (have_tuple_type) h.tuple_type += ' ';
            // The joined text must match a table name as a whole: RGB and _ALPHA on two lines give
            // "RGB _ALPHA", which is unknown.
            h.tuple_type += value;
            have_tuple_type = true;
            continue;
        }
        Field* field = nullptr;
        for (Field& f : fields)
            if (keyword == f.keyword) field = &f;
        if (field == nullptr) return fail(reader, NetpbmReadError::pam_unknown_line, {line.substr(start)});
        if (field->seen) return fail(reader, NetpbmReadError::pam_line_twice, {keyword});
        if (!pam_number(reader, keyword, value, *field->value)) return false;
        field->seen = true;
    }
    for (const Field& f : fields)
        if (!f.seen) return fail(reader, NetpbmReadError::pam_line_missing, {f.keyword});
    // Must come before the lookup by depth, which indexes four entries with depth - 1.
    if (h.depth < 1 || h.depth > 4) return fail(reader, NetpbmReadError::bad_depth, {std::to_string(h.depth)});
    if (!have_tuple_type) {
        // without a tuple type the depth says what the samples are
        static constexpr NetpbmTuple BY_DEPTH[] = {NetpbmTuple::grey, NetpbmTuple::grey_alpha, NetpbmTuple::rgb,
                                                   NetpbmTuple::rgb_alpha};
        h.tuple = BY_DEPTH[h.depth - 1];
        return true;
    }
    for (const TupleType& t : TUPLE_TYPES) {
        if (h.tuple_type != t.name) continue;
        if (h.depth != t.depth)
            return fail(reader, NetpbmReadError::tuple_depth,
                        {h.tuple_type, std::to_string(t.depth), std::to_string(h.depth)});
        // Samples of these types are only 0 and 1; a larger maxval contradicts the name.
        if (t.black_and_white && h.maxval != 1)
            return fail(reader, NetpbmReadError::tuple_maxval, {h.tuple_type, std::to_string(h.maxval)});
        h.tuple = t.tuple;
        h.black_and_white = t.black_and_white;
        return true;
    }
    return fail(reader, NetpbmReadError::unknown_tuple, {h.tuple_type});
}

// Size of one stored row of a raw raster.
size_t stored_row_size(const NetpbmHeader& h) {
    // Raw bitmaps pack eight pixels a byte and start each row on a new byte: width 10 takes (10 +
    // 7) / 8 = 2 bytes.
    if (h.format == '4') return (size_t(h.width) + 7) / 8;
    // Above 255 a sample takes two bytes, so 10 RGB pixels take 10 * 3 * 2 = 60. A black-and-white
    // PAM still uses a whole byte per sample.
    return size_t(h.width) * h.depth * (h.maxval > 255 ? 2 : 1);
}

// Reports the number of complete rows read against the height; the row that broke off is not
// counted.
bool raster_ends(NetpbmReader& reader) {
    return fail(reader, NetpbmReadError::raster_ends,
                {std::to_string(reader.rows_read), std::to_string(reader.header.height)});
}

bool above_maxval(NetpbmReader& reader, uint32_t value) {
    // rows_read counts finished rows, so adding 1 gives the row at hand, counted from 1.
    return fail(reader, NetpbmReadError::above_maxval,
                {std::to_string(value), std::to_string(reader.header.maxval), std::to_string(reader.rows_read + 1)});
}

// The next byte of a plain raster that is not white space or a comment;
// EOF at the end of the input.
int plain_byte(FILE* in) {
    int c = getc_unlocked(in);
    while (c != EOF && (is_space(c) || c == '#')) {
        if (c == '#')
            while (c != EOF && c != '\n' && c != '\r') c = getc_unlocked(in);
        c = getc_unlocked(in);
    }
    return c;
}

// Samples are taken from the stream one by one with no regard to line ends, so a row of the
// picture may span several lines of text or share one.
bool read_plain_row(NetpbmReader& reader, uint8_t* out) {
    const NetpbmHeader& h = reader.header;
    const size_t count = size_t(h.width) * h.depth;
    for (size_t i = 0; i < count; ++i) {
        int c = plain_byte(reader.in);
        if (c == EOF) return raster_ends(reader);
        if (h.format == '1') {
            // one digit a pixel, white space between them optional
            if (c != '0' && c != '1') return fail(reader, NetpbmReadError::plain_not_bit, {byte_text(c)});
            // In bitmaps 1 is black, the reverse of the other formats, so the scale table is not
            // used.
            out[i] = c == '1' ? 0 : 255;
            continue;
        }
        if (c < '0' || c > '9') return fail(reader, NetpbmReadError::plain_not_number, {byte_text(c)});
        uint32_t v = 0;
        while (c >= '0' && c <= '9') {
            v = v * 10 + uint32_t(c - '0');
            // Testing after each digit keeps v small enough for 32 bits and for the table. The
            // value reported is what was read so far: with maxval 255, "3000" is reported as 300.
            if (v > h.maxval) return above_maxval(reader, v);
            // Reads the stream directly, because plain_byte would skip the white space that ends
            // the number and run two numbers together.
            c = getc_unlocked(reader.in);
        }
        // The end of the input may end a number, as the last sample needs nothing behind it. If
        // samples are still due, the next plain_byte finds the end.
        if (c != EOF && !is_space(c) && c != '#')
            return fail(reader, NetpbmReadError::plain_after_number, {byte_text(c)});
        // Put back so that the next plain_byte sees the '#' and skips the comment; otherwise its
        // words would be read as samples.
        if (c == '#') ungetc(c, reader.in);
        out[i] = reader.scale[v];
    }
    return true;
}

bool read_raw_row(NetpbmReader& reader, uint8_t* out) {
    const NetpbmHeader& h = reader.header;
    const size_t count = size_t(h.width) * h.depth;
    // No scaling, no range check and no detour through stored: with maxval 255 every byte is valid
    // and already 8 bits. out must have room for width * depth bytes.
    if (h.format != '4' && h.maxval == 255) {
        // the stored bytes are the samples
        if (std::fread(out, 1, count, reader.in) != count) return raster_ends(reader);
        return true;
    }
    std::vector<uint8_t>& stored = reader.stored;
    // netpbm_open sized the buffer to one stored row, so its size is the number of bytes to read.
    if (std::fread(stored.data(), 1, stored.size(), reader.in) != stored.size()) return raster_ends(reader);
    if (h.format == '4') {
        // The leftmost pixel is the highest bit, and a set bit is black. Pixel 10 is in byte 1
        // under mask 0x80 >> 2 = 0x20. Padding bits at the end of the row are not looked at.
        for (size_t x = 0; x < count; ++x) out[x] = (stored[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
        return true;
    }
    const uint8_t* scale = reader.scale.data();
    if (h.maxval < 256) {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t v = stored[i];
            // The table has maxval + 1 entries, so a larger sample would read past its end.
            if (v > h.maxval) return above_maxval(reader, v);
            out[i] = scale[v];
        }
        return true;
    }
    for (size_t i = 0; i < count; ++i) {
        // Two-byte samples are stored high byte first: 0x01 0x02 is 258.
        const uint32_t v = (uint32_t(stored[2 * i]) << 8) | stored[2 * i + 1];
        if (v > h.maxval) return above_maxval(reader, v);
        out[i] = scale[v];
    }
    return true;
}

}   // namespace

const char* netpbm_read_strerror(NetpbmReadError error) {
#define QLX_NETPBM_READ_TEXT(name, text) text,
    // Texts are found by position, so the list must stay in the order of the enum's values.
    static constexpr const char* TEXTS[] = {NETPBM_READ_ERROR_LIST(QLX_NETPBM_READ_TEXT)};
#undef QLX_NETPBM_READ_TEXT
    const auto i = size_t(error);
    return i < std::size(TEXTS) ? TEXTS[i] : "unknown failure";
}

// Resets the header, error and counters, so a reader can be used again; max_dimension stays as the
// caller set it. On success the stream stands at the raster, ready for netpbm_read_row.
NetpbmReadError netpbm_open(NetpbmReader& reader, FILE* in) {
    reader.in = in;
    reader.header = NetpbmHeader{};
    reader.error = NetpbmReadError::ok;
    reader.details.clear();
    reader.rows_read = 0;
    reader.header_bytes = 0;
    NetpbmHeader& h = reader.header;
    const int p = header_byte(reader);
    const int digit = p == 'P' ? header_byte(reader) : EOF;
    // Only an input without a single byte is empty; a lone 'P' is reported as not_netpbm.
    if (p == EOF && reader.error == NetpbmReadError::ok) {
        fail(reader, NetpbmReadError::empty);
        return reader.error;
    }
    if (p != 'P' || digit < '1' || digit > '7') {
        fail(reader, NetpbmReadError::not_netpbm);
        return reader.error;
    }
    h.format = char(digit);
    if (!(h.format == '7' ? read_pam_header(reader) : read_pnm_header(reader))) return reader.error;
    if (h.width == 0 || h.height == 0) {
        fail(reader, NetpbmReadError::no_pixels, {std::to_string(h.width), std::to_string(h.height)});
        return reader.error;
    }
    // Checked before the row size is computed and the buffer allocated, so a header alone cannot
    // ask for more than the caller's limit allows.
    if (h.width > reader.max_dimension || h.height > reader.max_dimension) {
        fail(reader, NetpbmReadError::too_large,
             {std::to_string(h.width), std::to_string(h.height), std::to_string(reader.max_dimension)});
        return reader.error;
    }
    // Zero would divide by zero in the table below. The upper bound keeps samples within two
    // bytes, the table within 65536 entries and v * 255 within 32 bits.
    if (h.maxval == 0 || h.maxval > 65535) {
        fail(reader, NetpbmReadError::bad_maxval, {std::to_string(h.maxval)});
        return reader.error;
    }
    // Levels spread evenly over 0..255, rounded to nearest.
    reader.scale.resize(size_t(h.maxval) + 1);
    // Adding half of maxval rounds the division: with maxval 4, level 1 gives (255 + 2) / 4 = 64,
    // and level 4 gives 1022 / 4 = 255.
    for (uint32_t v = 0; v <= h.maxval; ++v) reader.scale[v] = uint8_t((v * 255u + h.maxval / 2) / h.maxval);
    // Plain rasters are parsed straight from the stream and need no row buffer.
    if (!h.plain) reader.stored.assign(stored_row_size(h), 0);
    return NetpbmReadError::ok;
}

// Delivers the rows from the top in stored order, as 8-bit samples. After a failure out may be
// partly filled and the stream stands inside the row, so the reading cannot be resumed.
NetpbmReadError netpbm_read_row(NetpbmReader& reader, uint8_t* out) {
    // Keeps a call too many from taking bytes that follow the raster, such as the next picture.
    if (reader.rows_read >= reader.header.height) {
        fail(reader, NetpbmReadError::all_rows_read);
        return reader.error;
    }
    if (!(reader.header.plain ? read_plain_row(reader, out) : read_raw_row(reader, out))) return reader.error;
    ++reader.rows_read;
    return NetpbmReadError::ok;
}

// To be asked after the last row, when the stream stands behind the raster. The bytes looked at
// are consumed, 'P' and digit included, so netpbm_open cannot simply go on from there.
bool netpbm_more_images(NetpbmReader& reader) {
    int c = getc_unlocked(reader.in);
    // Up to 64 white space bytes are skipped, such as the line end after a plain raster; the bound
    // keeps a long blank tail from being read through.
    for (int spaces = 0; c != EOF && is_space(c) && spaces < 64; ++spaces) c = getc_unlocked(reader.in);
    if (c != 'P') return false;
    c = getc_unlocked(reader.in);
    return c >= '1' && c <= '7';
}

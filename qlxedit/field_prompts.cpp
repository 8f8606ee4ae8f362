// The editor's field screens: the sequence of fields and the decimal,
// hexadecimal and text entry routines with their key handling.
#include "qlxedit/field_prompts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/console.h"
#include "platform/escape.h"
#include "lib/field_io.h"

namespace {

// Room for a number entry: 19 characters and the terminator.
constexpr int NUMBER_ENTRY_CHARS = 19;
// Room for a text entry: 255 characters and the terminator.
constexpr int TEXT_ENTRY_SIZE = 256;

// How the keys of an entry ended.
enum class KeysEnd {
    enter,         // Enter pressed (a line end was printed)
    full,          // the last allowed character was typed
    escape,        // Escape, or the input ended
    interrupted,   // Ctrl-C
};

// What an ending other than Enter or a full entry means for the entry.
Entry entry_of(KeysEnd end) { return end == KeysEnd::interrupted ? Entry::interrupted : Entry::unchanged; }

void put_line_end() { std::fputc('\n', stdout); }

void clear_screen() {
    std::fflush(stdout);
    console_clear_screen();
}

// Printable characters, tabs and the bytes of non-ASCII characters are
// echoed; other control characters would upset the screen.
bool is_shown(int key) { return key >= 32 || key == '\t'; }

// Reads keys into buf (max_chars + 1 bytes, terminated on return) until
// Enter, Escape, Ctrl-C or max_chars characters.  Typed characters are
// echoed here; Backspace erases the last one from the screen.
KeysEnd read_entry(char* buf, int max_chars, int& length) {
    length = 0;
    buf[0] = '\0';
    while (length < max_chars) {
        int key = console_read_key(false);
        if (key == KEY_END_OF_INPUT || key == KEY_ESCAPE) {
            put_line_end();
            return KeysEnd::escape;
        }
        if (key == KEY_CTRL_C) {
            put_line_end();
            return KeysEnd::interrupted;
        }
        if (key == KEY_ENTER || key == '\n') {
            put_line_end();
            return KeysEnd::enter;
        }
        if (key == KEY_BACKSPACE || key == 127) {
            if (length > 0) {
                const int erased = static_cast<unsigned char>(buf[--length]);
                buf[length] = '\0';
                // only a character that was shown is erased from the screen
                if (is_shown(erased)) std::fputs("\b \b", stdout);
            }
            continue;
        }
        // A zero byte cannot be part of a text; every other key is kept.
        if (key == 0) continue;
        buf[length++] = char(key);
        buf[length] = '\0';
        if (is_shown(key)) std::fputc(key, stdout);
    }
    return KeysEnd::full;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Converts like atol: leading blanks, a sign, digits up to the first other
// character; no digits give 0.  Large magnitudes stop growing past the
// 32-bit range, so they compare as out of bounds instead of wrapping.
int64_t parse_decimal(const char* s) {
    while (is_space(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    int64_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (value <= INT64_C(0xFFFFFFFFFF)) value = value * 10 + (*s - '0');
    }
    return negative ? -value : value;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Scans a hexadecimal number (leading blanks, an optional 0x); false when
// there is no hexadecimal digit at all.  Values past 32 bits stay past it.
bool parse_hex(const char* s, uint64_t& value) {
    while (is_space(*s)) ++s;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hex_digit(s[2]) >= 0) s += 2;
    if (hex_digit(*s) < 0) return false;
    value = 0;
    for (; hex_digit(*s) >= 0; ++s) {
        if (value <= UINT64_C(0xFFFFFFFFF)) value = value * 16 + uint64_t(hex_digit(*s));
    }
    return true;
}

// Reads one number entry: accepted with a non-empty entry in buf.
Entry read_number_entry(char* buf) {
    int length = 0;
    const KeysEnd end = read_entry(buf, NUMBER_ENTRY_CHARS, length);
    if (end != KeysEnd::enter && end != KeysEnd::full) return entry_of(end);
    return length == 0 ? Entry::unchanged : Entry::accepted;
}

// A number screen on a field of any unsigned width: the field keeps the low
// bits of the accepted value.
template <typename Field>
Entry decimal_screen(const char* label, Field& field, int32_t min, int32_t max, bool warn) {
    int32_t value = 0;
    const Entry entry = enter_decimal(label, int32_t(field), min, max, warn, value);
    if (entry == Entry::accepted) field = Field(uint32_t(value));
    return entry;
}

template <typename Field>
Entry hex_screen(const char* label, Field& field, uint32_t min, uint32_t max, bool warn) {
    uint32_t value = 0;
    const Entry entry = enter_hex(label, uint32_t(field), min, max, warn, value);
    if (entry == Entry::accepted) field = Field(value);
    return entry;
}

// A text screen on a fixed-width field of width bytes (at most width - 1
// characters).  The field's bytes need not be terminated.
Entry text_screen(const char* label, char* field, size_t width) {
    char current[TEXT_ENTRY_SIZE + 1] = {};
    std::memcpy(current, field, width);
    char entry[TEXT_ENTRY_SIZE] = {};
    clear_screen();
    std::printf("%s\n", label);
    const Entry result = enter_text(current, int(std::strlen(current)), entry, int(width) - 1);
    // The new characters and their terminating zero go over the start of
    // the field; the bytes after that zero are kept as they were.
    if (result == Entry::accepted) std::memcpy(field, entry, std::strlen(entry) + 1);
    return result;
}

Entry edit_header_fields(ImageHeader& h) {
    const int32_t last_map_type = code_of(ColorMapType::present), last_type = code_of(ImageType::run_length_grey);
    if (decimal_screen("Color Map Type:", h.color_map_type, 0, last_map_type, true) == Entry::interrupted)
        return Entry::interrupted;
    if (decimal_screen("Image Type:", h.image_type, 0, last_type, true) == Entry::interrupted)
        return Entry::interrupted;
    if (decimal_screen("Color Map Origin:", h.color_map_origin, 0, 65535, true) == Entry::interrupted)
        return Entry::interrupted;
    if (decimal_screen("Color Map Length:", h.color_map_length, 0, 65535, true) == Entry::interrupted)
        return Entry::interrupted;
    if (decimal_screen("Color Map Entry Size:", h.color_map_entry_size, 0, 32, true) == Entry::interrupted)
        return Entry::interrupted;
    if (decimal_screen("Image X Origin:", h.x_origin, 0, 65535, false) == Entry::interrupted) return Entry::interrupted;
    if (decimal_screen("Image Y Origin:", h.y_origin, 0, 65535, false) == Entry::interrupted) return Entry::interrupted;
    if (decimal_screen("Image Width:", h.width, 0, 65535, true) == Entry::interrupted) return Entry::interrupted;
    if (decimal_screen("Image Height:", h.height, 0, 65535, true) == Entry::interrupted) return Entry::interrupted;
    if (decimal_screen("Pixel Depth:", h.pixel_depth, 0, 32, true) == Entry::interrupted) return Entry::interrupted;
    if (hex_screen("Image Descriptor:", h.image_descriptor, 0, 0xFF, false) == Entry::interrupted)
        return Entry::interrupted;
    return Entry::accepted;
}

Entry edit_id(ImageFileInfo& record) {
    char current[TEXT_ENTRY_SIZE + 1] = {};
    std::memcpy(current, record.image_id, IMAGE_ID_SIZE);
    current[record.header.id_length] = '\0';
    char entry[TEXT_ENTRY_SIZE] = {};
    clear_screen();
    std::printf("Current ID String:\n");
    const Entry result = enter_text(current, record.header.id_length, entry, 255);
    if (result == Entry::accepted) {
        size_t length = std::strlen(entry);
        std::memset(record.image_id, 0, IMAGE_ID_SIZE);
        std::memcpy(record.image_id, entry, length);
        record.header.id_length = uint8_t(length);
    }
    return result;
}

// Screens 13 to 36 of the sequence.
Entry edit_extension_fields(ExtensionArea& e) {
    static const char* const comment_labels[COMMENT_LINES] = {"Author Comments (line 1):", "Author Comments (line 2):",
                                                              "Author Comments (line 3):", "Author Comments (line 4):"};
    struct NumberScreen {
        const char* label;
        uint16_t* field;
        int32_t min, max;
    };
    const NumberScreen date_screens[] = {
        {"Date/Time Stamp (month):", &e.date_time[0], 0, 12},     {"Date/Time Stamp (day):", &e.date_time[1], 0, 31},
        {"Date/Time Stamp (year):", &e.date_time[2], 1975, 2200}, {"Date/Time Stamp (hour):", &e.date_time[3], 0, 23},
        {"Date/Time Stamp (minute):", &e.date_time[4], 0, 59},    {"Date/Time Stamp (second):", &e.date_time[5], 0, 59},
    };
    const NumberScreen job_screens[] = {
        {"Job Time (hours):", &e.job_time[0], 0, 65535},
        {"Job Time (minutes):", &e.job_time[1], 0, 59},
        {"Job Time (seconds):", &e.job_time[2], 0, 59},
    };
    const NumberScreen ratio_screens[] = {
        {"Pixel Aspect Ratio Numerator (width):", &e.aspect_numerator, 0, 32767},
        {"Pixel Aspect Ratio Denominator (height):", &e.aspect_denominator, 0, 32767},
        {"Gamma Correction Ratio Numerator:", &e.gamma_numerator, 0, 32767},
        {"Gamma Correction Ratio Denominator:", &e.gamma_denominator, 0, 32767},
    };

    if (text_screen("Author Name:", e.author_name, NAME_FIELD_SIZE) == Entry::interrupted) return Entry::interrupted;
    for (int line = 0; line < COMMENT_LINES; ++line) {
        if (text_screen(comment_labels[line], e.author_comments[line], COMMENT_FIELD_SIZE) == Entry::interrupted)
            return Entry::interrupted;
    }
    for (const NumberScreen& s : date_screens) {
        if (decimal_screen(s.label, *s.field, s.min, s.max, false) == Entry::interrupted) return Entry::interrupted;
    }
    if (text_screen("Job Name/ID:", e.job_name, NAME_FIELD_SIZE) == Entry::interrupted) return Entry::interrupted;
    for (const NumberScreen& s : job_screens) {
        if (decimal_screen(s.label, *s.field, s.min, s.max, false) == Entry::interrupted) return Entry::interrupted;
    }
    if (text_screen("Software ID:", e.software_id, NAME_FIELD_SIZE) == Entry::interrupted) return Entry::interrupted;
    if (decimal_screen("Software Version Number * 100:", e.software_version, 0, 65535, false) == Entry::interrupted)
        return Entry::interrupted;

    // The version letter is a one-character text; an empty entry gives a
    // zero letter, and a zero letter is stored as a space.
    char letter[2] = {char(e.version_letter), '\0'};
    const Entry result = text_screen("Software Version Letter:", letter, sizeof letter);
    if (result == Entry::interrupted) return result;
    if (result == Entry::accepted) e.version_letter = uint8_t(letter[0]);
    if (e.version_letter == 0) e.version_letter = ' ';

    if (hex_screen("Key Color (ARGB):", e.key_color, 0, 0xFFFFFFFFu, false) == Entry::interrupted)
        return Entry::interrupted;
    for (const NumberScreen& s : ratio_screens) {
        if (decimal_screen(s.label, *s.field, s.min, s.max, false) == Entry::interrupted) return Entry::interrupted;
    }
    if (decimal_screen("Alpha Attributes Type:", e.alpha_attributes, 0, 255, false) == Entry::interrupted)
        return Entry::interrupted;
    return Entry::accepted;
}

// Draws the top of a number screen.
void draw_number_screen(const char* label, const char* value_line, const char* prompt_line, bool warn) {
    clear_screen();
    std::printf("%s\n", label);
    std::fputs(value_line, stdout);
    std::fputs(prompt_line, stdout);
    if (warn) std::printf("%s\n", WARNING_LINE);
}

}   // namespace

Entry enter_decimal(const char* label, int32_t current, int32_t min, int32_t max, bool warn, int32_t& value) {
    char value_line[40];
    char prompt_line[120];
    std::snprintf(value_line, sizeof value_line, "%ld\n\n", long(current));
    std::snprintf(prompt_line, sizeof prompt_line, "Enter new value (min = %ld, max = %ld), ESC for no change:\n",
                  long(min), long(max));
    for (;;) {
        draw_number_screen(label, value_line, prompt_line, warn);
        char entry[NUMBER_ENTRY_CHARS + 1] = {};
        if (const Entry e = read_number_entry(entry); e != Entry::accepted) return e;
        int64_t v = parse_decimal(entry);
        if (v >= min && v <= max) {
            value = int32_t(v);
            return Entry::accepted;
        }
    }
}

Entry enter_hex(const char* label, uint32_t current, uint32_t min, uint32_t max, bool warn, uint32_t& value) {
    char value_line[40];
    char prompt_line[120];
    std::snprintf(value_line, sizeof value_line, "%lx\n\n", static_cast<unsigned long>(current));
    std::snprintf(prompt_line, sizeof prompt_line,
                  "Enter new hexadecimal value (min = %lx, max = %lx), ESC for no change:\n",
                  static_cast<unsigned long>(min), static_cast<unsigned long>(max));
    for (;;) {
        draw_number_screen(label, value_line, prompt_line, warn);
        char entry[NUMBER_ENTRY_CHARS + 1] = {};
        if (const Entry e = read_number_entry(entry); e != Entry::accepted) return e;
        uint64_t v = 0;
        // Nothing hexadecimal in the entry: the field stays as it was.
        if (!parse_hex(entry, v)) return Entry::unchanged;
        if (v >= min && v <= max) {
            value = uint32_t(v);
            return Entry::accepted;
        }
    }
}

Entry enter_text(const char* current, int shown, char* result, int max_chars) {
    // 80 bytes of the text a line, escaped: a field from the file cannot
    // drive the terminal
    for (int i = 0; i < shown && current[i] != '\0'; i += 80) {
        if (i > 0) put_line_end();
        const size_t line = size_t(std::min(80, shown - i));
        const size_t n = strnlen(current + i, line);
        std::fputs(escape_bytes(std::string_view(current + i, n), EscapeStyle::name).c_str(), stdout);
        if (n < line) break;
    }
    std::printf("\n\nEnter new string (max %d characters), ESC for no change:\n", max_chars);

    int length = 0;
    const KeysEnd end = read_entry(result, max_chars, length);
    if (end == KeysEnd::full) return Entry::accepted;
    if (end != KeysEnd::enter) return entry_of(end);
    if (length == 0) {
        // An empty answer keeps a text with visible characters and empties
        // one of only blanks.  An empty text stays as it is (so an ID whose
        // bytes begin with a zero is not lost).
        bool current_empty = shown <= 0 || current[0] == '\0';
        if (current_empty) return Entry::unchanged;
        return *skip_blanks(current) == '\0' ? Entry::accepted : Entry::unchanged;
    }
    return Entry::accepted;
}

Entry edit_fields(ImageFileInfo& record, const EditOptions& options) {
    if (options.all && edit_header_fields(record.header) == Entry::interrupted) return Entry::interrupted;
    if (edit_id(record) == Entry::interrupted) return Entry::interrupted;
    if (options.noextend) return Entry::accepted;
    if (edit_extension_fields(record.ext) == Entry::interrupted) return Entry::interrupted;
    finish_fields(record, options);
    return Entry::accepted;
}

void finish_fields(ImageFileInfo& record, const EditOptions& options) {
    if (options.noextend) return;
    // Attribute bits declared in the descriptor but no alpha type: the
    // alpha data is kept as undefined but to be retained.
    if (record.ext.alpha_attributes == code_of(AlphaAttributes::none) && attribute_bits_of(record.header) != 0)
        record.ext.alpha_attributes = code_of(AlphaAttributes::undefined_retained);
}

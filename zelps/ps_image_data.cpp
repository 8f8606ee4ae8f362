// Pass samples, the image procedure and the hexadecimal and run-compressed rows.
#include "zelps/ps_image_data.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Turns picture rows into the text of a PostScript image and writes the PostScript that reads it
// back. make_pass_sampler prepares the tone once for a pass, read_pass_row reduces each row of
// pixels to one sample a pixel, and write_image_row encodes the samples and writes them. The
// compressed form is a contract between encode_compressed_row, DECODER_LINES and
// write_lookup_table, which have to change together. The procedure and the rows must be written
// with the same compressed setting.
int clamp_level(int s) { return s < 0 ? 0 : (s > 255 ? 255 : s); }

// The decoder of compressed rows, written into the document as it stands.
const char* const DECODER_LINES[] = {
    "{",
    "\t% use next byte on input stream as index into lookup_tbl",
    "\t%% assumes runs are not broken accross lines (i.e. \\n's)",
    "\tcurrentfile read pop",
    "\tdup 10 eq { pop currentfile read pop } if",
    "\tdup 13 eq { pop currentfile read pop } if",
    "\t% check for run (i.e. > 'v')",
    "\tdup 118 gt",
    "\t\t{ % run",
    "\t\t\tdup 119 gt ",
    "\t\t\t\t{",
    "\t\t\t\t\t118 sub\t% get run count",
    "\t\t\t\t\tcurrentfile read pop %get run value",
    "\t\t\t\t} % short run",
    "\t\t\t\t{",
    "\t\t\t\t\t% get run count",
    "\t\t\t\t\tpop currentfile read pop",
    "\t\t\t\t\t33 sub",
    "\t\t\t\t\t% get run value",
    "\t\t\t\t\tcurrentfile read pop",
    "\t\t\t\t} % long run",
    "\t\t\tifelse",
    "\t\t\t% stack is now < run count, run val >",
    "\t\t\t% make reasonable lookup index",
    "\t\t\t33 sub lookup_tbl exch get",
    "\t\t\t0 get",
    "\t\t\t% build string with value repeated count times",
    "\t\t\texch",
    "\t\t\tdup /runlength exch def",
    "\t\t\t/counter 0 def",
    "\t\t\t{",
    "\t\t\t\tpicstr counter 2 index put",
    "\t\t\t\tcounter 1 add\t% inc counter by 1",
    "\t\t\t\t/counter exch def",
    "\t\t\t}",
    "\t\t\trepeat",
    "\t\t\tpop",
    "\t\t\t% get run string",
    "\t\t\tpicstr 0 runlength getinterval",
    "\t\t} ",
    "\t\t{ 33 sub lookup_tbl exch get }\t% no run",
    "\tifelse",
    "}",
};

// Characters of the compressed alphabet.
constexpr char LITERAL_BASE = 33;     // '!' is reduced value 0, 'v' is 85
// The decoder takes any byte above 118 as a run and tells this one, 119, from the short runs above
// it.
constexpr char LONG_RUN = 'w';        // then the count + 33, then the literal
constexpr int SHORT_RUN_BASE = 118;   // 'x' to '~': runs of 2 to 8
// The count is written as count + 33, so 82 becomes 115, 's', still a printable character.
constexpr int LONGEST_RUN = 82;
// A line is broken once it holds more than this many characters.
constexpr int LINE_LIMIT = 60;
constexpr uint32_t HEX_SAMPLES_PER_LINE = 31;

// The two upper-case hexadecimal digits of every sample.
constexpr std::array<std::array<char, 2>, 256> make_hex_pairs() {
    std::array<std::array<char, 2>, 256> pairs{};
    const char* digits = "0123456789ABCDEF";
    // High digit first: 47 is 0x2F and gives '2' and 'F'.
    for (int i = 0; i < 256; ++i) pairs[i] = {digits[i >> 4], digits[i & 15]};
    return pairs;
}
constexpr std::array<std::array<char, 2>, 256> HEX_PAIRS = make_hex_pairs();

}   // namespace

// Brightness is added and clamped before the inversion: level 250 with brightness 20 becomes 255,
// and 0 in a negative. Inverting first would give 25.
int grey_pass_sample(const PassTone& tone, int grey_level) {
    const int s = clamp_level(grey_level + tone.brightness);
    return tone.negative ? 255 - s : s;
}

// With three passes the sample is the component or its complement. With four, pass 3 takes what
// the components share and the others the rest. For red 200, green 120, blue 40 in printer
// colours, passes 0 to 3 get 0, 80, 160 and 55. Four passes are inverted when negative is off, so
// these are stored as 255, 175, 95 and 200.
int colour_pass_sample(const PassTone& tone, int pass, int red, int green, int blue) {
    const int component = pass == 0 ? red : (pass == 1 ? green : blue);
    if (tone.passes == 3) {
        int s = tone.printer_colours ? 255 - component : component;
        return tone.negative ? 255 - s : s;
    }
    const int smallest = std::min({red, green, blue});
    const int largest = std::max({red, green, blue});
    int s;
    if (pass == 3)
        s = tone.printer_colours ? 255 - largest : smallest;
    else
        s = tone.printer_colours ? largest - component : component - smallest;
    return tone.negative ? s : 255 - s;
}

PassSampler make_pass_sampler(const PassTone& tone, int pass) {
    PassSampler sampler;
    sampler.tone = tone;
    sampler.pass = pass;
    sampler.grey_level_kept = true;
    for (int i = 0; i < 256; ++i) {
        sampler.from_grey_level[size_t(i)] = uint8_t(grey_pass_sample(tone, i));
        // One changed level is enough to need the table; the flag stays true only when brightness
        // and negative leave all 256 levels as they were.
        if (sampler.from_grey_level[size_t(i)] != i) sampler.grey_level_kept = false;
    }
    return sampler;
}

namespace {

// The components of pixel x of a row of one kind; grey and mapped pixels
// give their value for all three.
template <PixelKind Kind>
inline void components(const uint8_t* pixels, uint32_t x, const GreyMap& grey_map, int& red, int& green, int& blue) {
    constexpr size_t size = pixel_kind_bytes(Kind);
    const uint8_t* p = pixels + size * x;
    if constexpr (is_color_kind(Kind)) {
        pixel_rgb(Kind, p, red, green, blue);
    } else {
        red = green = blue = pixel_value(Kind, p, grey_map);
    }
}

// The samples of a row of one kind of pixel.
template <PixelKind Kind>
void pass_row_of(const PassSampler& sampler, const uint8_t* pixels, const GreyMap& grey_map, uint8_t* row,
                 uint32_t width) {
    constexpr bool colour = is_color_kind(Kind);
    int red, green, blue;
    if (sampler.tone.passes != 1) {
        // colour_pass_sample with its choices made once for the row
        const PassTone& t = sampler.tone;
        // Keeps rgb[pass] inside its three entries; pass 3 of four has its own loop and never
        // indexes the array.
        const int pass = std::clamp(sampler.pass, 0, t.passes == 3 ? 2 : 3);
        // With three passes, printer colours and negative each invert once, so both together
        // cancel out. This must agree with colour_pass_sample.
        const bool inverted = t.passes == 3 ? t.printer_colours != t.negative : !t.negative;
        const int mask = inverted ? 0xFF : 0;   // 255 - s for s in 0 to 255
        int rgb[3];                             // the component of pass p is rgb[p]
        if (t.passes == 3) {
            for (uint32_t x = 0; x < width; ++x) {
                components<Kind>(pixels, x, grey_map, rgb[0], rgb[1], rgb[2]);
                row[x] = uint8_t(rgb[pass] ^ mask);
            }
        } else if (pass == 3) {
            for (uint32_t x = 0; x < width; ++x) {
                components<Kind>(pixels, x, grey_map, rgb[0], rgb[1], rgb[2]);
                const int s =
                    t.printer_colours ? 255 - std::max({rgb[0], rgb[1], rgb[2]}) : std::min({rgb[0], rgb[1], rgb[2]});
                row[x] = uint8_t(s ^ mask);
            }
        } else {
            // A grey pixel has three equal components, so the difference is 0 here and its tone is
            // carried by pass 3 alone.
            for (uint32_t x = 0; x < width; ++x) {
                components<Kind>(pixels, x, grey_map, rgb[0], rgb[1], rgb[2]);
                const int s = t.printer_colours ? std::max({rgb[0], rgb[1], rgb[2]}) - rgb[pass]
                                                : rgb[pass] - std::min({rgb[0], rgb[1], rgb[2]});
                row[x] = uint8_t(s ^ mask);
            }
        }
    } else if constexpr (colour) {
        if constexpr (Kind == PixelKind::rgb24) {
            // without the table when it changes no level
            if (sampler.grey_level_kept) {
                // The bytes are stored blue, green, red, so index 2 is red.
                for (uint32_t x = 0; x < width; ++x, pixels += 3)
                    row[x] = uint8_t(grey_level(pixels[2], pixels[1], pixels[0]));
            } else {
                for (uint32_t x = 0; x < width; ++x, pixels += 3)
                    row[x] = sampler.from_grey_level[size_t(grey_level(pixels[2], pixels[1], pixels[0]))];
            }
        } else {
            for (uint32_t x = 0; x < width; ++x) {
                components<Kind>(pixels, x, grey_map, red, green, blue);
                row[x] = sampler.from_grey_level[size_t(grey_level(red, green, blue))];
            }
        }
    } else {
        // grey and mapped pixels keep their value in a single pass
        for (uint32_t x = 0; x < width; ++x) {
            components<Kind>(pixels, x, grey_map, red, green, blue);
            row[x] = uint8_t(red);
        }
    }
}

}   // namespace

// The kind is chosen once a row, and each case runs a loop compiled for that kind. The row buffer
// must hold width bytes.
void pass_row(const PassSampler& sampler, PixelKind kind, const uint8_t* pixels, const GreyMap& grey_map, uint8_t* row,
              uint32_t width) {
    switch (kind) {
        case PixelKind::grey:
            pass_row_of<PixelKind::grey>(sampler, pixels, grey_map, row, width);
            break;
        case PixelKind::mapped:
            pass_row_of<PixelKind::mapped>(sampler, pixels, grey_map, row, width);
            break;
        case PixelKind::rgb555:
            pass_row_of<PixelKind::rgb555>(sampler, pixels, grey_map, row, width);
            break;
        case PixelKind::rgb24:
            pass_row_of<PixelKind::rgb24>(sampler, pixels, grey_map, row, width);
            break;
        case PixelKind::rgba32:
            pass_row_of<PixelKind::rgba32>(sampler, pixels, grey_map, row, width);
            break;
        default:
            // A kind without a loop still fills the row, so the encoder never reads leftover
            // samples.
            std::fill(row, row + width, uint8_t(0));
            break;
    }
}

// Each call takes the next row from rows, so samples come out in the order in which the rows are
// read, and row needs room for rows.width bytes.
void read_pass_row(PixelRows& rows, const PassSampler& sampler, PixelKind kind, const GreyMap& grey_map, uint8_t* row) {
    pass_row(sampler, kind, read_pixel_row(rows), grey_map, row, rows.width);
}

void encode_hex_row(const uint8_t* row, uint32_t width, std::string& text) {
    const size_t start = text.size();
    // The exact size, so nothing is trimmed afterwards: 70 samples need 1 + 140 + 2 = 143
    // characters, with breaks after samples 31 and 62.
    text.resize(start + 1 + size_t(width) * 2 + width / HEX_SAMPLES_PER_LINE);
    char* out = text.data() + start;
    *out++ = '\n';
    uint32_t x = 0;
    while (x < width) {
        const uint32_t end = std::min(width, x + HEX_SAMPLES_PER_LINE);
        // 31 samples make 62 characters, more than a line holds
        const bool full_line = end - x == HEX_SAMPLES_PER_LINE;
        for (; x < end; ++x, out += 2) std::memcpy(out, HEX_PAIRS[row[x]].data(), 2);
        if (full_line) *out++ = '\n';
    }
}

void encode_compressed_row(const uint8_t* row, uint32_t width, std::string& text) {
    // at most one character per sample, a line break per 61, the row's newline
    const size_t start = text.size();
    text.resize(start + 2 + size_t(width) + width / (LINE_LIMIT + 1));
    char* const first = text.data() + start;
    char* out = first;
    *out++ = '\n';
    // Without samples, pending would still be -1 at the end and a stray character would be
    // written.
    if (width == 0) {
        text.resize(start + 1);
        return;
    }
    int pending = -1;   // reduced value waiting to be written; -1 before the first sample
    int run = 0;        // samples after the pending one that repeat it
    int line = 0;
    for (uint32_t i = 0; i < width; ++i) {
        // Levels 0 to 255 become 0 to 85, and the lookup table gives back three times that: 200
        // becomes 66 and prints as 198.
        const int q = row[i] / 3;
        // A run stops at 81 repeats, 82 samples in all. The last sample never joins one: five
        // samples of 30 reduce to 10 and give 'z', a run of 4, then '+' for the run's value and
        // '+' again for the last sample.
        if (q == pending && run <= LONGEST_RUN - 2 && i + 1 != width) {
            ++run;
        } else {
            if (pending >= 0) {
                const char literal = char(pending + LITERAL_BASE);
                const int n = run + 1;
                if (run == 0) {
                    *out++ = literal;
                    // From 9 on, 118 + n would pass '~' and leave the printable characters, so the
                    // count gets a character of its own.
                    line += 1;
                } else if (n >= 9) {
                    *out++ = LONG_RUN;
                    *out++ = char(n + LITERAL_BASE);
                    *out++ = literal;
                    line += 3;
                } else {
                    *out++ = char(n + SHORT_RUN_BASE);
                    *out++ = literal;
                    line += 2;
                }
            }
            pending = q;
            run = 0;
        }
        // Tested only after a complete literal or run, since the decoder skips a newline only
        // before one. It skips just one, and the literal that ends each row keeps a break here
        // from meeting the next row's newline.
        if (line > LINE_LIMIT) {
            *out++ = '\n';
            line = 0;
        }
    }
    // the last sample always stands alone
    *out++ = char(pending + LITERAL_BASE);
    text.resize(start + size_t(out - first));
}

PsFailure write_image_row(FILE* out, const uint8_t* row, uint32_t width, bool compressed, std::string& scratch) {
    // Clearing normally keeps the capacity, so a caller that passes the same string for every row
    // avoids a new allocation each time.
    scratch.clear();
    if (compressed)
        encode_compressed_row(row, width, scratch);
    else
        encode_hex_row(row, width, scratch);
    // A full count means that the stream took the bytes; a disk error may show only when it is
    // flushed or closed.
    return std::fwrite(scratch.data(), 1, scratch.size(), out) == scratch.size() ? PsFailure::ok
                                                                                 : PsFailure::write_failed;
}

void write_lookup_table(FILE* out) {
    std::fputs("/lookup_tbl 256 array def\n", out);
    // Entry i is a one-byte string, up to ff for 85. The decoder returns it as it is for a literal
    // and takes its byte out to fill a run.
    for (int i = 0; i < REDUCED_LEVELS; ++i) std::fprintf(out, "lookup_tbl %d <%.2x> put\n", i, 3 * i);
}

// Writes only the definition; the rows must follow the point where the document runs doZelImage,
// as it reads them from currentfile. Both forms use picstr, and a run of 82 fills it up to index
// 81.
void write_image_procedure(FILE* out, uint32_t width, uint32_t height, bool top_down, bool compressed) {
    std::fputs("/doZelImage {\n", out);
    std::fprintf(out, "%u %u %d\n", width, height, 8);
    // The matrix maps the unit square to picture rows. With a height of 480, the top edge, y = 1,
    // gives row -480 + 480 = 0, so the first row lands at the top; the other matrix puts it at the
    // bottom.
    if (top_down)
        std::fprintf(out, "[ %u 0 0 -%u 0 %u]\n", width, height, height);
    else
        std::fprintf(out, "[ %u 0 0 %u 0 0]\n", width, height);
    if (compressed) {
        for (const char* line : DECODER_LINES) {
            // fputs leaves the percent signs of the PostScript comments alone; as a printf format
            // they would be taken for conversions.
            std::fputs(line, out);
            std::fputc('\n', out);
        }
    } else {
        std::fputs("{ currentfile picstr readhexstring pop }\n\n", out);
    }
    std::fputs("image } bind def\n", out);
}

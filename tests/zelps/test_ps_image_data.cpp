// ZelPs image data: pass samples, hexadecimal and compressed rows, the lookup
// table and the image procedure, and what Ghostscript makes of them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/byte_files.h"
#include "zelps/ps_image_data.h"
#include "tests/support/run_program.h"
#include "tests/zelps/zelps_test_util.h"

namespace {

// Takes a plain function pointer, which suits writers that need nothing but the stream. When no
// temporary file can be made the text comes back empty, so a comparison fails instead of crashing.
std::string text_of(void (*write)(FILE*)) { return written_text(write); }

std::string procedure_text(uint32_t width, uint32_t height, bool top_down, bool compressed) {
    return written_text([&](FILE* f) { write_image_procedure(f, width, height, top_down, compressed); });
}

// The string starts empty, so the line break that opens each expected text below comes from the
// encoder itself.
std::string compressed(const std::vector<uint8_t>& row) {
    std::string text;
    encode_compressed_row(row.data(), uint32_t(row.size()), text);
    return text;
}

// expected holds one sample per pass. Three-pass cases list three values, and the zero left in the
// fourth place is not read because the loop stops at passes.
struct PassCase {
    const char* name;
    int passes;
    bool printer;
    bool negative;
    int expected[4];
};
// googletest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class ZelPsColourPasses : public testing::TestWithParam<PassCase> {};

// The pixel red 200, green 100, blue 50 in every kind of separation.
TEST_P(ZelPsColourPasses, SamplesOfOnePixel) {
    const PassCase& c = GetParam();
    PassTone tone;
    tone.passes = c.passes;
    tone.printer_colours = c.printer;
    tone.negative = c.negative;
    tone.brightness = 90;   // plays no part in colour passes
    for (int p = 0; p < c.passes; ++p) EXPECT_EQ(colour_pass_sample(tone, p, 200, 100, 50), c.expected[p]) << p;
}

// With three passes the samples are the pixel's own values or their complements, 255 - 200 = 55.
// With four, the smallest component moves to the last pass: 200, 100, 50 leaves 150, 50, 0 and 50,
// and complementing those gives 105, 205, 255, 205. Printer colours complement first: 55, 155, 205
// leaves 0, 100, 150 and 55, stored as 255, 155, 105, 200. The negative flips whichever result
// applies.
const PassCase PASS_CASES[] = {
    {"three", 3, false, false, {200, 100, 50}},
    {"three_negative", 3, false, true, {55, 155, 205}},
    {"three_printer", 3, true, false, {55, 155, 205}},
    {"three_printer_negative", 3, true, true, {200, 100, 50}},
    {"four", 4, false, false, {105, 205, 255, 205}},
    {"four_negative", 4, false, true, {150, 50, 0, 50}},
    {"four_printer", 4, true, false, {255, 155, 105, 200}},
    {"four_printer_negative", 4, true, true, {0, 100, 150, 55}},
};
INSTANTIATE_TEST_SUITE_P(Separations, ZelPsColourPasses, testing::ValuesIn(PASS_CASES),
                         [](const testing::TestParamInfo<PassCase>& p) { return p.param.name; });

TEST(ZelPsColourPasses, GreyPixelsPrintOnlyInTheBlackPass) {
    PassTone tone;
    tone.passes = 4;
    for (bool printer : {false, true}) {
        tone.printer_colours = printer;
        // Equal components leave nothing once the common part is taken out, so the three colour
        // passes hold 255, which is no ink. The black pass then carries 255 - 70 = 185, or 70 when
        // the complement 185 was taken first.
        for (int p = 0; p < 3; ++p) EXPECT_EQ(colour_pass_sample(tone, p, 70, 70, 70), 255) << printer << p;
        EXPECT_EQ(colour_pass_sample(tone, 3, 70, 70, 70), printer ? 70 : 185) << printer;
    }
}

// Whole rows of every kind of pixel agree with the per-pixel formulas in
// every kind of pass.
TEST(ZelPsColourPasses, RowsOfEveryKindFollowTheFormulas) {
    // A fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 random(11);
    const uint32_t width = 300;
    // Four bytes a pixel is room for the widest kind; narrower kinds read only the front of the
    // same buffer.
    std::vector<uint8_t> pixels(width * 4);
    for (auto& b : pixels) b = uint8_t(random());
    GreyMap grey_map{};
    // A table far from the identity: index 40 becomes 280 % 256 = 24, so an index used without the
    // lookup seldom matches.
    for (size_t i = 0; i < 256; ++i) grey_map[i] = uint16_t((i * 7) % 256);
    for (PixelKind kind :
         {PixelKind::grey, PixelKind::mapped, PixelKind::rgb555, PixelKind::rgb24, PixelKind::rgba32}) {
        const uint32_t size = pixel_kind_bytes(kind);
        for (int passes : {1, 3, 4}) {
            // Bit 0 selects printer colours and bit 1 the negative, so 0 to 3 covers the four
            // combinations.
            for (int flags = 0; flags < 4; ++flags) {
                PassTone tone;
                tone.passes = passes;
                tone.printer_colours = flags & 1;
                tone.negative = flags & 2;
                tone.brightness = 25;
                for (int pass = 0; pass < passes; ++pass) {
                    std::vector<uint8_t> row(width);
                    pass_row(make_pass_sampler(tone, pass), kind, pixels.data(), grey_map, row.data(), width);
                    for (uint32_t x = 0; x < width; ++x) {
                        const uint8_t* p = &pixels[x * size];
                        int r, g, b, want;
                        // In a single pass, grey and mapped pixels are expected exactly as
                        // pixel_value gives them, with neither the brightness of 25 nor the
                        // negative applied by pass_row. Colour pixels in that pass go through
                        // grey_level and then the tone.
                        if (kind == PixelKind::grey || kind == PixelKind::mapped) {
                            r = g = b = pixel_value(kind, p, grey_map);
                            want = passes == 1 ? r : colour_pass_sample(tone, pass, r, g, b);
                        } else {
                            pixel_rgb(kind, p, r, g, b);
                            want = passes == 1 ? grey_pass_sample(tone, grey_level(r, g, b))
                                               : colour_pass_sample(tone, pass, r, g, b);
                        }
                        ASSERT_EQ(row[x], want) << "kind " << int(kind) << " passes " << passes << " flags " << flags
                                                << " pass " << pass << " x " << x;
                    }
                }
            }
        }
    }
}

TEST(ZelPsGreyPass, BrightnessClampsBeforeTheNegative) {
    struct Case {
        int brightness;
        bool negative;
        int grey;
        int expected;
    };
    // The cases with both settings pin the order: 230 + 40 = 270 is held at 255 and its negative
    // is 0, whereas negating first would give 25 + 40 = 65. At the other end 30 - 50 is held at 0,
    // which becomes 255.
    const Case cases[] = {
        {0, false, 21, 21}, {40, false, 21, 61}, {40, false, 230, 255}, {-50, false, 30, 0},
        {0, true, 21, 234}, {40, true, 230, 0},  {-50, true, 30, 255},
    };
    for (const Case& c : cases) {
        PassTone tone;
        tone.brightness = c.brightness;
        tone.negative = c.negative;
        EXPECT_EQ(grey_pass_sample(tone, c.grey), c.expected) << c.brightness << " " << c.negative << " " << c.grey;
    }
}

TEST(ZelPsCompressedRow, KnownRows) {
    struct Case {
        std::vector<uint8_t> samples;
        std::string text;
    };
    // A sample is written as the character 33 + sample / 3, so 6 gives '#' and 255 gives 'v'. A
    // run puts its length first: 'x', 'y' and 'z' stand for 2, 3 and 4, while 'w' is followed by a
    // character of 33 + length. The last sample is always a literal outside any run, so five zeros
    // are a run of four and one more '!'. Runs stop at 82: of 100 equal samples, 99 are split into
    // 82 ('s') and 17 ('2').
    const Case cases[] = {
        {{6, 6, 6, 9}, "\ny#$"},
        {{0, 0, 9, 9, 9, 12}, "\nx!y$%"},
        {{10, 10}, "\n$$"},
        {{0, 0, 0, 0, 0}, "\nz!!"},
        {{7}, "\n#"},
        {std::vector<uint8_t>(82, 255), "\nwrvv"},
        {std::vector<uint8_t>(83, 255), "\nwsvv"},
        {std::vector<uint8_t>(100, 255), "\nwsvw2vv"},
        {{252, 253, 254}, "\nxuu"},   // samples that reduce alike are one run
        {{}, "\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(compressed(c.samples), c.text) << c.samples.size();
}

// Rows of random runs: every row decodes to 3 x (sample / 3), tokens never
// straddle a line break, and lines stay short.
TEST(ZelPsCompressedRow, DecodesToReducedSamples) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 400; ++trial) {
        // The width is at least 1, because an empty row is just a line break and would fail the
        // check on the last character.
        const uint32_t width = uint32_t(1 + random() % 400);
        std::vector<uint8_t> row;
        while (row.size() < width) {
            const uint8_t value = uint8_t(random() % 256);
            // Every third trial has runs of one sample; the others draw up to 12 or up to 120, the
            // latter long enough to need splitting. Every fifth trial also lowers samples by 0 to
            // 2, so neighbours may differ and still reduce alike: 200, 199 and 198 all give 66.
            const uint32_t run = uint32_t(trial % 3 == 0 ? 1 : 1 + random() % (trial % 2 ? 12 : 120));
            for (uint32_t i = 0; i < run && row.size() < width; ++i)
                row.push_back(trial % 5 == 0 ? uint8_t(value - random() % 3) : value);
        }
        const std::string text = compressed(row);
        std::vector<uint8_t> decoded;
        std::string why;
        ASSERT_TRUE(zelps_test::decode_compressed(text, width, decoded, why)) << trial << ": " << why;
        for (uint32_t i = 0; i < width; ++i) ASSERT_EQ(decoded[i], 3 * (row[i] / 3)) << trial << " at " << i;
        // Counting starts after the break that opens the row. The end of the text closes the last
        // line, which has no break of its own.
        size_t line_start = 1;
        for (size_t i = 1; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\n') {
                EXPECT_LE(i - line_start, 64u) << trial;
                line_start = i + 1;
            }
        }
        EXPECT_NE(text.back(), '\n') << trial;   // the last sample's literal ends the row
    }
}

TEST(ZelPsHexRow, ThirtyOneSamplesALine) {
    std::vector<uint8_t> row(40);
    // The values wrap past 255 from index 14 on (98 + 160 = 258 becomes 02), so bytes with a
    // leading zero digit are covered too.
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 7 + 0xA0);
    std::string text;
    encode_hex_row(row.data(), uint32_t(row.size()), text);
    std::string expected = "\n";
    const char* digits = "0123456789ABCDEF";
    for (size_t i = 0; i < row.size(); ++i) {
        expected += digits[row[i] >> 4];
        expected += digits[row[i] & 15];
        if (i == 30) expected += '\n';
    }
    EXPECT_EQ(text, expected);

    text.clear();
    // Two lines exactly, the edge where the break falls after the final sample. The next row's
    // opening break then makes an empty line, which readhexstring skips like any character that is
    // not a hex digit.
    std::vector<uint8_t> full(62, 0x0F);
    encode_hex_row(full.data(), 62, text);
    std::string line;
    for (int i = 0; i < 31; ++i) line += "0F";
    EXPECT_EQ(text, "\n" + line + "\n" + line + "\n");   // a full last line ends with its break
}

TEST(ZelPsLookupTable, EightySixEntries) {
    const std::string text = text_of(write_lookup_table);
    std::string expected = "/lookup_tbl 256 array def\n";
    char line[64];
    // The index is a literal's character code less 33, and 85 is the highest because 255 / 3 = 85.
    // Entries are one-byte strings, since an image data procedure must return strings, not
    // numbers.
    for (int i = 0; i < 86; ++i) {
        std::snprintf(line, sizeof line, "lookup_tbl %d <%02x> put\n", i, 3 * i);
        expected += line;
    }
    EXPECT_EQ(text, expected);
    EXPECT_NE(text.find("lookup_tbl 85 <ff> put\n"), std::string::npos);
}

TEST(ZelPsImageProcedure, PlainAndCompressed) {
    EXPECT_EQ(procedure_text(512, 300, false, false),
              "/doZelImage {\n512 300 8\n[ 512 0 0 300 0 0]\n"
              "{ currentfile picstr readhexstring pop }\n\nimage } bind def\n");
    // The matrix maps the unit square to samples. A negative height with an offset of 5 sends the
    // top edge to row 0, so the first row is painted at the top; the plain form above puts it at
    // the bottom.
    EXPECT_EQ(procedure_text(7, 5, true, false),
              "/doZelImage {\n7 5 8\n[ 7 0 0 -5 0 5]\n"
              "{ currentfile picstr readhexstring pop }\n\nimage } bind def\n");
    const std::string c = procedure_text(7, 5, false, true);
    // rfind with position 0 can match only at the start, so this checks the beginning of the text.
    EXPECT_EQ(c.rfind("/doZelImage {\n7 5 8\n[ 7 0 0 5 0 0]\n{\n", 0), 0u);
    // These are plain strings, not printf formats: the output really holds two percent signs, and
    // the spelling and trailing blanks must match the writer's byte for byte.
    EXPECT_NE(c.find("\n\t%% assumes runs are not broken accross lines (i.e. \\n's)\n"), std::string::npos);
    EXPECT_NE(c.find("\n\t\t\tdup 119 gt \n"), std::string::npos);
    EXPECT_NE(c.find("\n\t\t} \n\t\t{ 33 sub lookup_tbl exch get }\t% no run\n\tifelse\n}\nimage } bind def\n"),
              std::string::npos);
    size_t lines = 0;
    for (char ch : c) lines += ch == '\n';
    // Three lines for the name, size and matrix, 43 for the data procedure and one for the closing
    // image line. The count catches a line added or lost between the pieces searched for above.
    EXPECT_EQ(lines, 3u + 43 + 1);
}

// A document of rows with every kind of token, rendered one sample to a
// pixel: the picture Ghostscript paints is the samples, reduced when
// compressed, first row at the bottom (or at the top for a top-down matrix).
TEST(ZelPsImageData, GhostscriptPaintsTheSamples) {
    REQUIRE_PEER_TOOL("gs");
    const uint32_t width = 211, height = 9;
    std::mt19937 random(3);
    std::vector<std::vector<uint8_t>> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        while (rows[y].size() < width) {
            const uint8_t value = uint8_t(random() % 256);
            // Even rows draw runs of up to 100, past the 82 one token can hold; odd rows have
            // short ones.
            const uint32_t run = uint32_t(1 + random() % (y % 2 ? 9 : 100));
            for (uint32_t i = 0; i < run && rows[y].size() < width; ++i) rows[y].push_back(value);
        }
    }
    for (bool is_compressed : {false, true}) {
        for (bool top_down : {false, true}) {
            testrun::ScratchDir dir;
            const std::string path = dir.file("rows.ps");
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            // In the plain form each readhexstring call fills picstr, so its length must be the
            // width for one call to deliver one row.
            std::fprintf(f, "%%!PS\n/picstr %u string def\n", width);
            if (is_compressed) write_lookup_table(f);
            // image paints the unit square, so this scale makes each sample one unit wide and
            // high.
            std::fprintf(f, "%u %u scale\n", width, height);
            write_image_procedure(f, width, height, top_down, is_compressed);
            // The procedure reads from currentfile, so the rows must follow this call directly in
            // the document.
            std::fputs("doZelImage\n", f);
            std::string scratch;
            for (const auto& row : rows)
                ASSERT_EQ(write_image_row(f, row.data(), width, is_compressed, scratch), PsFailure::ok);
            std::fputs("\nshowpage\n", f);
            // Closing flushes the buffered text; Ghostscript must not open the file before that.
            std::fclose(f);

            const zelps_test::Rendering r = zelps_test::render(path, int(width), int(height));
            ASSERT_TRUE(r.clean()) << r.log;
            // Checked before pages[0] is taken, which would be out of range if nothing was
            // rendered.
            ASSERT_EQ(r.pages.size(), 1u);
            const zelps_test::GreyPage& page = r.pages[0];
            for (uint32_t y = 0; y < height; ++y) {
                // Page rows count from the top, so without top_down the first of the nine rows is
                // found at page row 8.
                const int page_row = int(top_down ? y : height - 1 - y);
                for (uint32_t x = 0; x < width; ++x) {
                    const int want = is_compressed ? 3 * (rows[y][x] / 3) : rows[y][x];
                    ASSERT_EQ(page.at(int(x), page_row), want)
                        << "compressed " << is_compressed << " top_down " << top_down << " row " << y << " x " << x;
                }
            }
        }
    }
}

}   // namespace

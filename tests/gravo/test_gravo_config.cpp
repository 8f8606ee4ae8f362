// The GRAVOCFG scan, the DISPLAYCFG grammar and its defaults, and the 16.16 form.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "gravo/gravo_config.h"

namespace {

struct InterruptCase {
    const char* name;
    const char* text;   // null: GRAVOCFG not set
    int64_t number;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class GravocfgScan : public testing::TestWithParam<InterruptCase> {};

TEST_P(GravocfgScan, NamesTheInterrupt) {
    const InterruptCase& c = GetParam();
    EXPECT_EQ(gravo_interrupt_number(c.text), c.number);
}

INSTANTIATE_TEST_SUITE_P(Cases, GravocfgScan,
                         testing::Values(InterruptCase{"unset", nullptr, 127}, InterruptCase{"empty", "", 127},
                                         InterruptCase{"lower_i", "i96", 96}, InterruptCase{"hex", "I0x60", 96},
                                         InterruptCase{"octal", "I0140", 96},
                                         InterruptCase{"blank_before_number", "I  42", 42},
                                         InterruptCase{"too_big", "I256", 256}, InterruptCase{"negative", "I-1", -1},
                                         InterruptCase{"plus_sign", "I+7", 7},
                                         InterruptCase{"no_number", "xIy", GRAVO_NO_INTERRUPT},
                                         InterruptCase{"last_i_decides", "X5 I60 I61", 61},
                                         InterruptCase{"later_bare_i_spoils", "I60 I", GRAVO_NO_INTERRUPT},
                                         InterruptCase{"later_number_mends", "I I60", 60},
                                         InterruptCase{"number_ends_at_non_digit", "I12abc", 12},
                                         InterruptCase{"hex_prefix_without_digits", "I0xg", 0},
                                         InterruptCase{"huge_is_held_not_wrapped", "I18446744073709551713", INT64_MAX},
                                         InterruptCase{"other_letters_skipped", "J5 K7", 127}),
                         [](const testing::TestParamInfo<InterruptCase>& p) { return std::string(p.param.name); });

// The scan reports numbers outside the range as they are, so a caller needs this check as well.
// The instantiated tests run under the suite name Cases/GravocfgScan, so this plain TEST does not
// clash with the fixture.
TEST(GravocfgScan, ValidRangeIsZeroTo255) {
    EXPECT_TRUE(valid_interrupt(0));
    EXPECT_TRUE(valid_interrupt(255));
    EXPECT_FALSE(valid_interrupt(256));
    EXPECT_FALSE(valid_interrupt(-1));
}

// A DISPLAYCFG text, the capacity answer, and the settings 305 and the
// others then carry.
struct DisplayCase {
    const char* name;
    const char* text;   // null: DISPLAYCFG not set
    // The two values of the capacity answer, which decide between the full and the reduced
    // geometry.
    uint32_t first, second;
    DisplayConfig want;
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

// Defaults of the full geometry, P clear.
DisplayConfig full() {
    DisplayConfig c;
    c.dh = 756, c.dv = 486, c.ah = 1024, c.av = 486;
    return c;
}

// Edits its own copy and hands it back, which lets a case state only its differences from full().
// The edit is a plain function pointer, so the lambdas passed must capture nothing.
DisplayConfig changed(DisplayConfig c, void (*edit)(DisplayConfig&)) {
    edit(c);
    return c;
}

class DisplaycfgGrammar : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplaycfgGrammar, GivesTheSettings) {
    const DisplayCase& c = GetParam();
    DisplayConfig got;
    parse_display_config(c.text, got);
    // The defaults have to come after the parsing, for they depend on what the text set: in the
    // reduced geometry dh becomes 493 with P and 512 without. A size of 0 counts as not set, which
    // is why DH0 ends as 756.
    fill_display_defaults(got, reduced_geometry(c.first, c.second));
    const DisplayConfig& w = c.want;
    EXPECT_EQ(got.dh, w.dh);
    EXPECT_EQ(got.dv, w.dv);
    EXPECT_EQ(got.ah, w.ah);
    EXPECT_EQ(got.av, w.av);
    EXPECT_EQ(got.s, w.s);
    EXPECT_EQ(got.g, w.g);
    EXPECT_EQ(got.n, w.n);
    EXPECT_EQ(got.p, w.p);
    // The two reals are compared in the 16.16 form that block 305 carries, so float differences
    // too small to reach the block do not count.
    EXPECT_EQ(to_fixed(got.ig), to_fixed(w.ig));
    EXPECT_EQ(to_fixed(got.og), to_fixed(w.og));
    EXPECT_EQ(got.ho, w.ho);
    EXPECT_EQ(got.hp, w.hp);
    EXPECT_EQ(got.hs, w.hs);
    EXPECT_EQ(got.hb, w.hb);
    EXPECT_EQ(got.vs, w.vs);
    EXPECT_EQ(got.vb, w.vb);
    EXPECT_EQ(got.b, w.b);
    EXPECT_EQ(got.l, w.l);
}

// SMALL with a second value of 0 gives the reduced geometry; BIG with 0, or SMALL with 1, gives
// the full one.
constexpr uint32_t BIG = 2097152, SMALL = 1048576;

// Integers keep their low 16 bits: HO -2 becomes 65534 and HP65537 becomes 1. An A followed by
// neither H nor V is dropped alone, so in AS9 the S still starts its own key. DH and S without a
// number change nothing, while G alone means 1 and L alone puts back the default after L0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplaycfgGrammar,
    testing::Values(
        DisplayCase{"unset_full", nullptr, BIG, 0, full()},
        DisplayCase{"unset_reduced", nullptr, SMALL, 0,
                    changed(full(), [](DisplayConfig& c) { c.dh = 512, c.ah = 512; })},
        DisplayCase{"second_value_keeps_full", nullptr, SMALL, 1, full()},
        DisplayCase{"p_reduced", "P", SMALL, 0,
                    changed(full(), [](DisplayConfig& c) { c.p = 1, c.dh = 493, c.dv = 578, c.ah = 512, c.av = 578; })},
        DisplayCase{
            "p_full", "P", SMALL, 1,
            changed(full(), [](DisplayConfig& c) { c.p = 1, c.dh = 740, c.dv = 578, c.ah = 1024, c.av = 578; })},
        DisplayCase{"lower_case_keys", "dh640dv480", BIG, 0,
                    changed(full(), [](DisplayConfig& c) { c.dh = 640, c.dv = 480; })},
        DisplayCase{"mixed_case_key", "Dh640dV480", BIG, 0,
                    changed(full(), [](DisplayConfig& c) { c.dh = 640, c.dv = 480; })},
        DisplayCase{"hex_number", "DH0x300", BIG, 0, changed(full(), [](DisplayConfig& c) { c.dh = 768; })},
        DisplayCase{"octal_number", "AV010", BIG, 0, changed(full(), [](DisplayConfig& c) { c.av = 8; })},
        DisplayCase{"blanks_and_sign_before_number", "HO -2", BIG, 0,
                    changed(full(), [](DisplayConfig& c) { c.ho = 65534; })},
        DisplayCase{"low_16_bits", "HP65537", BIG, 0, changed(full(), [](DisplayConfig& c) { c.hp = 1; })},
        DisplayCase{"dropped_first_letter", "AX5S8", BIG, 0, changed(full(), [](DisplayConfig& c) { c.s = 8; })},
        DisplayCase{"first_letter_then_own_key", "AS9", BIG, 0, changed(full(), [](DisplayConfig& c) { c.s = 9; })},
        DisplayCase{"reals", "ig2.2 og0.45", BIG, 0,
                    changed(full(), [](DisplayConfig& c) { c.ig = 2.2f, c.og = 0.45f; })},
        DisplayCase{"real_with_exponent", "IG1e-1", BIG, 0, changed(full(), [](DisplayConfig& c) { c.ig = 0.1f; })},
        DisplayCase{"g_alone", "G", BIG, 0, changed(full(), [](DisplayConfig& c) { c.g = 1; })},
        DisplayCase{"g_number", "G 3", BIG, 0, changed(full(), [](DisplayConfig& c) { c.g = 3; })},
        DisplayCase{"g_then_other_key", "G N", BIG, 0, changed(full(), [](DisplayConfig& c) { c.g = 1, c.n = 1; })},
        DisplayCase{"l_zero", "L0", BIG, 0, changed(full(), [](DisplayConfig& c) { c.l = 0; })},
        DisplayCase{"l_other_number", "L5", BIG, 0, full()}, DisplayCase{"l_alone_resets", "L0 L", BIG, 0, full()},
        DisplayCase{"explicit_zero_is_default", "DH0", BIG, 0, full()},
        DisplayCase{"key_without_number", "DHx S", BIG, 0, full()},
        DisplayCase{
            "flags_and_timing", "N B HS3 HB4 VS5 VB6 HP7", BIG, 0,
            changed(full(),
                    [](DisplayConfig& c) { c.n = 1, c.b = 1, c.hs = 3, c.hb = 4, c.vs = 5, c.vb = 6, c.hp = 7; })},
        DisplayCase{"separators_free", "S12,AH800;av600", BIG, 0,
                    changed(full(), [](DisplayConfig& c) { c.s = 12, c.ah = 800, c.av = 600; })}),
    [](const testing::TestParamInfo<DisplayCase>& p) { return std::string(p.param.name); });

TEST(FixedPoint, SixteenSixteenTruncatesAndHolds) {
    EXPECT_EQ(to_fixed(1.0f), 65536);
    EXPECT_EQ(to_fixed(2.0f), 131072);
    EXPECT_EQ(to_fixed(2.2f), 144179);
    EXPECT_EQ(to_fixed(0.45f), 29491);
    // -0.45 * 65536 is about -29491.2; rounding down would give -29492.
    EXPECT_EQ(to_fixed(-0.45f), -29491);   // toward zero
    EXPECT_EQ(to_fixed(32767.99f), int32_t(32767.99f * 65536.0));
    // 32768 * 65536 is 2 to the power 31, one more than an int32_t holds, so the result stays at
    // the largest value.
    EXPECT_EQ(to_fixed(32768.0f), 2147483647);
    EXPECT_EQ(to_fixed(1e30f), 2147483647);
    EXPECT_EQ(to_fixed(to_single(1e300)), 2147483647);
    EXPECT_EQ(to_fixed(-1e30f), INT32_MIN);
}

TEST(NumberReaders, ReadTheUsualNotation) {
    EXPECT_EQ(parse_integer("  -0x1F!").value, -31);
    // The length counts everything read from the start: two blanks, the sign and the four
    // characters of 0x1F.
    EXPECT_EQ(parse_integer("  -0x1F!").length, 7u);
    EXPECT_EQ(parse_integer("09").length, 1u);   // octal 0, the 9 is not a digit of it
    // Length 0 is how a reader says there was no number; the value alone could not tell that from
    // a real 0.
    EXPECT_EQ(parse_integer("x").length, 0u);
    EXPECT_EQ(parse_integer("-").length, 0u);
    EXPECT_EQ(parse_real(" 2.5e3x").value, 2500.0);
    EXPECT_EQ(parse_real(" 2.5e3x").length, 6u);
    EXPECT_EQ(parse_real("3e").length, 1u);   // an exponent needs digits
    EXPECT_EQ(parse_real(".5").value, 0.5);
    // Infinity and hexadecimal, which strtod would take, are not reals here: from 0x10 below only
    // the 0 is read.
    EXPECT_EQ(parse_real("inf").length, 0u);
    EXPECT_EQ(parse_real("0x10").length, 1u);
}

}   // namespace

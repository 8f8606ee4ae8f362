// The field screens with keys fed through a pipe: screen text, key handling,
// bounds, and the sequence of fields with its two automatic rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "qlxedit/field_prompts.h"
#include "lib/image_file.h"
#include "tests/support/console_keys.h"

namespace {

// Counts occurrences that do not overlap, moving on by the length of what after a match. So what
// has to hold at least one character, or the search would stay in place.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

const std::string DECIMAL_PROMPT_0_12 = "Enter new value (min = 0, max = 12), ESC for no change:\n";

TEST(EnterDecimal, ScreenTextAndAcceptedValue) {
    // Both start with values the accepted entry cannot give, so a call that leaves either of them
    // alone is caught.
    Entry rc = Entry::interrupted;
    int32_t value = -1;
    std::string out = with_keys("7\r", [&] { rc = enter_decimal("Date/Time Stamp (month):", 5, 0, 12, false, value); });
    EXPECT_EQ(rc, Entry::accepted);
    EXPECT_EQ(value, 7);
    // The current value 5 stands under the label, then come a blank line, the prompt and the typed
    // digit; Enter shows as the final line end.
    EXPECT_EQ(out, "Date/Time Stamp (month):\n5\n\n" + DECIMAL_PROMPT_0_12 + "7\n");
}

TEST(EnterDecimal, WarningLineFollowsThePrompt) {
    int32_t value = 0;
    std::string out = with_keys("\x1b", [&] { enter_decimal("Image Width:", 640, 0, 65535, true, value); });
    // The second of the closing line ends comes from Escape, which ends the entry line though
    // nothing was typed on it.
    EXPECT_EQ(out,
              "Image Width:\n640\n\nEnter new value (min = 0, max = 65535), ESC for no change:\n"
              "WARNING: Changing this value may cause loss or corruption of data.\n\n");
}

// One row of the decimal table: keys go in, and the return code, value and number of screens must
// come out. Where rc is not accepted, value is a filler that is not compared.
struct DecimalCase {
    const char* name;
    std::string keys;
    int32_t min, max;
    Entry rc;
    int32_t value;    // when rc is accepted
    size_t screens;   // times the screen was drawn
};

class EnterDecimalKeys : public testing::TestWithParam<DecimalCase> {};

TEST_P(EnterDecimalKeys, Result) {
    const DecimalCase& c = GetParam();
    Entry rc = Entry::interrupted;
    // -12345 lies outside the ranges used in the table, so finding it afterwards shows that the
    // function did not write.
    int32_t value = -12345;
    std::string out = with_keys(c.keys, [&] { rc = enter_decimal("Label:", 3, c.min, c.max, false, value); });
    EXPECT_EQ(rc, c.rc) << out;
    if (c.rc == Entry::accepted) {
        EXPECT_EQ(value, c.value);
    } else {
        EXPECT_EQ(value, -12345) << "value touched without an accepted entry";
    }
    // The counted text includes the current value 3, so a redraw must show the field's old value
    // again and not the rejected entry.
    EXPECT_EQ(count_of(out, "Label:\n3\n\n"), c.screens) << out;
}

// The number still fits a signed 64-bit integer, so it is well formed and fails on the range
// alone. Its 19 digits also fill the entry.
const std::string NINETEEN_DIGITS = "1234567890123456789";

// Text is read from the front up to the first character that does not fit: 11x5 gives 11, and abc
// gives 0, which is taken because 0 lies in the range. A value out of range draws the screen
// again, so 13 and then 7 make two screens. In the two huge cases the keys run out on the second
// screen, which counts as Escape. -4294967300 is a telling value because it would wrap to -4 in 32
// bits and pass the range -5 to 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnterDecimalKeys,
    testing::Values(DecimalCase{"Escape", "\x1b", 0, 12, Entry::unchanged, 0, 1},
                    DecimalCase{"EscapeAfterDigits", "12\x1b", 0, 12, Entry::unchanged, 0, 1},
                    DecimalCase{"EmptyEnter", "\r", 0, 12, Entry::unchanged, 0, 1},
                    DecimalCase{"LineFeedIsEnter", "9\n", 0, 12, Entry::accepted, 9, 1},
                    DecimalCase{"EndOfInputIsEscape", "1", 0, 12, Entry::unchanged, 0, 1},
                    DecimalCase{"MonthThirteenRedraws", "13\r7\r", 0, 12, Entry::accepted, 7, 2},
                    DecimalCase{"YearBelowRangeRedraws", "1974\r2200\r", 1975, 2200, Entry::accepted, 2200, 2},
                    DecimalCase{"LettersGiveZero", "abc\r", 0, 12, Entry::accepted, 0, 1},
                    DecimalCase{"DigitsThenLetters", "11x5\r", 0, 12, Entry::accepted, 11, 1},
                    DecimalCase{"LeadingBlanksAndSign", "  -4\r", -10, 10, Entry::accepted, -4, 1},
                    DecimalCase{"PlusSign", "+8\r", 0, 12, Entry::accepted, 8, 1},
                    // 4294967296 would wrap to 0 in 32 bits; it must be out of range.
                    DecimalCase{"HugeValueIsRejectedNotWrapped", "4294967296\r", 0, 12, Entry::unchanged, 0, 2},
                    DecimalCase{"HugeNegativeRejected", "-4294967300\r", -5, 5, Entry::unchanged, 0, 2},
                    // 19 characters end the entry without Enter; this one is too big.
                    DecimalCase{"NineteenDigitsEndTheEntry", NINETEEN_DIGITS + "\x1b", 0, 65535, Entry::unchanged, 0,
                                2},
                    DecimalCase{"NineteenCharactersAccepted", "0000000000000000012", 0, 65535, Entry::accepted, 12, 1},
                    // five typed, three erased, two more: four; fifteen more end it.
                    DecimalCase{"BackspacesFreeRoom",
                                "00000\b\b\b00"
                                "000000000000001",
                                0, 65535, Entry::accepted, 1, 1},
                    DecimalCase{"DeleteKeyIsBackspace", "125\x7f\r", 0, 65535, Entry::accepted, 12, 1},
                    DecimalCase{"BackspaceOnEmptyEntry", "\b\b5\r", 0, 12, Entry::accepted, 5, 1},
                    DecimalCase{"CtrlCInterrupts", "1\x03", 0, 12, Entry::interrupted, 0, 1}),
    [](const testing::TestParamInfo<DecimalCase>& p) { return std::string(p.param.name); });

TEST(EnterDecimal, BackspaceErasesOnScreenAndNineteenthKeyPrintsNoLineEnd) {
    int32_t value = 0;
    std::string out = with_keys("12\b3\r", [&] { enter_decimal("L:", 0, 0, 999, false, value); });
    EXPECT_EQ(value, 13);
    // Erasing the 2 prints backspace, blank, backspace: the cursor steps back, the blank wipes the
    // digit, and the cursor steps back again for the 3.
    EXPECT_NE(out.find("12\b \b3\n"), std::string::npos) << out;

    out = with_keys("0000000000000000005", [&] { enter_decimal("L:", 0, 0, 999, false, value); });
    EXPECT_EQ(value, 5);
    // The output must end in the last digit itself, since the entry closed on the nineteenth key
    // and there was no Enter to echo.
    EXPECT_EQ(out.substr(out.size() - 19), "0000000000000000005");
}

// A control key is kept in the entry but not shown, so erasing it must not
// wipe the visible character before it.
TEST(EnterDecimal, BackspaceOverAnUnshownKeyErasesNothingOnScreen) {
    int32_t value = 0;
    // The entry holds 1, 2 and the control character when the backspace comes, so the control
    // character goes and the 3 makes it 123. The screen shows 123 without an erase sequence.
    std::string out = with_keys("12\x01\b3\r", [&] { enter_decimal("L:", 0, 0, 999, false, value); });
    EXPECT_EQ(value, 123);
    EXPECT_NE(out.find("ESC for no change:\n123\n"), std::string::npos) << out;
}

TEST(EnterDecimal, NineteenthCharacterLeavesFollowingKeysUnread) {
    int32_t value = 0;
    int next = 0;
    // Twenty keys are waiting: nineteen fill the entry with the value 9, and Z has to be left
    // over. The next key is read inside the same lambda, while the test keys are still the input.
    with_keys("0000000000000000009Z", [&] {
        enter_decimal("L:", 0, 0, 999, false, value);
        next = console_read_key(false);
    });
    EXPECT_EQ(value, 9);
    EXPECT_EQ(next, 'Z');
}

// One row of the hexadecimal table. The lower bound is 0 throughout, so only max is given, and
// value counts only where rc is accepted.
struct HexCase {
    const char* name;
    std::string keys;
    uint32_t max;
    Entry rc;
    uint32_t value;
    size_t screens;
};

class EnterHexKeys : public testing::TestWithParam<HexCase> {};

TEST_P(EnterHexKeys, Result) {
    const HexCase& c = GetParam();
    Entry rc = Entry::interrupted;
    // 0xDEAD is above 0xFF and is not the value expected by the accepted case with the wider
    // range, so it marks a value that was left untouched.
    uint32_t value = 0xDEAD;
    std::string out = with_keys(c.keys, [&] { rc = enter_hex("Hex:", 0xab, 0, c.max, false, value); });
    EXPECT_EQ(rc, c.rc) << out;
    EXPECT_EQ(value, c.rc == Entry::accepted ? c.value : 0xDEADu);
    // The current value 0xab appears as ab, in small letters and without a prefix.
    EXPECT_EQ(count_of(out, "Hex:\nab\n\n"), c.screens) << out;
}

// 100 is read as hexadecimal, 256, so it is above 0xFF and draws the screen again. 100000000 needs
// 33 bits and would wrap to 0; it must be refused, and Escape on the second screen leaves the
// field alone. Entries without digits part ways: xyz leaves the field unchanged, where the decimal
// prompt takes letters as 0, but a lone 0x counts as 0 and is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnterHexKeys,
    testing::Values(HexCase{"Lower", "ff\r", 0xFF, Entry::accepted, 0xFF, 1},
                    HexCase{"UpperWithPrefix", "0X1F\r", 0xFF, Entry::accepted, 0x1F, 1},
                    HexCase{"StopsAtNonHex", "2g5\r", 0xFF, Entry::accepted, 0x2, 1},
                    HexCase{"AboveMaxRedraws", "100\r28\r", 0xFF, Entry::accepted, 0x28, 2},
                    HexCase{"FullWord", "FFFFFFFF\r", 0xFFFFFFFFu, Entry::accepted, 0xFFFFFFFFu, 1},
                    HexCase{"PastThirtyTwoBitsRejected", "100000000\r\x1b", 0xFFFFFFFFu, Entry::unchanged, 0, 2},
                    HexCase{"NoHexDigitLeavesFieldUnchanged", "xyz\r", 0xFF, Entry::unchanged, 0, 1},
                    HexCase{"LonePrefixIsZero", "0x\r", 0xFF, Entry::accepted, 0, 1},
                    HexCase{"Escape", "\x1b", 0xFF, Entry::unchanged, 0, 1}),
    [](const testing::TestParamInfo<HexCase>& p) { return std::string(p.param.name); });

TEST(EnterHex, ScreenText) {
    uint32_t value = 0;
    std::string out =
        with_keys("\x1b", [&] { enter_hex("Key Color (ARGB):", 0x40302010u, 0, 0xFFFFFFFFu, false, value); });
    // The value and the upper bound are printed in hexadecimal without 0x, and the last line end
    // is the one Escape leaves.
    EXPECT_EQ(out,
              "Key Color (ARGB):\n40302010\n\n"
              "Enter new hexadecimal value (min = 0, max = ffffffff), ESC for no change:\n\n");
}

// What one call of enter_text gave: its return code, the text buffer and the screen output. Read
// result only with rc accepted, as other endings may leave the filler in it.
struct TextRun {
    Entry rc = Entry::interrupted;
    std::string result;
    std::string out;
};

// Runs enter_text once with the given keys. max_chars may be 255 at most, as the buffer of 256
// bytes also needs room for the closing zero. shown is passed apart from current, so a caller can
// cut the text short or include zero bytes.
TextRun run_text(const std::string& keys, const std::string& current, int shown, int max_chars) {
    TextRun r;
    char result[256];
    // Filled with Q and not with zeros, so a missing closing zero would show as trailing Qs in the
    // result.
    std::memset(result, 'Q', sizeof result);
    r.out = with_keys(keys, [&] { r.rc = enter_text(current.c_str(), shown, result, max_chars); });
    // Keeps the conversion to std::string inside the buffer even when no zero was written.
    result[255] = '\0';
    r.result = result;
    return r;
}

TEST(EnterText, ShowsCurrentTextWrappedAtEightyCharacters) {
    std::string current(170, 'a');
    // Letters running from a to z make a displaced character visible, which 170 equal letters
    // would hide.
    for (size_t i = 0; i < current.size(); ++i) current[i] = char('a' + i % 26);
    TextRun r = run_text("\x1b", current, 170, 255);
    EXPECT_EQ(r.rc, Entry::unchanged);
    // 170 characters make lines of 80, 80 and 10.
    EXPECT_EQ(r.out, current.substr(0, 80) + "\n" + current.substr(80, 80) + "\n" + current.substr(160) +
                         "\n\nEnter new string (max 255 characters), ESC for no change:\n\n");
}

TEST(EnterText, ShowsAtMostTheGivenCountAndStopsAtZero) {
    // Three of the six characters are asked for, and the line ends there.
    EXPECT_EQ(run_text("\x1b", "abcdef", 3, 40).out.substr(0, 5), "abc\n\n");
    // The length is given because a string made from the bare literal would stop at the zero and
    // lose cd.
    std::string with_zero("ab\0cd", 5);
    EXPECT_EQ(run_text("\x1b", with_zero, 5, 40).out.substr(0, 4), "ab\n\n");
}

TEST(EnterText, ShowsTheFilesTextEscaped) {
    // an ID or text field from the file cannot retitle or clear the terminal
    const std::string hostile = "\x1b]0;pwned\x07\x1b[2J C:\\PIC caf\xc3\xa9 \x9b";
    // Control bytes turn into \x and two hexadecimal digits, and a backslash is doubled so that
    // real text cannot be mistaken for such an escape. The bytes c3 a9 form one valid UTF-8
    // character and pass as they are, whereas the lone byte 9b is not valid UTF-8 and is escaped.
    const std::string shown = "\\x1b]0;pwned\\x07\\x1b[2J C:\\\\PIC caf\xc3\xa9 \\x9b\n\n";
    EXPECT_EQ(run_text("\x1b", hostile, int(hostile.size()), 255).out.substr(0, shown.size()), shown);
    // the lines still hold 80 bytes of the text each
    std::string long_text(85, 'a');
    // Byte 79 is the last on the first line. Its escape takes four columns yet counts as one byte,
    // so the line still ends right after it and the remaining 85 - 80 = 5 letters go to the
    // second.
    long_text[79] = '\x01';
    const std::string lines = std::string(79, 'a') + "\\x01\n" + "aaaaa\n\n";
    EXPECT_EQ(run_text("\x1b", long_text, 85, 255).out.substr(0, lines.size()), lines);
}

struct TextCase {
    const char* name;
    std::string keys;
    std::string current;
    int max_chars;
    Entry rc;
    std::string result;   // when rc is accepted
};

class EnterTextKeys : public testing::TestWithParam<TextCase> {};

// The buffer is compared only after an accepted entry; the empty result in the other rows is a
// filler.
TEST_P(EnterTextKeys, Result) {
    const TextCase& c = GetParam();
    TextRun r = run_text(c.keys, c.current, int(c.current.size()), c.max_chars);
    EXPECT_EQ(r.rc, c.rc) << r.out;
    if (c.rc == Entry::accepted) {
        EXPECT_EQ(r.result, c.result);
    }
}

// Enter on an empty entry depends on the text that is there: visible text such as Old with blanks
// around it is kept, text of blanks and tabs alone is cleared and reported as accepted, and an
// empty field stays unchanged. Visible text is also kept when a backspace has emptied the entry.
// An entry closes by itself at max_chars, so the fortieth z ends it and tail is left unread; a
// field of one character is done after b.
INSTANTIATE_TEST_SUITE_P(Cases, EnterTextKeys,
                         testing::Values(TextCase{"Typed", "Ann Smith\r", "Old", 40, Entry::accepted, "Ann Smith"},
                                         TextCase{"Escape", "Ann\x1b", "Old", 40, Entry::unchanged, ""},
                                         TextCase{"EndOfInputIsEscape", "Ann", "Old", 40, Entry::unchanged, ""},
                                         TextCase{"EmptyKeepsVisibleText", "\r", " Old ", 40, Entry::unchanged, ""},
                                         TextCase{"EmptyClearsBlankText", "\r", " \t ", 40, Entry::accepted, ""},
                                         TextCase{"EmptyOnEmptyText", "\r", "", 40, Entry::unchanged, ""},
                                         TextCase{"Backspace", "Anx\bn\r", "", 40, Entry::accepted, "Ann"},
                                         TextCase{"BackspaceToEmptyKeepsText", "A\b\r", "Old", 40, Entry::unchanged,
                                                  ""},
                                         TextCase{"FortiethCharacterEnds", std::string(40, 'z') + "tail", "", 40,
                                                  Entry::accepted, std::string(40, 'z')},
                                         TextCase{"OneCharacterField", "bc", " ", 1, Entry::accepted, "b"},
                                         TextCase{"TabsAreKept", "a\tb\r", "", 40, Entry::accepted, "a\tb"},
                                         TextCase{"CtrlC", "ab\x03", "Old", 40, Entry::interrupted, ""}),
                         [](const testing::TestParamInfo<TextCase>& p) { return std::string(p.param.name); });

TEST(EnterText, FullEntryEndsWithoutLineEndAndEchoesErase) {
    // The third kept character ends the entry. a and b use two places, the backspace frees one,
    // and c and d bring it to three, giving acd.
    TextRun r = run_text("ab\bcd", "", 0, 3);
    EXPECT_EQ(r.rc, Entry::accepted);
    EXPECT_EQ(r.result, "acd");
    const std::string tail = "ESC for no change:\nab\b \bcd";
    ASSERT_GE(r.out.size(), tail.size());
    // The output stops at d: filling the entry adds no line end.
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// A record for the sequence tests.
ImageFileInfo sample_record() {
    ImageFileInfo r;
    clear_image_file_info(r);
    r.header.image_type = 2;
    r.header.width = 640;
    r.header.height = 480;
    r.header.pixel_depth = 24;
    r.header.id_length = 2;
    // Two bytes are copied without a zero. id_length gives the length of the text, and the cleared
    // record supplies the zero that later string comparisons rely on.
    std::memcpy(r.image_id, "ID", 2);
    std::strcpy(r.ext.author_name, "Author");
    // date_time holds month, day, year, hour, minute and second in this order, so index 2 is the
    // year. The nonzero version letter set below keeps the rule for zero letters out of the tests
    // that do not set one themselves.
    r.ext.date_time[2] = 1990;
    r.ext.version_letter = 'a';
    return r;
}

// The labels of the screens in the order they were drawn.
std::vector<std::string> labels_drawn(const std::string& out) {
    std::vector<std::string> labels;
    size_t start = 0;
    std::string previous;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // A last line without a line end is taken too, up to the end of the text.
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        // Labels and prompts both end in a colon, as a prompt closes with "ESC for no change:", so
        // prompts are sorted out by how they start. rfind with position 0 looks at the start of
        // the line alone.
        if (!line.empty() && line.back() == ':' && line.rfind("Enter new", 0) != 0) labels.push_back(line);
        start = end + 1;
    }
    return labels;
}

// Kept in drawing order, since the tests compare whole sequences. These eleven screens appear with
// the all option, before the ID screen.
const std::vector<std::string> HEADER_LABELS = {
    "Color Map Type:",       "Image Type:",     "Color Map Origin:", "Color Map Length:",
    "Color Map Entry Size:", "Image X Origin:", "Image Y Origin:",   "Image Width:",
    "Image Height:",         "Pixel Depth:",    "Image Descriptor:"};
// The 24 screens that follow the ID, also in drawing order; they are left out with noextend.
const std::vector<std::string> EXTENSION_LABELS = {"Author Name:",
                                                   "Author Comments (line 1):",
                                                   "Author Comments (line 2):",
                                                   "Author Comments (line 3):",
                                                   "Author Comments (line 4):",
                                                   "Date/Time Stamp (month):",
                                                   "Date/Time Stamp (day):",
                                                   "Date/Time Stamp (year):",
                                                   "Date/Time Stamp (hour):",
                                                   "Date/Time Stamp (minute):",
                                                   "Date/Time Stamp (second):",
                                                   "Job Name/ID:",
                                                   "Job Time (hours):",
                                                   "Job Time (minutes):",
                                                   "Job Time (seconds):",
                                                   "Software ID:",
                                                   "Software Version Number * 100:",
                                                   "Software Version Letter:",
                                                   "Key Color (ARGB):",
                                                   "Pixel Aspect Ratio Numerator (width):",
                                                   "Pixel Aspect Ratio Denominator (height):",
                                                   "Gamma Correction Ratio Numerator:",
                                                   "Gamma Correction Ratio Denominator:",
                                                   "Alpha Attributes Type:"};

struct SequenceCase {
    const char* name;
    bool all, noextend;
};

class EditFieldsSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(EditFieldsSequence, OffersTheScreensOfTheOptions) {
    const SequenceCase& c = GetParam();
    ImageFileInfo r = sample_record();
    EditOptions options;
    options.all = c.all;
    options.noextend = c.noextend;
    // There are no keys: end of input counts as Escape on each screen, so the sequence runs
    // through to its end and returns accepted with nothing typed.
    std::string out = with_keys("", [&] { EXPECT_EQ(edit_fields(r, options), Entry::accepted); });
    std::vector<std::string> expected;
    // The ID screen is in every combination; the header screens come before it with all, and the
    // extension screens after it without noextend.
    if (c.all) expected = HEADER_LABELS;
    expected.push_back("Current ID String:");
    if (!c.noextend) expected.insert(expected.end(), EXTENSION_LABELS.begin(), EXTENSION_LABELS.end());
    EXPECT_EQ(labels_drawn(out), expected);
    // Screens 1 to 5 and 8 to 10 carry the warning.
    EXPECT_EQ(count_of(out, WARNING_LINE), c.all ? 8u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Options, EditFieldsSequence,
                         testing::Values(SequenceCase{"Default", false, false}, SequenceCase{"All", true, false},
                                         SequenceCase{"NoExtend", false, true},
                                         SequenceCase{"AllNoExtend", true, true}),
                         [](const testing::TestParamInfo<SequenceCase>& p) { return std::string(p.param.name); });

TEST(EditFields, WarningsAreOnTheRightHeaderScreens) {
    ImageFileInfo r = sample_record();
    EditOptions options;
    options.all = true;
    options.noextend = true;
    std::string out = with_keys("", [&] { edit_fields(r, options); });
    for (const std::string& label : HEADER_LABELS) {
        size_t at = out.find(label + "\n");
        ASSERT_NE(at, std::string::npos) << label;
        // A screen already has a blank line between its current value and the prompt, so a plain
        // search for one would stop before the warning. The inner find skips to the end of the
        // prompt first; the blank line after that is where Escape closed the screen.
        size_t next = out.find("\n\n", out.find("ESC for no change:\n", at));
        std::string screen = out.substr(at, next - at);
        bool warned = screen.find(WARNING_LINE) != std::string::npos;
        // Eleven labels less these three leave the eight screens that are warned about.
        bool expect = label != "Image X Origin:" && label != "Image Y Origin:" && label != "Image Descriptor:";
        EXPECT_EQ(warned, expect) << label;
    }
}

TEST(EditFields, TypedValuesReachTheRecord) {
    ImageFileInfo r = sample_record();
    EditOptions options;
    options.all = true;
    // Keys are consumed in screen order, so one missing or extra answer shifts those after it. A
    // rejected value needs a second answer on the same screen, as with 12 and then 10 for the
    // image type.
    std::string keys;
    keys += "\x1b";               // colour map type
    keys += "12\r10\r";           // image type: 12 rejected, 10 taken
    keys += "\x1b\x1b\x1b";       // colour map origin, length, entry size
    keys += "100\r";              // x origin
    keys += "\x1b\x1b\x1b\x1b";   // y origin, width, height, depth
    keys += "28\r";               // descriptor (hex): 8 attribute bits, top left
    keys += "New ID text!\r";     // 12 characters
    keys += "\r";                 // author kept (has visible text)
    keys += "Line one\r\x1b\x1b\x1b";
    keys += "13\r7\r";       // month rejected then 7
    keys += "4\r";           // day
    keys += "\x1b";          // year
    keys += "23\r59\r0\r";   // hour minute second
    keys += "Job 1\r";
    keys += "65535\r60\r59\r";   // job time: minutes 60 rejected...
    keys += "\x1b";              // ...and then left alone
    keys += "qlxedit\r";
    keys += "250\r";        // version * 100
    keys += "b";            // version letter: one key ends the entry
    keys += "10203040\r";   // key colour
    // Two answers for the aspect ratio, then Escape for the two gamma numbers; the last screen
    // meets the end of input.
    keys += "1\r1\r\x1b\x1b";
    // alpha attributes: end of input
    std::string out = with_keys(keys, [&] { EXPECT_EQ(edit_fields(r, options), Entry::accepted); });

    EXPECT_EQ(r.header.image_type, 10);
    EXPECT_EQ(r.header.x_origin, 100);
    EXPECT_EQ(r.header.width, 640);
    EXPECT_EQ(r.header.image_descriptor, 0x28);
    // The length is taken from the typed text and replaces the old length 2.
    EXPECT_EQ(r.header.id_length, 12);
    EXPECT_STREQ(r.image_id, "New ID text!");
    EXPECT_STREQ(r.ext.author_name, "Author");
    EXPECT_STREQ(r.ext.author_comments[0], "Line one");
    EXPECT_STREQ(r.ext.author_comments[1], "");
    EXPECT_EQ(r.ext.date_time[0], 7);
    EXPECT_EQ(r.ext.date_time[1], 4);
    EXPECT_EQ(r.ext.date_time[2], 1990);
    EXPECT_EQ(r.ext.date_time[3], 23);
    EXPECT_EQ(r.ext.date_time[4], 59);
    EXPECT_EQ(r.ext.date_time[5], 0);
    EXPECT_STREQ(r.ext.job_name, "Job 1");
    // 65535 must come back as it is, so the field has to hold the full unsigned 16-bit range.
    EXPECT_EQ(r.ext.job_time[0], 65535);
    EXPECT_EQ(r.ext.job_time[1], 59);   // 60 redrew the screen, 59 was then taken
    EXPECT_EQ(r.ext.job_time[2], 0);    // Escape
    EXPECT_STREQ(r.ext.software_id, "qlxedit");
    EXPECT_EQ(r.ext.software_version, 250);
    EXPECT_EQ(r.ext.version_letter, 'b');
    EXPECT_EQ(r.ext.key_color, 0x10203040u);
    EXPECT_EQ(r.ext.aspect_numerator, 1);
    EXPECT_EQ(r.ext.aspect_denominator, 1);
    EXPECT_EQ(r.ext.gamma_numerator, 0);
    // Descriptor declares 8 attribute bits and no alpha type was given.
    EXPECT_EQ(r.ext.alpha_attributes, 2);
}

TEST(EditFields, ZeroVersionLetterBecomesSpaceAndAlphaRule) {
    struct Case {
        uint8_t descriptor, alpha_before, alpha_after;
    };
    // The low four bits of the descriptor count the attribute bits. 0x08 with type 0 becomes 2;
    // 0x20 has the low bits clear and stays 0; 0x08 with type 3 already has a type and keeps it;
    // 0x0F, with the four low bits set, is treated like 0x08.
    const Case cases[] = {{0x08, 0, 2}, {0x20, 0, 0}, {0x08, 3, 3}, {0x0F, 0, 2}};
    for (const Case& c : cases) {
        ImageFileInfo r = sample_record();
        r.header.image_descriptor = c.descriptor;
        r.ext.alpha_attributes = c.alpha_before;
        r.ext.version_letter = 0;
        // No key is typed, so both changes come from the sequence itself and not from an answer.
        with_keys("", [&] { edit_fields(r, EditOptions{}); });
        EXPECT_EQ(r.ext.version_letter, ' ');
        EXPECT_EQ(r.ext.alpha_attributes, c.alpha_after) << int(c.descriptor);
    }
    // With -noextend the sequence ends at the ID: neither rule applies.
    ImageFileInfo r = sample_record();
    r.header.image_descriptor = 0x08;
    r.ext.version_letter = 0;
    EditOptions options;
    options.noextend = true;
    with_keys("", [&] { edit_fields(r, options); });
    EXPECT_EQ(r.ext.version_letter, 0);
    EXPECT_EQ(r.ext.alpha_attributes, 0);
}

TEST(EditFields, VersionLetterClearedByEmptyEntryOnBlankLetter) {
    ImageFileInfo r = sample_record();
    r.ext.version_letter = ' ';
    // author, four comments, six dates, job, three job times, software id,
    // version: Escape each; then Enter on the blank letter.
    std::string keys(17, '\x1b');
    keys += "\r";
    with_keys(keys, [&] { edit_fields(r, EditOptions{}); });
    EXPECT_EQ(r.ext.version_letter, ' ');
}

TEST(EditFields, UnterminatedTextFieldsAreShownWithinTheirWidth) {
    ImageFileInfo r = sample_record();
    std::memset(r.ext.author_name, 'N', sizeof r.ext.author_name);
    std::memset(r.ext.author_comments, 'C', sizeof r.ext.author_comments);
    std::string out = with_keys("", [&] { edit_fields(r, EditOptions{}); });
    EXPECT_NE(out.find("Author Name:\n" + std::string(41, 'N') + "\n\n"), std::string::npos);
    // A comment line is 81 bytes wide: 80 go on the first row and the one left over on the second.
    EXPECT_NE(out.find("Author Comments (line 1):\n" + std::string(80, 'C') + "\nC\n\n"), std::string::npos);
    // Not edited: the bytes stay as they were.
    EXPECT_EQ(r.ext.author_name[40], 'N');
}

// The new characters and their zero go over the start of a text field; the
// bytes after the zero stay (readers stop at the zero).  The ID is written
// for its new length only.
TEST(EditFields, ReplacedTextGoesOverTheStartOfTheField) {
    ImageFileInfo r = sample_record();
    std::strcpy(r.ext.author_name, "Ada Quillfeather");
    std::strcpy(r.image_id, "A long old ID");
    r.header.id_length = 13;
    // Jo answers the ID screen and Bo the author screen; the screens after them meet the end of
    // input.
    with_keys("Jo\rBo\r", [&] { edit_fields(r, EditOptions{}); });
    EXPECT_EQ(r.header.id_length, 2);
    // The whole buffer is compared, so nothing of the 13 old ID characters may be left behind Jo.
    EXPECT_EQ(std::string(r.image_id, IMAGE_ID_SIZE), "Jo" + std::string(IMAGE_ID_SIZE - 2, '\0'));
    // Bo and its zero cover the three letters of Ada, so the old text goes on from the blank. The
    // length 16 is given because the literal holds a zero.
    EXPECT_EQ(std::string(r.ext.author_name, NAME_FIELD_SIZE),
              std::string("Bo\0 Quillfeather", 16) + std::string(NAME_FIELD_SIZE - 16, '\0'));
    EXPECT_STREQ(r.ext.author_name, "Bo");
}

TEST(EditFields, IdStartingWithZeroByteSurvivesAnEmptyAnswer) {
    ImageFileInfo r = sample_record();
    // To a reader that stops at zeros this text is empty, yet the ID has four bytes. Enter must
    // change neither the length nor the bytes. memcpy and memcmp are used because string functions
    // would stop at the first byte.
    std::memcpy(r.image_id, "\0abc", 4);
    r.header.id_length = 4;
    EditOptions options;
    options.noextend = true;
    with_keys("\r", [&] { edit_fields(r, options); });
    EXPECT_EQ(r.header.id_length, 4);
    EXPECT_EQ(std::memcmp(r.image_id, "\0abc", 4), 0);
}

TEST(EditFields, LongIdAndEmptiedBlankId) {
    ImageFileInfo r = sample_record();
    EditOptions options;
    options.noextend = true;
    // 255 is the largest length an 8-bit field can hold. The entry closes there without Enter, and
    // more is left unread because noextend ends the sequence after the ID.
    std::string long_id(255, 'x');
    with_keys(long_id + "more", [&] { edit_fields(r, options); });
    EXPECT_EQ(r.header.id_length, 255);
    EXPECT_EQ(std::string(r.image_id), long_id);

    // Three blanks count as no visible text, so the empty answer clears the ID and its length
    // drops from 3 to 0.
    std::memcpy(r.image_id, "   \0", 4);
    r.header.id_length = 3;
    with_keys("\r", [&] { edit_fields(r, options); });
    EXPECT_EQ(r.header.id_length, 0);
}

TEST(EditFields, CtrlCStopsTheSequence) {
    ImageFileInfo r = sample_record();
    std::string out;
    // The literal is split because B is a hexadecimal digit: joined, \x03B would be read as one
    // character. Bob stands ready for the author screen, which must not be reached.
    out = with_keys(
        "Zed\x03"
        "Bob\r",
        [&] { EXPECT_EQ(edit_fields(r, EditOptions{}), Entry::interrupted); });
    // Zed was typed but not entered, so the old ID has to survive the interruption.
    EXPECT_STREQ(r.image_id, "ID");
    EXPECT_STREQ(r.ext.author_name, "Author");
    EXPECT_EQ(out.find("Author Name:"), std::string::npos);
}

}   // namespace

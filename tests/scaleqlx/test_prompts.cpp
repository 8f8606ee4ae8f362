// The number prompt with keys fed through a pipe (what it prints and what
// it returns), the four prompts in order, and the numbers of the fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/console.h"
#include "scaleqlx/prompts.h"
#include "tests/support/console_keys.h"

namespace {

// Backspace, space, backspace: the cursor steps back, the character is blanked and the cursor
// steps back again. One ERASE in an expected string therefore stands for one character taken off
// the line.
const std::string ERASE = "\b \b";

std::string times(const std::string& s, size_t n) {
    std::string r;
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
}

// One run of the number prompt: the keys fed in, the default offered, and the two results checked,
// the returned value and the exact echo including every erase sequence.
struct KeyCase {
    const char* name;
    std::string keys;
    int32_t default_value;
    int32_t value;
    std::string printed;   // after the prompt text
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class PromptNumber : public testing::TestWithParam<KeyCase> {};

TEST_P(PromptNumber, Keys) {
    const KeyCase& c = GetParam();
    // No case expects -99, so a prompt that returns nothing useful cannot pass by leaving the
    // variable alone.
    int32_t value = -99;
    const std::string out = with_keys(c.keys, [&] { value = prompt_number("Width:  ", c.default_value); });
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(out, "Width:  " + c.printed);
}

// The default is shown as editable text: a backspace shortens it (640 to 64), while a first digit
// wipes what is left of it, three erasures for 640 or two once a backspace has made it 64. In
// editTypedDigits 123 loses two digits and gains a 4, giving 14. Ctrl-C ends the prompt with
// neither erasure nor newline and the keys after it have no effect. Its literal is split because a
// hex escape would otherwise take the following 99 as more hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PromptNumber,
    testing::Values(KeyCase{"enterKeepsDefault", "\r", 640, 640, "640\n"},
                    KeyCase{"lineFeedIsEnter", "\n", 640, 640, "640\n"},
                    KeyCase{"endOfInputIsEnter", "", 640, 640, "640\n"},
                    KeyCase{"backspaceEditsDefault", "\b\r", 640, 64, "640" + ERASE + "\n"},
                    KeyCase{"deleteIsBackspace", "\x7f\r", 640, 64, "640" + ERASE + "\n"},
                    KeyCase{"firstDigitErasesDefault", "32\r", 640, 32, "640" + times(ERASE, 3) + "32\n"},
                    KeyCase{"backspaceThenDigitErasesTheRest", "\b5\r", 640, 5,
                            "640" + ERASE + times(ERASE, 2) + "5\n"},
                    KeyCase{"editTypedDigits", "123\b\b4\r", 7, 14, "7" + ERASE + "123" + ERASE + ERASE + "4\n"},
                    KeyCase{"emptyBufferGivesZero", "\b\b\b\b\r", 640, 0, "640" + times(ERASE, 3) + "\n"},
                    KeyCase{"otherKeysIgnored", "a\x1b-9\r", 5, 9, "5" + ERASE + "9\n"},
                    KeyCase{"ctrlCReturnsDefaultAtOnce",
                            "12\x03"
                            "99\r",
                            640, 640, "640" + times(ERASE, 3) + "12"},
                    KeyCase{"aboveTheFieldsGivesDefault", "65536\r", 1, 1, "1" + ERASE + "65536\n"},
                    KeyCase{"topOfTheFieldsTaken", "65535\r", 8, 65535, "8" + ERASE + "65535\n"},
                    KeyCase{"unsignedSizeTaken", "40000\r", 8, 40000, "8" + ERASE + "40000\n"},
                    KeyCase{"defaultAbove32767Kept", "\r", 40000, 40000, "40000\n"},
                    KeyCase{"zeroTyped", "0\r", 12, 0, "12" + times(ERASE, 2) + "0\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// Of 300 typed digits 256 are echoed and the rest leave no trace in the output. Enter still works
// on the full buffer.
TEST(PromptNumber, HoldsAtMost256Digits) {
    int32_t value = 0;
    const std::string out = with_keys(std::string(300, '1') + "\r", [&] { value = prompt_number("N: ", 3); });
    EXPECT_EQ(out, "N: 3" + ERASE + std::string(256, '1') + "\n");
    // far above the fields: the default
    EXPECT_EQ(value, 3);
}

// All four prompts draw on one key stream: two Enters keep 7 and 8, a backspace turns 640 into 64,
// and 12 replaces 480. The flag changes the wording of the second prompt, while the number lands
// in the same member either way.
TEST(PromptPlacement, FourPromptsInOrderWithTopOrBottom) {
    for (bool top : {false, true}) {
        Placement got;
        const std::string out = with_keys("\r\r\b\r12\r", [&] { got = prompt_placement({7, 8, 640, 480}, top); });
        EXPECT_EQ(out, std::string("Enter new left offset:  7\n") +
                           (top ? "Enter new top offset:  8\n" : "Enter new bottom offset:  8\n") +
                           "Enter new image width:  640" + ERASE + "\n" + "Enter new image height:  480" +
                           times(ERASE, 3) + "12\n");
        EXPECT_EQ(got.left, 7);
        EXPECT_EQ(got.top, 8);
        EXPECT_EQ(got.width, 64);
        EXPECT_EQ(got.height, 12);
    }
}

// Leading blanks and a single plus sign are accepted; a trailing blank, any minus sign (even
// before 0) and hex notation are not. The twenty-digit entry guards against a number that
// overflows and wraps back into range.
TEST(FieldNumber, WholeNumbersOfTheHeaderFieldsOnly) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"320", true, 320}, {"  \t12", true, 12},   {"+7", true, 7},     {"007", true, 7},
        {"0", true, 0},     {"65535", true, 65535}, {"65536", false, 0}, {"99999999999999999999", false, 0},
        {"-5", false, 0},   {"-0", false, 0},       {"12abc", false, 0}, {"12 ", false, 0},
        {"abc", false, 0},  {"", false, 0},         {"+", false, 0},     {"++5", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        // Preset to -1 so that the second check can tell whether a rejected text left the caller's
        // variable untouched.
        int32_t value = -1;
        EXPECT_EQ(field_number(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : -1) << '"' << c.text << '"';
    }
}

}   // namespace

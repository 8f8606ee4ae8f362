// The number prompt with keys fed through a pipe (what it prints and what
// it returns), the four prompts in order, and the 16-bit decimal conversion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "console.h"
#include "prompts.h"

namespace {

// Runs body with keys on standard input (then end of input) and returns
// what it printed.
std::string with_keys(const std::string& keys, const std::function<void()>& body) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], keys.data(), keys.size()), ssize_t(keys.size()));
    close(fds[1]);
    const int saved = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    console_reset_for_tests();
    testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    dup2(saved, 0);
    close(saved);
    console_reset_for_tests();
    return out;
}

const std::string ERASE = "\b \b";

std::string times(const std::string& s, size_t n) {
    std::string r;
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
}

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
    int32_t value = -99;
    const std::string out = with_keys(c.keys, [&] { value = prompt_number("Width:  ", c.default_value); });
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(out, "Width:  " + c.printed);
}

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
                    KeyCase{"wrapsTo16Bits", "70000\r", 1, 4464, "1" + ERASE + "70000\n"},
                    KeyCase{"negativeAfterWrapGivesDefault", "40000\r", 8, 8, "8" + ERASE + "40000\n"},
                    KeyCase{"defaultAbove32767Kept", "\r", 40000, 40000, "40000\n"},
                    KeyCase{"zeroTyped", "0\r", 12, 0, "12" + times(ERASE, 2) + "0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PromptNumber, HoldsAtMost256Digits) {
    int32_t value = 0;
    const std::string out = with_keys(std::string(300, '1') + "\r", [&] { value = prompt_number("N: ", 3); });
    EXPECT_EQ(out, "N: 3" + ERASE + std::string(256, '1') + "\n");
    // 256 ones wrap to 16 bits like any other number.
    uint16_t wrapped = 0;
    for (int i = 0; i < 256; ++i) wrapped = uint16_t(wrapped * 10 + 1);
    EXPECT_EQ(value, int16_t(wrapped) < 0 ? 3 : int16_t(wrapped));
}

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

TEST(DecimalValue, LikeTheCommandLineConversion) {
    struct Case {
        const char* text;
        int16_t value;
    };
    const Case cases[] = {
        {"320", 320},     {"  \t12", 12},    {"-5", -5},         {"+7", 7},          {"12abc", 12}, {"abc", 0},
        {"", 0},          {"-", 0},          {"--5", 0},         {"- 5", 0},         {"65536", 0},  {"65537", 1},
        {"32767", 32767}, {"32768", -32768}, {"-32768", -32768}, {"100000", -31072}, {"007", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(decimal_value(c.text), c.value) << '"' << c.text << '"';
}

}   // namespace

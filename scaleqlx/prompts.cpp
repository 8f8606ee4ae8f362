// Number prompts with the shown default, and the 16-bit decimal conversion.
#include "prompts.h"

#include <cstdio>
#include <string>

#include "console.h"

namespace {

// Longest number the edit buffer holds.
constexpr size_t MAX_DIGITS = 256;

// The digits of text from its start, wrapping to 16 bits.
uint16_t digits_value(const char* text) {
    uint16_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = uint16_t(value * 10u + uint16_t(*text - '0'));
    return value;
}

void erase_char() { std::fputs("\b \b", stdout); }

}   // namespace

int16_t decimal_value(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    const uint16_t magnitude = digits_value(text);
    return int16_t(negative ? uint16_t(0u - magnitude) : magnitude);
}

int32_t prompt_number(const char* prompt, int32_t default_value) {
    std::string buffer = std::to_string(default_value);
    std::fputs(prompt, stdout);
    std::fputs(buffer.c_str(), stdout);
    bool first_digit = true;
    for (;;) {
        const int key = console_read_key(false);
        if (key == KEY_ENTER || key == KEY_END_OF_INPUT) break;
        if (key == KEY_CTRL_C) return default_value;
        if (key == KEY_BACKSPACE) {
            if (!buffer.empty()) {
                erase_char();
                buffer.pop_back();
            }
            continue;
        }
        if (key < '0' || key > '9') continue;
        if (first_digit) {
            for (size_t i = 0; i < buffer.size(); ++i) erase_char();
            buffer.clear();
            first_digit = false;
        }
        if (buffer.size() >= MAX_DIGITS) continue;
        std::fputc(key, stdout);
        buffer.push_back(char(key));
    }
    std::fputc('\n', stdout);
    const int16_t value = int16_t(digits_value(buffer.c_str()));
    return value < 0 ? default_value : value;
}

Placement prompt_placement(const Placement& current, bool first_line_at_top) {
    Placement p;
    p.left = prompt_number("Enter new left offset:  ", current.left);
    p.top = prompt_number(first_line_at_top ? "Enter new top offset:  " : "Enter new bottom offset:  ", current.top);
    p.width = prompt_number("Enter new image width:  ", current.width);
    p.height = prompt_number("Enter new image height:  ", current.height);
    std::fflush(stdout);
    // The terminal leaves raw mode again, so Ctrl-C interrupts the work.
    console_restore();
    return p;
}

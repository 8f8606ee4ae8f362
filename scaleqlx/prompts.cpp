// Number prompts with the shown default, and the 16-bit decimal conversion.
#include "scaleqlx/prompts.h"

#include <cstdio>
#include <string>

#include "platform/console.h"

namespace {

// Longest number the edit buffer holds.
constexpr size_t MAX_DIGITS = 256;

// Backspace only moves the cursor left, so a space overwrites the character and a second backspace
// returns to its place.
void erase_char() { std::fputs("\b \b", stdout); }

}   // namespace

bool field_number(const char* text, int32_t& value) {
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '+') ++text;
    // At least one digit is required, so empty text, a lone + and -5 all fail here.
    if (*text < '0' || *text > '9') return false;
    uint32_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10u + uint32_t(*text - '0');
        // Checked after each digit, so v is at most 65535 before the next multiplication and 32
        // bits cannot overflow, however long the text.
        if (v > FIELD_MAX) return false;
    }
    if (*text != '\0') return false;
    value = int32_t(v);
    return true;
}

int32_t prompt_number(const char* prompt, int32_t default_value) {
    std::string buffer = std::to_string(default_value);
    std::fputs(prompt, stdout);
    std::fputs(buffer.c_str(), stdout);
    bool first_digit = true;
    for (;;) {
        const int key = console_read_key(false);
        if (key == KEY_ENTER || key == KEY_END_OF_INPUT) break;
        // Edits are dropped and only this prompt ends; prompt_placement goes on to its next one.
        if (key == KEY_CTRL_C) return default_value;
        if (key == KEY_BACKSPACE) {
            if (!buffer.empty()) {
                erase_char();
                buffer.pop_back();
            }
            continue;
        }
        if (key < '0' || key > '9') continue;
        // Backspace leaves first_digit set: with 640 shown, Backspace then 5 erases the remaining
        // 64 and gives 5, not 645.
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
    // Tested before the conversion, because field_number rejects empty text and the default would
    // come back instead of 0.
    if (buffer.empty()) return 0;
    int32_t value = 0;
    return field_number(buffer.c_str(), value) ? value : default_value;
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

// The scaler's keyboard prompts for the new position and size, and the
// decimal conversion its numbers share.
#pragma once

#include <cstdint>

// The largest position or size: the header's origin and size fields are
// 16-bit unsigned.
inline constexpr uint32_t FIELD_MAX = 65535;

// A whole decimal number from 0 to FIELD_MAX, as the command line and the
// prompts take them: leading blanks and a + sign allowed, nothing after the
// digits.  false (value unchanged) for any other text.
bool field_number(const char* text, int32_t& value);

// Prints prompt and the default, then edits the number with keys read
// without echo: digits replace the shown default (the first digit erases
// it) and are echoed, Backspace erases the last character, Enter (or the
// end of input) accepts, Ctrl-C returns the default at once.  An empty
// buffer gives 0; a number above FIELD_MAX gives the default.
int32_t prompt_number(const char* prompt, int32_t default_value);

// New origin and size of the picture.
struct Placement {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The four prompts in their order, each offering the current value; the
// second asks for the top offset when the first stored line is the top
// one, otherwise for the bottom offset.  A terminal is back in its normal
// mode afterwards.
Placement prompt_placement(const Placement& current, bool first_line_at_top);

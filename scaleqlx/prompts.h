// The scaler's keyboard prompts for the new position and size, and the
// decimal conversion its numbers share.
#pragma once

#include <cstdint>

// A decimal integer as the command line gives it: leading blanks and one
// sign allowed, conversion stops at the first non-digit, no digits give 0,
// and the value wraps to 16 bits.
int16_t decimal_value(const char* text);

// Prints prompt and the default, then edits the number with keys read
// without echo: digits replace the shown default (the first digit erases
// it) and are echoed, Backspace erases the last character, Enter (or the
// end of input) accepts, Ctrl-C returns the default at once.  The typed
// number wraps to 16 bits; a negative result gives the default.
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

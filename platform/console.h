// Console services: keys and lines from standard input through one buffered
// reader, raw mode on a terminal (restored on every exit path), screen clearing.
#pragma once

#include <string>

// Key codes as the programs see them.  Enter arrives as 13 or 10 and
// Backspace as 8 or 127; both are reported in their first form.
inline constexpr int KEY_ENTER = 13;
inline constexpr int KEY_BACKSPACE = 8;
inline constexpr int KEY_ESCAPE = 27;
inline constexpr int KEY_CTRL_C = 3;
inline constexpr int KEY_END_OF_INPUT = -1;   // standard input is exhausted

// Reads one key.  On a terminal the terminal is put in raw mode first and
// stays there until a line read or the end of the program.  With echo set,
// a printable key (32 to 126) is written back to standard output.
// Returns 0..255 (Enter and Backspace normalised) or KEY_END_OF_INPUT.
int console_read_key(bool echo);

// Reads one line (the terminal in its normal mode), without its line end.
// Returns 0, or -1 when the input ended before any byte (line is then empty).
int console_read_line(std::string& line);

// Writes one character to standard output.
void console_write_char(char c);

// ESC[H ESC[2J when standard output is a terminal, nothing otherwise.
void console_clear_screen();

// Puts the terminal back the way it was found; safe to call at any time.
// Installed for normal exit and SIGINT/SIGTERM/SIGHUP on first raw use.
void console_restore();

// Test hook: forget buffered input (used after standard input is replaced).
void console_reset_for_tests();

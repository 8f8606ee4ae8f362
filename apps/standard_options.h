// --help and --version, which every program answers: the usage text on the
// standard output with status 0, or the line "PROGRAM version X.Y.Z".
#pragma once

#include <optional>

enum class StandardOption { none, help, version };

// What the first argument asks for: exactly "--help" or "--version".  For
// the programs whose own options are letters, switches or words of another
// form, so a file of such a name is reached as ./--help.
StandardOption standard_option(int argc, const char* const* argv);

// Prints "PROGRAM version X.Y.Z" on the standard output.
void print_version_line(const char* program);

// Flushes the standard output: 0 when all that was written reached it, else
// 1 (a --help piped into a closed pipe or a full disk is no success).
int standard_output_status();

// Answers a first argument --help (print_usage, which writes the usage text
// on the standard output) or --version.  The exit status to end with, or
// nothing when the first argument is neither.
std::optional<int> answer_standard_option(int argc, const char* const* argv, const char* program,
                                          void (*print_usage)());

// How a program writes down its failures: each program (and each shared
// piece that fails on its own) has one enum class of failures whose first
// value, `ok`, is success, and one table giving each failure its text and
// the stream it goes to.  The frame prints a failure where it belongs.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>
#include <string>

// Where a failure's text goes.
enum class Channel : unsigned char { out, err };

// One row of a failure table: the text, in which each "%s" stands for the
// next detail given when it is printed (a name, a value), and its stream.
struct FailureText {
    const char* text;
    Channel channel;
};

// The text with its details put in, in order; a "%s" without a detail is
// left empty.
std::string failure_text(const FailureText& row, const std::vector<std::string>& details = {});

// Prints the row's text, with its details, on the row's stream.
void print_failure(const FailureText& row, const std::vector<std::string>& details = {});

// The row of failure `f` in a table indexed by the enum's values.
template <typename Failure, size_t N>
constexpr const FailureText& failure_row(const FailureText (&table)[N], Failure f) {
    return table[static_cast<size_t>(f)];
}

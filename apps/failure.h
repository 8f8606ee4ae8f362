// How a program writes down its failures: each program (and each shared
// piece that fails on its own) has one enum class of failures whose first
// value, `ok`, is success, and one table giving each failure its text and
// the stream it goes to.  The frame prints a failure where it belongs.
//
// Both come from one list, so that they cannot drift apart: a macro
// NAME_LIST(X) with one entry X(value, row) per failure, ok first, each row
// a FailureText (or another table's row).  QLX_FAILURE_NAME makes the
// enum's values of it, QLX_FAILURE_ROW the table's rows, in the same order
// (in the list's definition every line but the last ends in a backslash):
//
//   #define SCALE_FAILURE_LIST(X)
//       X(ok, {"", Channel::out})
//       /* the input cannot be opened */
//       X(cannot_open, {"Can not open %s\n", Channel::out})
//   enum class ScaleFailure { SCALE_FAILURE_LIST(QLX_FAILURE_NAME) };
//   inline constexpr FailureText SCALE_TEXTS[] = {SCALE_FAILURE_LIST(QLX_FAILURE_ROW)};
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

#define QLX_FAILURE_NAME(value, ...) value,
#define QLX_FAILURE_ROW(value, ...) __VA_ARGS__,

// A shared piece's own list of failures, X(name, text) with ok first (the
// PNG and netpbm readers'), taken whole into a program's list: the list
// then has a second parameter for the piece's entries, whose rows
// QLX_FAILURE_ERR_ROW makes, each text on the error output.  The program's
// enum begins with the piece's values, so that one converts into the other:
//   #define PAM_TO_QLX_FAILURE_LIST(X, READ)
//       NETPBM_READ_ERROR_LIST(READ)
//       X(cannot_write, {"%s", Channel::err})
//   enum class PamToQlxFailure { PAM_TO_QLX_FAILURE_LIST(QLX_FAILURE_NAME, QLX_FAILURE_NAME) };
//   inline constexpr FailureText PAM_TO_QLX_TEXTS[] = {PAM_TO_QLX_FAILURE_LIST(QLX_FAILURE_ROW, QLX_FAILURE_ERR_ROW)};
#define QLX_FAILURE_ERR_ROW(value, text) {text, Channel::err},

// The row a value outside its table stands for (a failure list and the
// table it is looked up in that do not belong together).
inline constexpr FailureText UNKNOWN_FAILURE = {"unknown failure\n", Channel::err};

// The row of failure `f` in a table indexed by the enum's values;
// UNKNOWN_FAILURE for a value past the table's end.
template <typename Failure, size_t N>
constexpr const FailureText& failure_row(const FailureText (&table)[N], Failure f) {
    const auto i = static_cast<size_t>(f);
    return i < N ? table[i] : UNKNOWN_FAILURE;
}

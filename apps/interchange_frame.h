// The frame of the interchange programs (qlx2png, png2qlx, qlxtopam,
// pamtoqlx): --help and --version, the command line (flag words and -o
// OUT), the input and output files, the test that an input is of the
// program's kind, the per-file loop and every message.
// A program gives its flags and its job; the job converts one open input
// into one open output and returns a row of its own failure table.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "apps/failure.h"
#include "apps/input_kinds.h"
#include "apps/word_options.h"

// Which files a program converts.
enum class InterchangeInputs {
    // qlx2png, png2qlx: one or more named files, each to the base name of
    // its input with the program's extension beside it, or to -o OUT (one
    // file only).
    named_files,
    // qlxtopam, pamtoqlx: the netpbm way, one file or the standard input
    // (no name, or "-") to the standard output or to -o OUT.
    one_or_standard,
};

struct InterchangeProgram {
    const char* name;                 // in every message and in --version
    void (*print_usage)(FILE* out);   // the usage text: --help on the standard output, else the error output
    // The program's own options: flag words, given with one dash or two and
    // compared exactly (letter case counts).
    std::vector<WordOption> flags = {};
    InterchangeInputs inputs = InterchangeInputs::named_files;
    const char* extension = "";   // named_files: the output's extension, ".png"
    // What the program reads.  A QLX input named without an extension is
    // looked for with the default extensions (apps/file_names.h).
    InputKind input = InputKind::qlx;
};

// What a job reports beside its failure: the details its failure's text
// takes (in order), and notices (what was dropped or not trusted), each
// printed as a line of its own.
struct JobReport {
    std::vector<std::string> details;
    std::vector<std::string> notices;
};

// How a job hands a failure to the frame, the one way for every program:
// the job returns a value of its own failure enum (ok on success), whose
// text is a row of its table (apps/failure.h; a shared reader's failures
// are rows of it too), and puts the values that text's "%s"s take into
// report.details; main turns the value into the row with job_failure.  A
// job whose output could not be written need not say so itself: the frame
// sees the stream's error and names its cause.
template <typename Failure, size_t N>
const FailureText* job_failure(const FailureText (&table)[N], Failure failure) {
    return failure == Failure::ok ? nullptr : &failure_row(table, failure);
}

// One conversion from in to out (both buffered streams that the frame owns
// and closes; in is of the program's kind as far as the test of
// apps/input_kinds.h sees).  nullptr on success, else the row of the
// job's failure, whose text follows "PROGRAM: NAME: " on its stream.
// Every detail and notice is printed escaped (bytes from the input cannot
// reach the terminal raw).  Notices, and details that begin or end the
// text (a library's or libpng's sentence), are shown as clauses: a first
// capital of a word in lower case and a closing period dropped, so that
// every line reads "PROGRAM: NAME: what is wrong"; a detail inside the
// text (a value, a byte of the input) is shown as it is.
using InterchangeJob = std::function<const FailureText*(FILE* in, FILE* out, JobReport& report)>;

// The frame's own failures; their texts take the program, then (for a
// file's failure) the name shown.
#define FRAME_FAILURE_LIST(X)                                                            \
    X(ok, {"", Channel::err})                                                            \
    X(unknown_option, {"%s: unknown option %s\n", Channel::err})                         \
    X(output_name_missing, {"%s: -o needs the name of the output file\n", Channel::err}) \
    X(one_input_only, {"%s: only one input file can be given\n", Channel::err})          \
    X(one_output_for_many, {"%s: -o names the output of one file only\n", Channel::err}) \
    X(no_input, {"%s: no file to convert\n", Channel::err})                              \
    /* details: the name, why it cannot be opened */                                     \
    X(cannot_open_input, {"%s: %s: %s\n", Channel::err})                                 \
    X(input_is_folder, {"%s: %s: it is a folder\n", Channel::err})                       \
    /* details: the name, the kind the program reads, why the input is not of it */      \
    X(input_of_other_kind, {"%s: %s: it is not a %s file: %s\n", Channel::err})          \
    X(output_is_input, {"%s: %s: it is the input file\n", Channel::err})                 \
    X(output_is_folder, {"%s: %s: it is a folder\n", Channel::err})                      \
    X(cannot_create_output, {"%s: %s: %s\n", Channel::err})                              \
    X(cannot_write_output, {"%s: %s: cannot write the output: %s\n", Channel::err})      \
    /* details: the input, its output, the earlier input that made it */                 \
    X(output_made_this_run, {"%s: %s: its output %s was made from %s in this run and is left as it is\n", Channel::err})
enum class FrameFailure { FRAME_FAILURE_LIST(QLX_FAILURE_NAME) };
inline constexpr FailureText FRAME_TEXTS[] = {FRAME_FAILURE_LIST(QLX_FAILURE_ROW)};

// What converting one file came to, as the frame prints it: each line
// without the "PROGRAM: " that opens it and without its newline, so
// "NAME: what" with NAME the shown (escaped) name of the input, or of the
// output when the output is at fault.
struct InterchangeOutcome {
    bool converted = false;
    std::vector<std::string> notices;         // the job's notices, printed first, on the error output
    std::string failure;                      // the failure's line; empty when converted
    Channel failure_channel = Channel::err;   // where the failure's line is printed
};

// One named input file converted into the named output file (not empty)
// exactly as the program's run converts it, from opening the input to
// committing the output (complete or absent), with the program's messages
// returned instead of printed.  The extension lookup of QLX names and the
// outputs a run has made are the caller's.
InterchangeOutcome convert_interchange_file(const InterchangeProgram& program, const std::string& input,
                                            const std::string& output, const InterchangeJob& job);

// The whole run: interrupt handlers, --help/--version (also -help and
// -version, anywhere before "--"), the command line (a wrong one: its
// message, then the usage text on the error output, status 1), then each
// input converted by job.  An input that is not of the program's kind is
// refused before its output is looked at (on a stream that cannot seek,
// the first bytes decide and are then handed on to the job).
// Outputs are complete or absent: a named output is written under a
// temporary name and renamed (a device or FIFO written directly, a link
// followed).  The standard output gets the bytes as they come; when it is a
// regular file a failure cuts it back to where it stood, on a pipe a failed
// picture stays short.  Two inputs of one run whose base names are the same
// (a.1.qlx, a.2.qlx) would write one output: the later one is refused.
// Exit status 0 when every file was converted, 1 when any failed.
int run_interchange_program(int argc, const char* const* argv, const InterchangeProgram& program,
                            const InterchangeJob& job);

// The interchange programs' frame: command line, files, input test, loop and messages.
#include "apps/interchange_frame.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/file_names.h"
#include "apps/letter_options.h"
#include "apps/output_file.h"
#include "apps/standard_options.h"
#include "apps/stream_buffer.h"
#include "platform/escape.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace {

// The standard streams' buffers live as long as the program: they are
// flushed at exit, after every local is gone.
char stdout_buffer[STREAM_BUFFER_SIZE];
char stdin_buffer[STREAM_BUFFER_SIZE];

struct CommandLine {
    std::vector<std::string> inputs;
    std::string output;   // -o OUT; empty: by the input's name, or the standard output
};

void print_frame(const InterchangeProgram& program, FrameFailure failure, std::vector<std::string> details = {}) {
    details.insert(details.begin(), program.name);
    print_failure(failure_row(FRAME_TEXTS, failure), details);
}

// A job's detail or notice as the frame prints it: escaped, since it may
// quote the input's bytes, and as a clause of "PROGRAM: NAME: ...", so the
// library's sentences ("Data ends early.") read like the frame's own.  An
// initial of a word in lower case ("Image type ...") becomes lower case; a
// name in capitals ("IHDR") stays.
std::string shown_clause(const std::string& text) {
    std::string shown = escape_bytes(text, EscapeStyle::name);
    if (shown.size() >= 2 && shown[0] >= 'A' && shown[0] <= 'Z' && (shown[1] < 'A' || shown[1] > 'Z'))
        shown[0] = char(shown[0] - 'A' + 'a');
    if (!shown.empty() && shown.back() == '.') shown.pop_back();
    return shown;
}

// Options are the flag words, -o OUT, and help and version (which end the
// reading: `asked` says which), anywhere until "--".
FrameFailure parse_command_line(int argc, const char* const* argv, const InterchangeProgram& program, CommandLine& line,
                                std::string& bad_option, StandardOption& asked) {
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options_end || arg[0] != '-' || arg[1] == '\0') {
            line.inputs.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_end = true;
            continue;
        }
        const char* word = arg[1] == '-' ? arg + 2 : arg + 1;
        if (std::strcmp(word, "help") == 0 || std::strcmp(word, "version") == 0) {
            asked = word[0] == 'h' ? StandardOption::help : StandardOption::version;
            return FrameFailure::ok;
        }
        if (std::strcmp(word, "o") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return FrameFailure::output_name_missing;
            line.output = argv[++i];
            continue;
        }
        bool matched = false;
        for (const WordOption& f : program.flags) {
            if (std::strcmp(word, f.word) == 0) {
                *f.flag = true;
                matched = true;
            }
        }
        if (!matched) {
            bad_option = shown_name(arg);
            return FrameFailure::unknown_option;
        }
    }
    if (program.inputs == InterchangeInputs::one_or_standard) {
        if (line.inputs.size() > 1) return FrameFailure::one_input_only;
        return FrameFailure::ok;
    }
    if (line.inputs.empty()) return FrameFailure::no_input;
    if (!line.output.empty() && line.inputs.size() > 1) return FrameFailure::one_output_for_many;
    return FrameFailure::ok;
}

// The standard output as an output: where a regular file stood before, so
// that a failure can cut it back.
struct StandardOutput {
    bool regular = false;
    off_t start = 0;
};

StandardOutput standard_output_start() {
    StandardOutput s;
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
        // appended output starts at the end, whatever the offset says
        const int flags = fcntl(STDOUT_FILENO, F_GETFL);
        const off_t at = flags >= 0 && (flags & O_APPEND) ? st.st_size : lseek(STDOUT_FILENO, 0, SEEK_CUR);
        s.regular = at >= 0;
        s.start = at >= 0 ? at : 0;
    }
    std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    return s;
}

// What is still in the buffer never goes out; a regular file is cut back.
void standard_output_abandon(const StandardOutput& s) {
    __fpurge(stdout);
    if (s.regular && ftruncate(STDOUT_FILENO, s.start) == 0) lseek(STDOUT_FILENO, s.start, SEEK_SET);
}

// A frame failure's line as the frame prints it, after "PROGRAM: " and
// without the newline.
std::string frame_line(const InterchangeProgram& program, FrameFailure failure, std::vector<std::string> details) {
    details.insert(details.begin(), program.name);
    std::string line = failure_text(failure_row(FRAME_TEXTS, failure), details);
    line.erase(0, std::strlen(program.name) + 2);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// The job's notices as lines of the outcome.
void add_notices(InterchangeOutcome& outcome, const std::string& shown, const JobReport& report) {
    for (const std::string& notice : report.notices) outcome.notices.push_back(shown + ": " + shown_clause(notice));
}

// The job's failure as a line of the outcome: each "%s" of its text
// filled with a detail, a clause where it begins or ends the text.
void set_job_failure(InterchangeOutcome& outcome, const std::string& shown, const FailureText& row,
                     const JobReport& report) {
    std::vector<std::string> details;
    auto next = report.details.begin();
    const std::string_view text = row.text;
    for (size_t at = text.find("%s"); at != std::string_view::npos && next != report.details.end();
         at = text.find("%s", at + 2), ++next)
        details.push_back(at == 0 || at + 2 == text.size() ? shown_clause(*next)
                                                           : escape_bytes(*next, EscapeStyle::name));
    outcome.failure = shown + ": " + failure_text(row, details);
    outcome.failure_channel = row.channel;
}

InterchangeOutcome failed(std::string line) {
    InterchangeOutcome outcome;
    outcome.failure = std::move(line);
    return outcome;
}

// A stream that cannot seek, after the bytes its test read: those bytes
// again, then the rest of the stream, so the job reads it from its start.
struct StartedStream {
    std::vector<uint8_t> start;
    size_t at = 0;
    FILE* rest = nullptr;
};

ssize_t read_started(void* cookie, char* buffer, size_t size) {
    StartedStream& s = *static_cast<StartedStream*>(cookie);
    if (s.at < s.start.size()) {
        const size_t n = std::min(size, s.start.size() - s.at);
        std::memcpy(buffer, s.start.data() + s.at, n);
        s.at += n;
        return ssize_t(n);
    }
    const size_t n = std::fread(buffer, 1, size, s.rest);
    if (n == 0 && std::ferror(s.rest)) return -1;
    return ssize_t(n);
}

// Whether in is of the program's kind (reason: why not).  A regular file is
// tested whole and read again from its start; from any other stream the
// first bytes are read, and `started` becomes the stream the job reads.
bool test_input(const InterchangeProgram& program, FILE* in, const struct stat& st, StartedStream& pending,
                FileHolder& started, std::string& reason) {
    if (S_ISREG(st.st_mode) && ftello(in) >= 0) {
        const bool of_kind = test_input_file(program.input, in, uint64_t(st.st_size), reason);
        std::rewind(in);
        return of_kind;
    }
    pending.start.resize(input_kind_start_bytes(program.input));
    pending.start.resize(std::fread(pending.start.data(), 1, pending.start.size(), in));
    pending.rest = in;
    if (!test_input_start(program.input, pending.start.data(), pending.start.size(), reason)) return false;
    started.f = fopencookie(&pending, "rb", cookie_io_functions_t{read_started, nullptr, nullptr, nullptr});
    if (!started) {
        reason = std::strerror(errno);
        return false;
    }
    std::setvbuf(started.f, nullptr, _IOFBF, STREAM_BUFFER_SIZE);
    return true;
}

// The cause of a failed write as the message names it.
std::string write_cause(int error) { return error != 0 ? std::strerror(error) : "the write failed"; }

// One input to one output, the outcome as the frame prints it.
InterchangeOutcome convert_file(const InterchangeProgram& program, const InterchangeJob& job, const std::string& input,
                                bool from_standard, const std::string& output) {
    const std::string shown = from_standard ? "standard input" : shown_name(input);
    const bool to_standard = output.empty();
    const std::string shown_output = to_standard ? "standard output" : shown_name(output);

    std::vector<char> input_buffer;   // outlives the stream that uses it
    FileHolder named_input;
    FILE* in = stdin;
    struct stat input_stat {};
    if (from_standard) {
        if (fstat(STDIN_FILENO, &input_stat) != 0) input_stat = {};
        std::setvbuf(stdin, stdin_buffer, _IOFBF, sizeof stdin_buffer);
    } else {
        named_input.f = std::fopen(input.c_str(), "rb");
        if (!named_input)
            return failed(frame_line(program, FrameFailure::cannot_open_input, {shown, std::strerror(errno)}));
        in = named_input.get();
        if (fstat(fileno(in), &input_stat) != 0 || S_ISDIR(input_stat.st_mode))
            return failed(frame_line(program, FrameFailure::input_is_folder, {shown}));
        input_buffer.resize(STREAM_BUFFER_SIZE);
        std::setvbuf(in, input_buffer.data(), _IOFBF, input_buffer.size());
    }
    StartedStream pending;   // outlives the stream that reads it
    FileHolder started;
    std::string reason;
    if (!test_input(program, in, input_stat, pending, started, reason))
        return failed(
            frame_line(program, FrameFailure::input_of_other_kind, {shown, input_kind_name(program.input), reason}));
    if (started) in = started.get();

    OutputFile named_output;
    FILE* out = stdout;
    StandardOutput standard;
    if (to_standard) {
        standard = standard_output_start();
    } else {
        if (input_stat.st_ino != 0 && names_file(output, input_stat))
            return failed(frame_line(program, FrameFailure::output_is_input, {shown_output}));
        if (output_create(named_output, output) != OutputFailure::ok) {
            const FrameFailure f =
                errno == EISDIR ? FrameFailure::output_is_folder : FrameFailure::cannot_create_output;
            return failed(frame_line(program, f, {shown_output, std::strerror(errno)}));
        }
        out = output_stream(named_output, STREAM_BUFFER_SIZE);
        if (out == nullptr)
            return failed(
                frame_line(program, FrameFailure::cannot_create_output, {shown_output, std::strerror(errno)}));
    }

    InterchangeOutcome outcome;
    JobReport report;
    if (const FailureText* failure = job(in, out, report)) {
        const int write_error = errno;   // what the failed write left, when a write failed
        const bool not_written = std::ferror(out) != 0;
        if (to_standard) standard_output_abandon(standard);
        add_notices(outcome, shown, report);
        if (not_written)
            outcome.failure =
                frame_line(program, FrameFailure::cannot_write_output, {shown_output, write_cause(write_error)});
        else
            set_job_failure(outcome, shown, *failure, report);
        return outcome;   // a named output discards itself
    }
    const bool written = to_standard ? std::fflush(stdout) == 0 && !std::ferror(stdout)
                                     : output_commit(named_output) == OutputFailure::ok;
    if (!written) {
        const int write_error = errno;
        if (to_standard) standard_output_abandon(standard);
        return failed(frame_line(program, FrameFailure::cannot_write_output, {shown_output, write_cause(write_error)}));
    }
    add_notices(outcome, shown, report);
    outcome.converted = true;
    return outcome;
}

// One input to one output, its lines printed.  true when the output is
// complete.
bool convert_one(const InterchangeProgram& program, const InterchangeJob& job, const std::string& input,
                 bool from_standard, const std::string& output) {
    const InterchangeOutcome outcome = convert_file(program, job, input, from_standard, output);
    for (const std::string& notice : outcome.notices) std::fprintf(stderr, "%s: %s\n", program.name, notice.c_str());
    if (!outcome.converted)
        std::fputs((std::string(program.name) + ": " + outcome.failure + "\n").c_str(),
                   outcome.failure_channel == Channel::out ? stdout : stderr);
    return outcome.converted;
}

// A regular file this run has written, and the input it was made from.
struct MadeOutput {
    std::string input;
    dev_t input_device;
    ino_t input_inode;
    dev_t device;
    ino_t inode;
};

// The earlier output that output names, when it was made from another
// input (the same input given twice is simply converted again).
const MadeOutput* made_from_another_input(const std::vector<MadeOutput>& made, const std::string& input,
                                          const std::string& output) {
    struct stat out_st, in_st;
    if (made.empty() || stat(output.c_str(), &out_st) != 0) return nullptr;
    const bool input_known = stat(input.c_str(), &in_st) == 0;
    for (const MadeOutput& m : made) {
        if (m.device != out_st.st_dev || m.inode != out_st.st_ino) continue;
        if (input_known && m.input_device == in_st.st_dev && m.input_inode == in_st.st_ino) return nullptr;
        return &m;
    }
    return nullptr;
}

// The file a named input stands for: a QLX picture named without an
// extension is looked for with the default extensions; a name that finds
// nothing stays as typed (its open then says why).
std::string found_input(const InterchangeProgram& program, const std::string& typed) {
    std::string name = typed;
    if (program.input == InputKind::qlx && name != "-" && !resolve_file_name(name)) name = typed;
    return name;
}

}   // namespace

InterchangeOutcome convert_interchange_file(const InterchangeProgram& program, const std::string& input,
                                            const std::string& output, const InterchangeJob& job) {
    return convert_file(program, job, input, false, output);
}

int run_interchange_program(int argc, const char* const* argv, const InterchangeProgram& program,
                            const InterchangeJob& job) {
    install_interrupt_handlers();
    CommandLine line;
    std::string bad_option;
    StandardOption asked = StandardOption::none;
    const FrameFailure parsed = parse_command_line(argc, argv, program, line, bad_option, asked);
    if (asked != StandardOption::none) {
        if (asked == StandardOption::help)
            program.print_usage(stdout);
        else
            print_version_line(program.name);
        return standard_output_status();
    }
    if (parsed != FrameFailure::ok) {
        print_frame(program, parsed, {bad_option});
        program.print_usage(stderr);
        return 1;
    }
    if (program.inputs == InterchangeInputs::one_or_standard) {
        const std::string input = line.inputs.empty() ? std::string("-") : found_input(program, line.inputs[0]);
        return convert_one(program, job, input, input == "-", line.output) ? 0 : 1;
    }
    int status = 0;
    std::vector<MadeOutput> made;
    for (const std::string& typed : line.inputs) {
        const std::string input = found_input(program, typed);
        const std::string output = line.output.empty() ? picture_base_name(input) + program.extension : line.output;
        if (const MadeOutput* earlier = made_from_another_input(made, input, output)) {
            print_frame(program, FrameFailure::output_made_this_run,
                        {shown_name(input), shown_name(output), shown_name(earlier->input)});
            status = 1;
            continue;
        }
        if (!convert_one(program, job, input, false, output)) {
            status = 1;
            continue;
        }
        struct stat in_st, out_st;
        if (stat(input.c_str(), &in_st) == 0 && stat(output.c_str(), &out_st) == 0 && S_ISREG(out_st.st_mode))
            made.push_back({input, in_st.st_dev, in_st.st_ino, out_st.st_dev, out_st.st_ino});
    }
    return status;
}

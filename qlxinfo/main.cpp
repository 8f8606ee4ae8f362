// qlxinfo: shows what is inside QLX files, as text or as JSON, without
// changing them.  Exit status 0 when every file was read as a QLX file, 1
// when any could not be opened or is not one; inconsistencies are warnings.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/standard_options.h"
#include "apps/terminal_image.h"
#include "apps/word_options.h"
#include "apps/file_names.h"
#include "platform/escape.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "qlxinfo/inspect.h"
#include "qlxinfo/report_json.h"
#include "qlxinfo/report_text.h"

namespace {

// Streams are read through a larger buffer than stdio's default.
constexpr size_t STREAM_BUFFER = 64 * 1024;

const char* const USAGE_LINES[] = {
    "Usage: qlxinfo [options] file1 [file2...]",
    "  where options can be:",
    "    -json\t\tprint one JSON object per file (an array for several)",
    "    -stamp\t\tdraw the postage stamp in the terminal",
    "    --help\t\tprint this text",
    "    --version\t\treport version number",
};

void print_usage(FILE* out) {
    for (const char* line : USAGE_LINES) std::fprintf(out, "%s\n", line);
}

struct Run {
    bool json = false;
    bool stamp = false;
    bool printed = false;     // a text report is on the output already
    JsonArrayPrinter array;   // several files with -json
    bool several = false;
};

void emit_json(Run& run, const Json& value) {
    if (run.several) {
        json_array_add(run.array, value);
    } else {
        print_json(stdout, value);
    }
}

// A file that cannot be read: its message on the error output (and its
// object among the JSON output).
bool skip_file(Run& run, const std::string& name, const char* key, const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    if (run.json) emit_json(run, error_json(name, key, message));
    return false;
}

// Reports one named file; false when it could not be opened or is no QLX file.
bool report_file(Run& run, const std::string& typed) {
    std::string name = typed;
    FileStatus status;
    if (resolve_file_name(name, &status) != 1)
        return skip_file(run, typed, "not_found", "Unable to open image file " + shown_name(typed));
    const std::string unreadable = "Unable to read image file " + shown_name(name);
    if (!status.is_regular) return skip_file(run, name, "unreadable", unreadable);
    std::vector<char> buffer(STREAM_BUFFER);   // declared first: outlives the stream
    FileHolder in(std::fopen(name.c_str(), "rb"));
    struct stat st;
    if (!in || fstat(fileno(in.get()), &st) != 0) return skip_file(run, name, "unreadable", unreadable);
    std::setvbuf(in.get(), buffer.data(), _IOFBF, buffer.size());

    InspectOptions options;
    options.stamp_picture = run.stamp;
    InspectReport report;
    inspect_file(in.get(), uint64_t(st.st_size), options, report);
    if (!report.is_qlx) {
        std::fprintf(stderr, "%s is not a QLX file: %s.\n", shown_name(name).c_str(), report.not_qlx_reason.c_str());
        if (run.json) emit_json(run, report_json(name, report));
        return false;
    }
    if (run.json) {
        emit_json(run, report_json(name, report));
        return true;
    }
    TextOptions text;
    text.draw_stamp = run.stamp;
    if (isatty(STDOUT_FILENO)) {
        terminal_size(STDOUT_FILENO, text.max_columns, text.max_lines);
        if (text.max_lines > 1) --text.max_lines;   // room for the prompt after it
    }
    if (run.printed) std::printf("\n");
    run.printed = true;
    print_text_report(stdout, name, report, text);
    return true;
}

}   // namespace

int main(int argc, char** argv) {
    install_interrupt_handlers();
    Run run;
    bool help = false, version = false;
    std::vector<std::string> names;
    const WordOptionsResult parsed = parse_word_options(
        argc, argv,
        {{"json", &run.json}, {"stamp", &run.stamp}, {"help", &help}, {"-help", &help}, {"-version", &version}}, names,
        true);
    if (parsed == WordOptionsResult::usage) {
        print_usage(stderr);
        return 1;
    }
    if (parsed == WordOptionsResult::version || version) {
        print_version_line("qlxinfo");
        return standard_output_status();
    }
    if (help) {
        print_usage(stdout);
        return standard_output_status();
    }
    if (names.empty()) {
        print_usage(stderr);
        return 1;
    }

    run.several = run.json && names.size() > 1;
    if (run.several) json_array_begin(run.array, stdout);
    int status = 0;
    for (const std::string& name : names) {
        if (!report_file(run, name)) status = 1;
        std::fflush(stdout);
    }
    if (run.several) json_array_end(run.array);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "qlxinfo: the report could not be written.\n");
        status = 1;
    }
    return status;
}

// qlxinfo's per-file plumbing: the name resolved, the file opened, walked
// and reported; the JSON array around several files.
#include "qlxinfo/report_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "apps/stream_buffer.h"
#include "apps/terminal_image.h"
#include "apps/file_names.h"
#include "platform/escape.h"
#include "platform/files.h"
#include "qlxinfo/inspect.h"
#include "qlxinfo/report_json.h"
#include "qlxinfo/report_text.h"

namespace {

// The keys of a file that could not be read among the JSON output.
const char* failure_key(InfoFailure failure) { return failure == InfoFailure::not_found ? "not_found" : "unreadable"; }

struct Run {
    ReportOptions options;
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
InfoFailure skip_file(Run& run, const std::string& name, InfoFailure failure) {
    const FailureText& row = failure_row(INFO_FAILURES, failure);
    print_failure(row, {shown_name(name)});
    if (run.options.json) {
        std::string message = failure_text(row, {shown_name(name)});
        message.pop_back();   // the line end
        emit_json(run, error_json(name, failure_key(failure), message));
    }
    return failure;
}

InfoFailure report_file(Run& run, const std::string& typed) {
    std::string name = typed;
    FileStatus status;
    if (!resolve_file_name(name, &status)) return skip_file(run, typed, InfoFailure::not_found);
    if (!status.is_regular) return skip_file(run, name, InfoFailure::unreadable);
    std::vector<char> buffer(STREAM_BUFFER_SIZE);   // declared first: outlives the stream
    FileHolder in(std::fopen(name.c_str(), "rb"));
    struct stat st;
    if (!in || fstat(fileno(in.get()), &st) != 0) return skip_file(run, name, InfoFailure::unreadable);
    std::setvbuf(in.get(), buffer.data(), _IOFBF, buffer.size());

    InspectOptions options;
    options.stamp_picture = run.options.stamp;
    InspectReport report;
    inspect_file(in.get(), uint64_t(st.st_size), options, report);
    if (!report.is_qlx) {
        print_failure(failure_row(INFO_FAILURES, InfoFailure::not_qlx), {shown_name(name), report.not_qlx_reason});
        if (run.options.json) emit_json(run, report_json(name, report));
        return InfoFailure::not_qlx;
    }
    if (run.options.json) {
        emit_json(run, report_json(name, report));
        return InfoFailure::ok;
    }
    TextOptions text;
    text.draw_stamp = run.options.stamp;
    if (isatty(STDOUT_FILENO)) {
        terminal_size(STDOUT_FILENO, text.max_columns, text.max_lines);
        if (text.max_lines > 1) --text.max_lines;   // room for the prompt after it
    }
    if (run.printed) std::printf("\n");
    run.printed = true;
    print_text_report(stdout, name, report, text);
    return InfoFailure::ok;
}

}   // namespace

int report_files(const std::vector<std::string>& names, const ReportOptions& options) {
    Run run;
    run.options = options;
    run.several = options.json && names.size() > 1;
    if (run.several) json_array_begin(run.array, stdout);
    int status = 0;
    for (const std::string& name : names) {
        if (report_file(run, name) != InfoFailure::ok) status = 1;
        std::fflush(stdout);
    }
    if (run.several) json_array_end(run.array);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        print_failure(failure_row(INFO_FAILURES, InfoFailure::not_reported));
        status = 1;
    }
    return status;
}

// The batch's file jobs: named files opened as the interchange programs'
// frame opens them, converted by the programs' jobs.
#include "python/src/file_jobs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "apps/output_file.h"
#include "apps/stream_buffer.h"
#include "pamtoqlx/qlx_from_netpbm.h"
#include "platform/files.h"
#include "png2qlx/png_to_qlx.h"
#include "qlx2png/qlx_to_png.h"
#include "qlxtopam/pam_from_picture.h"

namespace {

// The row of the job's failure table, nullptr for success.
const FailureText* run_job(FileTarget target, bool png_input, FILE* in, FILE* out, JobReport& report) {
    switch (target) {
        case FileTarget::png:
            return job_failure(QLX_TO_PNG_TEXTS, qlx_to_png(in, out, QlxToPngOptions{}, report));
        case FileTarget::pam:
            return job_failure(QLX_TO_PAM_TEXTS, convert_qlx_to_pam(in, out, report));
        case FileTarget::qlx:
            if (png_input) return job_failure(PNG_TO_QLX_TEXTS, png_to_qlx(in, out, PngToQlxOptions{}, report));
            return job_failure(PAM_TO_QLX_TEXTS, convert_netpbm_to_qlx(in, out, PamToQlxOptions{}, report));
    }
    return nullptr;
}

// Whether the stream starts with the PNG signature; the stream is put back
// at its start.
bool starts_as_png(FILE* in) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, in);
    std::rewind(in);
    return got == sizeof head && std::memcmp(head, signature, sizeof head) == 0;
}

FileJobResult failed(const std::string& text) { return FileJobResult{false, text}; }

void add_notices(std::string& message, const JobReport& report) {
    for (const std::string& notice : report.notices) {
        if (!message.empty()) message += '\n';
        message += notice;
    }
}

}   // namespace

FileJobResult convert_named_file(FileTarget target, const std::string& input, const std::string& output) {
    std::vector<char> input_buffer(STREAM_BUFFER_SIZE);   // outlives the stream that uses it
    FileHolder in;
    in.f = std::fopen(input.c_str(), "rb");
    if (!in) return failed(std::strerror(errno));
    struct stat input_stat {};
    if (fstat(fileno(in.get()), &input_stat) != 0 || S_ISDIR(input_stat.st_mode)) return failed("it is a folder");
    std::setvbuf(in.get(), input_buffer.data(), _IOFBF, input_buffer.size());
    const bool png_input = target == FileTarget::qlx && starts_as_png(in.get());

    if (names_file(output, input_stat)) return failed("its output is the input file");
    OutputFile out;
    if (output_create(out, output) != OutputFailure::ok)
        return failed(errno == EISDIR ? "its output is a folder"
                                      : std::string("cannot create the output: ") + std::strerror(errno));
    FILE* out_stream = output_stream(out, STREAM_BUFFER_SIZE);
    if (out_stream == nullptr) return failed(std::string("cannot create the output: ") + std::strerror(errno));

    JobReport report;
    if (const FailureText* failure = run_job(target, png_input, in.get(), out_stream, report)) {
        FileJobResult result = failed(failure_text(*failure, report.details));
        add_notices(result.message, report);
        return result;   // the output discards itself
    }
    if (output_commit(out) != OutputFailure::ok) return failed("cannot write the output");
    FileJobResult result{true, ""};
    add_notices(result.message, report);
    return result;
}

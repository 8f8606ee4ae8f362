// The batch's file jobs: named files converted by the interchange programs'
// frame, with each program's description and job.
#include "python/src/file_jobs.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/input_kinds.h"
#include "apps/interchange_frame.h"
#include "pamtoqlx/qlx_from_netpbm.h"
#include "platform/files.h"
#include "png2qlx/png_to_qlx.h"
#include "qlx2png/qlx_to_png.h"
#include "qlxtopam/pam_from_picture.h"

namespace {

// Whether the file is png2qlx's: it passes the PNG test, or it passes
// neither that nor the netpbm test and is named as a PNG (so that its
// message says it is not a PNG).  A file that cannot be opened, or is not a
// regular file (whose bytes a test would use up), goes by its name too; the
// frame then says what is wrong.
bool read_by_png2qlx(const std::string& input) {
    const bool png_name = input.size() >= 4 && strcasecmp(input.c_str() + input.size() - 4, ".png") == 0;
    FileHolder in;
    in.f = std::fopen(input.c_str(), "rb");
    struct stat st {};
    if (!in || fstat(fileno(in.get()), &st) != 0 || !S_ISREG(st.st_mode)) return png_name;
    std::string reason;
    if (test_input_file(InputKind::png, in.get(), uint64_t(st.st_size), reason)) return true;
    return png_name && !test_input_file(InputKind::netpbm, in.get(), uint64_t(st.st_size), reason);
}

InterchangeOutcome convert_with(FileTarget target, const std::string& input, const std::string& output) {
    switch (target) {
        case FileTarget::png: {
            // One thread a conversion: the cluster's workers fill the cores.
            QlxToPngOptions options;
            options.png.threads = 1;
            return convert_interchange_file(
                qlx2png_program(options), input, output, [&options](FILE* in, FILE* out, JobReport& report) {
                    return job_failure(QLX_TO_PNG_TEXTS, qlx_to_png(in, out, options, report));
                });
        }
        case FileTarget::pam:
            return convert_interchange_file(
                qlxtopam_program(), input, output, [](FILE* in, FILE* out, JobReport& report) {
                    return job_failure(QLX_TO_PAM_TEXTS, convert_qlx_to_pam(in, out, report));
                });
        case FileTarget::qlx: {
            if (read_by_png2qlx(input)) {
                PngToQlxOptions options;
                return convert_interchange_file(
                    png2qlx_program(options), input, output, [&options](FILE* in, FILE* out, JobReport& report) {
                        return job_failure(PNG_TO_QLX_TEXTS, png_to_qlx(in, out, options, report));
                    });
            }
            PamToQlxOptions options;
            return convert_interchange_file(
                pamtoqlx_program(options), input, output, [&options](FILE* in, FILE* out, JobReport& report) {
                    return job_failure(PAM_TO_QLX_TEXTS, convert_netpbm_to_qlx(in, out, options, report));
                });
        }
    }
    return {};
}

}   // namespace

FileJobResult convert_named_file(FileTarget target, const std::string& input, const std::string& output) {
    const InterchangeOutcome outcome = convert_with(target, input, output);
    FileJobResult result{outcome.converted, ""};
    std::vector<std::string> lines = outcome.notices;
    if (!outcome.converted) lines.push_back(outcome.failure);
    for (const std::string& line : lines) {
        if (!result.message.empty()) result.message += '\n';
        result.message += line;
    }
    return result;
}

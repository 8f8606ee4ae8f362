// pamtoqlx: a netpbm picture (PBM, PGM, PPM or PAM, raw or plain) as a QLX
// file, from a file or the standard input to the standard output (or -o
// NAME): format 2.0 with an extension area and a postage stamp unless told
// otherwise.  Status 0 after a complete file, 1 after any error message.
#include <cstdio>

#include "apps/interchange_frame.h"
#include "pamtoqlx/qlx_from_netpbm.h"

int main(int argc, char* argv[]) {
    PamToQlxOptions options;
    return run_interchange_program(
        argc, argv, pamtoqlx_program(options), [&options](FILE* in, FILE* out, JobReport& report) {
            return job_failure(PAM_TO_QLX_TEXTS, convert_netpbm_to_qlx(in, out, options, report));
        });
}

// qlxtopam: a QLX picture as a netpbm PAM, from a file or the standard input
// to the standard output (or -o NAME), so QLX pictures join netpbm
// pipelines.  Status 0 after a complete picture, 1 after any message.
#include <cstdio>

#include "apps/interchange_frame.h"
#include "qlxtopam/pam_from_picture.h"

int main(int argc, char* argv[]) {
    return run_interchange_program(argc, argv, qlxtopam_program(), [](FILE* in, FILE* out, JobReport& report) {
        return job_failure(QLX_TO_PAM_TEXTS, convert_qlx_to_pam(in, out, report));
    });
}

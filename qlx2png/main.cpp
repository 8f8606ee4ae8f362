// qlx2png: converts QLX pictures to PNG files, losslessly, with their
// fields as PNG chunks (or writes a picture's postage stamp).
//   qlx2png [-o OUT] [-stamp] file...
// Each picture becomes NAME.png beside it (the name cut at the first dot
// of its last part; a later input of the same NAME is refused), or OUT for
// a single file.  Exit status 0 when every file was converted, 1 when any
// failed, 128 + signal when interrupted (nothing left behind).
#include <cstdio>

#include "apps/interchange_frame.h"
#include "qlx2png/qlx_to_png.h"

int main(int argc, char* argv[]) {
    QlxToPngOptions options;
    return run_interchange_program(argc, argv, qlx2png_program(options),
                                   [&options](FILE* in, FILE* out, JobReport& report) {
                                       return job_failure(QLX_TO_PNG_TEXTS, qlx_to_png(in, out, options, report));
                                   });
}

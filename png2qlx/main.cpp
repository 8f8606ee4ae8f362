// png2qlx: converts PNG files to QLX pictures (format 2.0 with an extension
// area and a postage stamp unless told otherwise), their chunks as fields.
//   png2qlx [-rle] [-bottomup] [-noextend] [-nostamp] [-o OUT] file...
// Each PNG becomes NAME.qlx beside it (the name cut at the first dot of
// its last part; a later input of the same NAME is refused), or OUT for a
// single file.  Exit status 0 when every file was converted, 1 when any
// failed, 128 + signal when interrupted (nothing left behind).
#include <cstdio>

#include "apps/interchange_frame.h"
#include "png2qlx/png_to_qlx.h"

int main(int argc, char* argv[]) {
    PngToQlxOptions options;
    return run_interchange_program(argc, argv, png2qlx_program(options),
                                   [&options](FILE* in, FILE* out, JobReport& report) {
                                       return job_failure(PNG_TO_QLX_TEXTS, png_to_qlx(in, out, options, report));
                                   });
}

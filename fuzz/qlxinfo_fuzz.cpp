// libFuzzer target of the inspector: any bytes as a file, walked with the
// stamp converted to RGB, then reported to /dev/null, as the text report
// with the stamp drawn for an odd size and as the JSON object for an even
// one (rendering both doubled the cost of a run).  Files whose
// developer directory declares more than MAX_DEVELOPER_TAGS tags are
// refused: each tag is a section with its lines in the report, and a
// 20 KB file of tags takes milliseconds and reports of a megabyte that
// repeat one line.  The stamp is drawn only when it declares at most
// MAX_STAMP_PIXELS pixels: a stamp of 255 x 255 past the end of a 2 KB
// file is drawn in full (rows cut short read as zeros), 200 KB of
// pixels and 400 KB of report that repeat one row.
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_bounds.h"
#include "fuzz/fuzz_file.h"
#include "qlxinfo/inspect.h"
#include "qlxinfo/report_json.h"
#include "qlxinfo/report_text.h"

namespace {

constexpr uint16_t MAX_DEVELOPER_TAGS = 32;
constexpr uint32_t MAX_STAMP_PIXELS = 32 * 32;

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = std::fopen("/dev/null", "w");
    if (sink == nullptr) return 0;
    FILE* in = fuzz_file(data, size);
    if (!in) return 0;
    const DeclaredTrailer declared = declared_trailer(in, size);
    if (declared.developer_tags > MAX_DEVELOPER_TAGS) {
        std::fclose(in);
        return 0;
    }
    InspectOptions options;
    options.stamp_picture = uint32_t{declared.stamp.width} * declared.stamp.height <= MAX_STAMP_PIXELS;
    std::rewind(in);
    InspectReport report;
    inspect_file(in, size, options, report);
    std::fclose(in);
    if (size % 2 == 0) {
        print_json(sink, report_json("fuzz.qlx", report));
    } else if (report.is_qlx) {
        TextOptions text;
        text.draw_stamp = true;
        print_text_report(sink, "fuzz.qlx", report, text);
    }
    std::fflush(sink);
    return 0;
}

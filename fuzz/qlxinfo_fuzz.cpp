// libFuzzer target of the inspector: any bytes as a file, walked with the
// stamp converted to RGB, then reported both ways (the text report with
// the stamp drawn, and the JSON object) to /dev/null.
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_file.h"
#include "qlxinfo/inspect.h"
#include "qlxinfo/report_json.h"
#include "qlxinfo/report_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = std::fopen("/dev/null", "w");
    if (sink == nullptr) return 0;
    FILE* in = fuzz_file(data, size);
    if (!in) return 0;
    InspectOptions options;
    options.stamp_picture = true;
    InspectReport report;
    inspect_file(in, size, options, report);
    std::fclose(in);
    if (report.is_qlx) {
        TextOptions text;
        text.draw_stamp = true;
        print_text_report(sink, "fuzz.qlx", report, text);
    }
    print_json(sink, report_json("fuzz.qlx", report));
    std::fflush(sink);
    return 0;
}

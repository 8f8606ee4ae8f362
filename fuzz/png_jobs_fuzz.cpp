// libFuzzer target of png2qlx's and qlx2png's jobs: any bytes that start
// with the PNG signature go through the interchange frame's input-kind
// test and png2qlx's whole job (fields, the 5-5-5 check with its second
// pass, the developer block of PNG chunks, the writer) to a memory file,
// whose QLX picture then goes through qlx2png's job (the block read back
// into chunks, the PNG written); any other bytes go through the QLX
// input-kind test and qlx2png's job as a QLX file (its stamp instead of the
// picture for odd sizes), so a developer block of tag 0x504E from the input
// reaches the chunks' reader as it is.  The last byte of a PNG chooses
// png2qlx's switches and whether its stamp is read back.  A fault that does
// not crash is made one: png2qlx failing to write its picture, qlx2png
// failing on what png2qlx wrote, or libpng refusing to write the PNG of a
// picture that could be read (a chunk or value PNG cannot hold) aborts.
// Outputs go to memory files and /dev/null, the PNG compressed on one
// thread.  Bounds, to keep each run short: at most 64 Ki pixels as the
// PNG's IHDR or the QLX header declares them, pictures of at most 1024 x
// 1024, the PNG reader's text and chunks held to 1 MiB each and 4 MiB in
// all.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/input_kinds.h"
#include "fuzz/fuzz_file.h"
#include "png2qlx/png_to_qlx.h"
#include "qlx2png/qlx_to_png.h"

namespace {

constexpr uint64_t MAX_PIXELS = uint64_t{1} << 16;

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint16_t le16(const uint8_t* data, size_t size, size_t at) {
    return at + 1 < size ? uint16_t(data[at] | (data[at + 1] << 8)) : 0;
}

// A read-write memory file, or null.
FILE* memory_file() {
    const int fd = memfd_create("fuzz-output", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "w+b");
    if (f == nullptr) close(fd);
    return f;
}

void kind_tests(InputKind kind, FILE* in, const uint8_t* data, size_t size) {
    std::string reason;
    test_input_file(kind, in, size, reason);
    test_input_start(kind, data, std::min(size, input_kind_start_bytes(kind)), reason);
    std::rewind(in);
}

QlxToPngFailure qlx_to_png_job(FILE* in, FILE* sink, bool stamp) {
    QlxToPngOptions options;
    options.stamp = stamp;
    options.png.threads = 1;
    options.png.level = 1;
    JobReport report;
    const QlxToPngFailure failure = qlx_to_png(in, sink, options, report);
    std::fflush(sink);
    if (failure == QlxToPngFailure::png_failed) {
        std::fprintf(stderr, "qlx2png: libpng refused the PNG: %s\n",
                     report.details.empty() ? "" : report.details[0].c_str());
        std::abort();
    }
    return failure;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = std::fopen("/dev/null", "wb");   // opened in the first run, kept
    if (sink == nullptr) return 0;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const bool png = size >= 8 && std::memcmp(data, signature, 8) == 0;
    if (png) {
        if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0 &&
            uint64_t{be32(data + 16)} * be32(data + 20) > MAX_PIXELS)
            return 0;
    } else if (uint64_t{le16(data, size, 12)} * le16(data, size, 14) > MAX_PIXELS) {
        return 0;
    }
    FILE* in = fuzz_file(data, size);
    if (!in) return 0;
    if (png) {
        kind_tests(InputKind::png, in, data, size);
        PngToQlxOptions options;
        const uint8_t choice = data[size - 1];
        options.rle = (choice & 1) != 0;
        options.bottom_up = (choice & 2) != 0;
        options.no_extend = (choice & 4) != 0;
        options.no_stamp = (choice & 8) != 0;
        options.limits.max_width = 1024;
        options.limits.max_height = 1024;
        options.limits.max_interlaced_bytes = 4u << 20;
        options.limits.max_chunk_bytes = 1u << 20;
        options.limits.max_held_bytes = 4u << 20;
        options.limits.max_inflated_bytes = 8u << 20;
        if (FILE* qlx = memory_file()) {
            JobReport report;
            const PngToQlxFailure made = png_to_qlx(in, qlx, options, report);
            if (made == PngToQlxFailure::cannot_write) {   // a memory file takes any write
                std::fprintf(stderr, "png2qlx could not write the picture: %s\n",
                             report.details.empty() ? "" : report.details[0].c_str());
                std::abort();
            }
            if (made == PngToQlxFailure::ok && std::fflush(qlx) == 0) {
                std::rewind(qlx);
                const bool stamp = (choice & 16) != 0 && !options.no_stamp && !options.no_extend;
                const QlxToPngFailure back = qlx_to_png_job(qlx, sink, stamp);
                // a stamp is left out where the record said the file had none
                if (back != QlxToPngFailure::ok && !(stamp && back == QlxToPngFailure::no_stamp)) {
                    std::fprintf(stderr, "qlx2png failed on png2qlx's output: %d\n", int(back));
                    std::abort();
                }
            }
            std::fclose(qlx);
        }
    } else {
        kind_tests(InputKind::qlx, in, data, size);
        qlx_to_png_job(in, sink, (size & 1) != 0);
    }
    std::fclose(in);
    return 0;
}

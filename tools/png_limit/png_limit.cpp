// qlx_png_limit: times PNG compression of a netpbm picture's rows on one
// core: the rows filtered as qlx2png filters them, then libdeflate alone on
// the whole filtered buffer (the limit), libdeflate on qlx2png's stripes,
// and qlx2png's whole image-data step on one thread and on `threads`.
//   qlx_png_limit PICTURE.pam|ppm|pgm LEVEL [THREADS] [RUNS]
// Prints one line a measure: seconds (median of RUNS) and bytes.
#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/png_deflate.h"

namespace {

// Reads a whole picture into memory and times its compression in steps that can be compared. The
// filter measure also fills the buffer that both libdeflate measures read, so it has to run first.
// image_data starts again from the unfiltered pixels and sends its output to count_bytes, which
// adds to the shared total that image_data resets and returns. The compression jobs leave the byte
// count of their last run in variables of main.
struct Picture {
    uint32_t width = 0, height = 0, depth = 0;
    std::vector<uint8_t> pixels;
};

// P5, P6 or P7 with MAXVAL 255.
bool read_netpbm(const char* path, Picture& p) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    char magic[3] = {};
    if (std::fscanf(f, "%2s", magic) != 1) return false;
    if (std::strcmp(magic, "P7") == 0) {
        char word[32];
        unsigned value = 0;
        // Words that match no branch are passed over one at a time, so MAXVAL and its number need
        // no case and the fields may come in any order.
        while (std::fscanf(f, "%31s", word) == 1 && std::strcmp(word, "ENDHDR") != 0) {
            if (std::strcmp(word, "WIDTH") == 0 && std::fscanf(f, "%u", &value) == 1) p.width = value;
            if (std::strcmp(word, "HEIGHT") == 0 && std::fscanf(f, "%u", &value) == 1) p.height = value;
            if (std::strcmp(word, "DEPTH") == 0 && std::fscanf(f, "%u", &value) == 1) p.depth = value;
        }
    } else {
        unsigned maxval = 0;
        if (std::fscanf(f, "%u %u %u", &p.width, &p.height, &maxval) != 3 || maxval != 255) return false;
        p.depth = magic[1] == '5' ? 1 : 3;
    }
    // One whitespace byte ends the header. Skipping more of them would swallow first pixels whose
    // values happen to be 10 or 32.
    std::fgetc(f);
    p.pixels.resize(size_t(p.width) * p.height * p.depth);
    // A header without DEPTH leaves 0 and an empty buffer, for which a read of 0 bytes would count
    // as complete; hence the test of depth.
    const bool ok = p.depth > 0 && std::fread(p.pixels.data(), 1, p.pixels.size(), f) == p.pixels.size();
    std::fclose(f);
    return ok;
}

using Clock = std::chrono::steady_clock;

template <typename Job>
double median_seconds(int runs, Job job) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        job();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // An even count takes the upper of the two middle times: with 4 runs, index 2. Zero runs would
    // index an empty vector, so main raises the count to at least 1.
    return times[times.size() / 2];
}

size_t collected = 0;
bool count_bytes(void*, const uint8_t*, size_t n) {
    collected += n;
    return true;
}

size_t image_data(const Picture& p, int level, unsigned threads) {
    const size_t rb = size_t(p.width) * p.depth;
    PngDeflate d;
    PngDeflateOptions o;
    o.level = level;
    o.threads = threads;
    collected = 0;
    png_deflate_start(d, rb, p.depth, p.height, o, count_bytes, nullptr);
    for (uint32_t y = 0; y < p.height; ++y) png_deflate_row(d, p.pixels.data() + y * rb);
    png_deflate_finish(d);
    return collected;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qlx_png_limit PICTURE LEVEL [THREADS] [RUNS]\n");
        return 1;
    }
    Picture p;
    if (!read_netpbm(argv[1], p)) {
        std::fprintf(stderr, "qlx_png_limit: cannot read %s\n", argv[1]);
        return 1;
    }
    const int level = std::atoi(argv[2]);
    const unsigned threads = argc > 3 ? unsigned(std::atoi(argv[3])) : png_deflate_threads();
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    const size_t rb = size_t(p.width) * p.depth;
    // A filtered row is its filter-type byte and then rb bytes, so 100 pixels of depth 3 take 301.
    std::vector<uint8_t> filtered(size_t(p.height) * (rb + 1));
    // PNG filters treat the row above the first one as zeros.
    const std::vector<uint8_t> zeros(rb, 0);
    const double filter_s = median_seconds(runs, [&] {
        for (uint32_t y = 0; y < p.height; ++y)
            png_filter_row(p.pixels.data() + y * rb, y == 0 ? zeros.data() : p.pixels.data() + (y - 1) * rb, rb,
                           p.depth, p.depth > 0, filtered.data() + y * (rb + 1));
    });
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, filtered.size()));
    size_t whole = 0;
    const double whole_s = median_seconds(
        runs, [&] { whole = libdeflate_zlib_compress(c, filtered.data(), filtered.size(), out.data(), out.size()); });
    // Counted in whole rows, filter bytes included, so that no stripe starts inside a row.
    const size_t stripe = size_t(png_stripe_rows(rb)) * (rb + 1);
    size_t striped = 0;
    const double striped_s = median_seconds(runs, [&] {
        striped = 0;
        // Each stripe is compressed without the history of the one before it, and over its output,
        // as only sizes are kept. These are raw deflate streams, while the whole-buffer figure
        // includes the zlib header and checksum.
        for (size_t at = 0; at < filtered.size(); at += stripe)
            striped += libdeflate_deflate_compress(c, filtered.data() + at, std::min(stripe, filtered.size() - at),
                                                   out.data(), out.size());
    });
    libdeflate_free_compressor(c);
    size_t one = 0, many = 0;
    const double one_s = median_seconds(runs, [&] { one = image_data(p, level, 1); });
    const double many_s = median_seconds(runs, [&] { many = image_data(p, level, threads); });
    std::printf("filter rows                 %.4f s\n", filter_s);
    std::printf("libdeflate whole buffer     %.4f s %zu bytes\n", whole_s, whole);
    std::printf("libdeflate stripes          %.4f s %zu bytes\n", striped_s, striped);
    std::printf("image data, 1 thread        %.4f s %zu bytes\n", one_s, one);
    std::printf("image data, %u threads      %.4f s %zu bytes\n", threads, many_s, many);
    return 0;
}

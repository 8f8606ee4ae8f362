// qlx_samplegen: writes the generated sample pictures for the demo and the
// benchmarks (photo-like content, no outside files).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "qlx_fixture.h"

static int write_bytes(const std::string& path, const fixture::Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) { std::fprintf(stderr, "qlx_samplegen: cannot create %s\n", path.c_str()); return -1; }
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    if (std::fclose(f) != 0 || !ok) { std::fprintf(stderr, "qlx_samplegen: cannot write %s\n", path.c_str()); return -1; }
    return 0;
}

static int demo(const std::string& dir) {
    mkdir(dir.c_str(), 0755);
    struct Sample { const char* name; uint8_t type; uint8_t depth; };
    const Sample samples[] = {
        {"photo24.qlx", 2, 24}, {"photo32.qlx", 2, 32}, {"photo16.qlx", 2, 16}, {"mapped8.qlx", 1, 8},
        {"grey8.qlx", 3, 8}, {"photo24_rle.qlx", 10, 24}, {"mapped8_rle.qlx", 9, 8}, {"grey8_rle.qlx", 11, 8},
    };
    for (const Sample& s : samples) {
        fixture::Image img = fixture::make_image(s.type, s.depth, 640, 480, 7);
        if (write_bytes(dir + "/" + s.name, fixture::build(img)) != 0) return 1;
    }
    fixture::Image v2 = fixture::make_image(2, 24, 640, 480, 7);
    v2.trailer = fixture::full_trailer(v2);
    if (write_bytes(dir + "/photo24_v2.qlx", fixture::build(v2)) != 0) return 1;
    return 0;
}

// Small pictures of every readable type and depth, old format and 2.0,
// packets within and across lines: the seed inputs of the fuzz targets.
static int seeds(const std::string& dir) {
    mkdir(dir.c_str(), 0755);
    struct Seed { uint8_t type; uint8_t depth; };
    const Seed kinds[] = {{1, 8}, {2, 8}, {2, 16}, {2, 24}, {2, 32}, {3, 8}, {9, 8}, {10, 16}, {10, 24}, {10, 32}, {11, 8}};
    int n = 0;
    for (const Seed& k : kinds) {
        for (int v2 = 0; v2 < 2; ++v2) {
            fixture::Image img = fixture::make_image(k.type, k.depth, 13, 7, uint32_t(n + 1));
            if (v2) img.trailer = fixture::full_trailer(img);
            char name[64];
            std::snprintf(name, sizeof name, "/t%u_d%u%s.qlx", unsigned(k.type), unsigned(k.depth), v2 ? "_v2" : "");
            if (write_bytes(dir + name, fixture::build(img)) != 0) return 1;
            ++n;
        }
    }
    // a picture big enough for a created stamp, and packets across line ends
    fixture::Image big = fixture::make_image(2, 8, 128, 128, 3);
    if (write_bytes(dir + "/stamp128.qlx", fixture::build(big)) != 0) return 1;
    fixture::Image crossing = fixture::make_image(2, 24, 9, 5, 4);
    crossing.header.image_type = 10;
    crossing.image_data = fixture::rle_encode(crossing.image_data, 9, 5, 3, false);
    if (write_bytes(dir + "/crossing.qlx", fixture::build(crossing)) != 0) return 1;
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--demo") == 0) return demo(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0) return seeds(argv[2]);
    if (argc == 6 || (argc == 8 && std::strcmp(argv[6], "--seed") == 0)) {
        const int type = std::atoi(argv[1]), depth = std::atoi(argv[2]);
        const long width = std::atol(argv[3]), height = std::atol(argv[4]);
        const uint32_t seed = argc == 8 ? uint32_t(std::atol(argv[7])) : 1;
        if (width < 1 || width > 65535 || height < 1 || height > 65535) {
            std::fprintf(stderr, "qlx_samplegen: width and height must be 1 to 65535\n");
            return 1;
        }
        fixture::Image img = fixture::make_image(uint8_t(type), uint8_t(depth), uint16_t(width), uint16_t(height), seed);
        return write_bytes(argv[5], fixture::build(img)) == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: qlx_samplegen --demo DIR\n       qlx_samplegen --seeds DIR\n       qlx_samplegen TYPE DEPTH WIDTH HEIGHT OUT.qlx [--seed N]\n");
    return 1;
}

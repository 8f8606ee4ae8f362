// qlx_samplegen: writes the generated sample pictures for the demo and the
// benchmarks (photo-like content, no outside files).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "gravo/binding.h"
#include "gravo/blocks.h"
#include "tests/support/qlx_fixture.h"
#include "gravo/wire.h"

// Builds pictures and request streams in memory and writes each one as a whole file. main picks
// one of three jobs: the demo set, the fuzz seeds, or a single picture described by its arguments.
// The seed job writes its pictures first and then has driver_seeds and viewer_seeds fill two
// directories below its own. Every file goes through write_bytes, which prints the reason of a
// failure itself, so callers only stop and pass on a nonzero result.
static int write_bytes(const std::string& path, const fixture::Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "qlx_samplegen: cannot create %s\n", path.c_str());
        return -1;
    }
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // The close comes first in the test so that it also runs after a short write, and its own
    // result counts because buffered bytes may reach the disk only here.
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "qlx_samplegen: cannot write %s\n", path.c_str());
        return -1;
    }
    return 0;
}

static int demo(const std::string& dir) {
    // The result is ignored because the directory may exist already; if it could not be made, the
    // first write_bytes reports it. Only the last part of the path is created, so the parent must
    // exist.
    mkdir(dir.c_str(), 0755);
    struct Sample {
        const char* name;
        uint8_t type;
        uint8_t depth;
    };
    const Sample samples[] = {
        {"photo24.qlx", 2, 24}, {"photo32.qlx", 2, 32},      {"photo16.qlx", 2, 16},    {"mapped8.qlx", 1, 8},
        {"grey8.qlx", 3, 8},    {"photo24_rle.qlx", 10, 24}, {"mapped8_rle.qlx", 9, 8}, {"grey8_rle.qlx", 11, 8},
    };
    for (const Sample& s : samples) {
        fixture::Image img = fixture::make_image(s.type, s.depth, 640, 480, 7);
        if (write_bytes(dir + "/" + s.name, fixture::build(img)) != 0) return 1;
    }
    // The same arguments as for photo24.qlx, with a trailer added. The trailer is made from the
    // image, so the image has to be complete first.
    fixture::Image v2 = fixture::make_image(2, 24, 640, 480, 7);
    v2.trailer = fixture::full_trailer(v2);
    if (write_bytes(dir + "/photo24_v2.qlx", fixture::build(v2)) != 0) return 1;
    return 0;
}

// One call request to the driver's entry point: the block of code from
// values, then the data its data pointer reads.
static void put_call(fixture::Bytes& out, uint16_t code, const std::vector<uint32_t>& values,
                     const fixture::Bytes& data = {}) {
    std::vector<uint8_t> body;
    put_u16(body, 0x0010);   // the entry point the driver announces
    put_u16(body, 0xC800);
    const std::vector<uint8_t> block = build_block(*operation_layout(code), values);
    body.insert(body.end(), block.begin(), block.end());
    body.insert(body.end(), data.begin(), data.end());
    // The frame is built over the whole body, so its size covers the two words, the block and the
    // data together.
    const std::vector<uint8_t> frame = request_frame(MessageKind::call, body.data(), body.size());
    out.insert(out.end(), frame.begin(), frame.end());
}

static void put_request(fixture::Bytes& out, MessageKind kind, const std::vector<uint8_t>& body = {}) {
    const std::vector<uint8_t> frame = request_frame(kind, body.data(), body.size());
    out.insert(out.end(), frame.begin(), frame.end());
}

// What a client sends the driver: the viewer's start-up and rows of every
// depth, a small board drawn and viewed, and requests it refuses.
static int driver_seeds(const std::string& dir) {
    mkdir(dir.c_str(), 0755);
    // Requests are appended frame after frame, so one file is a whole conversation and the order
    // of the calls below is the order in which they are read.
    fixture::Bytes start;
    GravoRegisters hello;
    hello.ax = GRAVO_DISCOVER_AX;
    put_request(start, MessageKind::interrupt, encode_registers(hello));
    put_call(start, GRAVO_OP_OPEN, {});
    put_call(start, GRAVO_OP_CAPACITY, {});
    put_call(start, GRAVO_OP_L, {1});
    put_call(start, GRAVO_OP_DISPLAY, {1024, 486, 0, 0, 16, 0, 0, 0, 65536, 65536, 0});
    // Both ends are included. The two constants must enclose a run of codes that each take one
    // value, since every one gets the single value 7.
    for (uint16_t code = GRAVO_OP_HP; code <= GRAVO_OP_VB; ++code) put_call(start, code, {7});
    put_call(start, GRAVO_OP_B, {});
    put_call(start, GRAVO_OP_START, {});
    if (write_bytes(dir + "/start.bin", start) != 0) return 1;

    fixture::Bytes rows;
    put_call(rows, GRAVO_OP_DISPLAY, {64, 32, 0, 0, 16, 0, 0, 0, 65536, 65536, 0});
    put_call(rows, GRAVO_OP_RECT, {0, 5, 8, 6});
    const uint32_t depths[] = {8, 15, 16, 24, 32};
    for (uint32_t depth : depths) {
        // Bits rounded up to whole bytes: 15 gives 22 / 8 = 2, and 24 gives 31 / 8 = 3.
        const uint32_t bytes = (depth + 7) / 8;
        put_call(rows, GRAVO_OP_WRITE_ROW, {0, 5, 8, 6, depth}, fixture::photo_pixels(8, 1, bytes, depth));
    }
    put_call(rows, GRAVO_OP_ZOOM, {2 * 65536, 3 * 65536});
    put_request(rows, MessageKind::view);
    put_request(rows, MessageKind::stop);
    if (write_bytes(dir + "/rows.bin", rows) != 0) return 1;

    fixture::Bytes refused;
    GravoRegisters other;
    other.ax = 2;
    put_request(refused, MessageKind::interrupt, encode_registers(other));
    put_call(refused, 2, {});
    put_call(refused, 700, {});
    put_request(refused, MessageKind(9));
    // The data matches the width, 2000 pixels of 8 bits, so the request is not simply cut short.
    // The parentheses matter: they make 2000 bytes of value 9, where braces would make a list of
    // two numbers.
    put_call(refused, GRAVO_OP_WRITE_ROW, {0, 0, 2000, 1, 8}, fixture::Bytes(2000, 9));
    return write_bytes(dir + "/refused.bin", refused);
}

// The viewer's inputs: three control bytes (scale given, start-up run,
// every request answered; scale 2; a DISPLAYCFG text), then format-2.0
// files with stamps of each depth, one stored top-down.
static int viewer_seeds(const std::string& dir) {
    mkdir(dir.c_str(), 0755);
    struct Kind {
        uint8_t type, depth;
        bool top_down;
    };
    const Kind kinds[] = {{1, 8, false}, {2, 16, false}, {2, 24, true}, {2, 32, false}, {10, 24, false}};
    const std::string config = "DH512 DV243 S16 P1 IG1.5 B1 L2";
    int n = 0;
    for (const Kind& k : kinds) {
        fixture::Image img = fixture::make_image(k.type, k.depth, 20, 10, uint32_t(n + 11));
        // Only the descriptor bit changes and the stored rows stay as they are. It is set before
        // the trailer is made and the file built, as both take the image.
        if (k.top_down) img.header.image_descriptor |= 0x20;
        img.trailer = fixture::full_trailer(img);
        const std::string text = n == 0 ? std::string() : config;
        const fixture::Bytes file = fixture::build(img);
        fixture::Bytes input;
        input.reserve(3 + text.size() + file.size());
        input.push_back(3);
        input.push_back(31);
        // The text's length has to fit one byte: config has 30 characters, and more than 255 would
        // wrap.
        input.push_back(uint8_t(text.size()));
        for (char c : text) input.push_back(uint8_t(c));
        for (uint8_t b : file) input.push_back(b);
        char name[64];
        // Type and depth together name the file, so no two entries of kinds may share both; the
        // two of depth 24 differ in type.
        std::snprintf(name, sizeof name, "/stamp_t%u_d%u.bin", unsigned(k.type), unsigned(k.depth));
        if (write_bytes(dir + name, input) != 0) return 1;
        ++n;
    }
    return 0;
}

// Small pictures of every readable type and depth, old format and 2.0,
// packets within and across lines: the seed inputs of the fuzz targets.
static int seeds(const std::string& dir) {
    mkdir(dir.c_str(), 0755);
    struct Seed {
        uint8_t type;
        uint8_t depth;
    };
    const Seed kinds[] = {{1, 8}, {2, 8},   {2, 16},  {2, 24},  {2, 32}, {3, 8},
                          {9, 8}, {10, 16}, {10, 24}, {10, 32}, {11, 8}};
    int n = 0;
    for (const Seed& k : kinds) {
        for (int v2 = 0; v2 < 2; ++v2) {
            // The running count is also the picture's seed, 1 to 22 over the 11 kinds and two
            // formats, so the old and 2.0 files of one kind are made from different seeds.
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
    // Made as raw type 2 so that image_data holds plain pixels to encode; the type then becomes 10
    // to match the packets. The encoder gets width 9, height 5 and 3 bytes a pixel.
    fixture::Image crossing = fixture::make_image(2, 24, 9, 5, 4);
    crossing.header.image_type = 10;
    crossing.image_data = fixture::rle_encode(crossing.image_data, 9, 5, 3, false);
    if (write_bytes(dir + "/crossing.qlx", fixture::build(crossing)) != 0) return 1;
    // These directories lie inside dir, which therefore has to be made first. A failure in the
    // first skips the second.
    return driver_seeds(dir + "/gravod_fuzz") == 0 && viewer_seeds(dir + "/kamvio_fuzz") == 0 ? 0 : 1;
}

// Mild sensor-like noise: each byte moved by a triangular random amount of
// at most `amount`, clamped, the same for a seed.
static void add_noise(fixture::Bytes& bytes, int amount, uint32_t seed) {
    uint32_t state = seed * 2654435761u + 12345u;
    for (uint8_t& b : bytes) {
        // A xorshift step: each line uses the state the line before left, so their order is part
        // of the sequence that a seed gives.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Two draws from the low and high parts of one state. Their difference favours small
        // moves: for an amount of 2, the nine pairs give 0 three times, 1 and -1 twice each, 2 and
        // -2 once each.
        const int a = int(state % uint32_t(amount + 1)), c = int((state >> 16) % uint32_t(amount + 1));
        const int v = int(b) + a - c;
        // Clamped because a plain cast would wrap: 250 + 9 would turn into 3, a dark speck in a
        // bright area.
        b = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--demo") == 0) return demo(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0) return seeds(argv[2]);
    // The program name and five arguments make 6, and each option adds a name and a value, so a
    // valid count is even.
    if (argc >= 6 && argc % 2 == 0) {
        const int type = std::atoi(argv[1]), depth = std::atoi(argv[2]);
        const long width = std::atol(argv[3]), height = std::atol(argv[4]);
        uint32_t seed = 1;
        int noise = 0;   // --noise N: each stored byte of a raw true-colour or grey picture moved by up to N
        bool known = true;
        for (int i = 6; i + 1 < argc; i += 2) {
            if (std::strcmp(argv[i], "--seed") == 0)
                seed = uint32_t(std::atol(argv[i + 1]));
            else if (std::strcmp(argv[i], "--noise") == 0)
                noise = std::atoi(argv[i + 1]);
            else
                known = false;
        }
        if (known) {
            // Checked while still long, because the casts to 16 bits below would turn 65536 into
            // 0.
            if (width < 1 || width > 65535 || height < 1 || height > 65535) {
                std::fprintf(stderr, "qlx_samplegen: width and height must be 1 to 65535\n");
                return 1;
            }
            fixture::Image img =
                fixture::make_image(uint8_t(type), uint8_t(depth), uint16_t(width), uint16_t(height), seed);
            // Other types are left alone: mapped bytes are colour indexes, and compressed data
            // contains packet counts that noise would corrupt.
            if (noise > 0 && (type == 2 || type == 3)) add_noise(img.image_data, noise, seed);
            return write_bytes(argv[5], fixture::build(img)) == 0 ? 0 : 1;
        }
    }
    std::fprintf(stderr,
                 "usage: qlx_samplegen --demo DIR\n       qlx_samplegen --seeds DIR\n       qlx_samplegen TYPE DEPTH "
                 "WIDTH HEIGHT OUT.qlx [--seed N] [--noise N]\n");
    return 1;
}

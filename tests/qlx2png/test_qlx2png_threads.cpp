// qlx2png on several threads: pictures of several stripes give the same
// bytes for QLX_THREADS 1, 2 and 7, which pngcheck accepts and PIL decodes
// to the exact pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/peers.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace {

using fixture::Bytes;

// The pixels PIL gives for the picture, top row first: indices, grey or
// R,G,B (the fixture stores rows bottom first, colours as B,G,R).
Bytes expected_pixels(const fixture::Image& img) {
    // Bytes per pixel come from rounding the bit depth up: 24 gives (24 + 7) / 8 = 3 and 8 gives
    // 1.
    const uint32_t w = img.header.width, h = img.header.height, bpp = (img.header.pixel_depth + 7u) / 8u;
    Bytes out;
    for (uint32_t y = 0; y < h; ++y) {
        // Output row y is stored row h - 1 - y, so y = 0 starts at the last stored row. The cast
        // to size_t keeps the product out of 32-bit arithmetic.
        const uint8_t* row = img.image_data.data() + size_t(h - 1 - y) * w * bpp;
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + size_t(x) * bpp;
            if (bpp == 1)
                out.push_back(p[0]);
            else
                out.insert(out.end(), {p[2], p[1], p[0]});
        }
    }
    return out;
}

// Puts QLX_THREADS back when the test function ends, on a failed ASSERT as well, since the
// destructor also runs on that early return.
struct ThreadsEnv {
    std::string saved;
    bool had = false;
    ThreadsEnv() {
        // The comma runs both assignments under the one if. The flag keeps a variable set to empty
        // text apart from one that was not set.
        if (const char* v = std::getenv("QLX_THREADS")) had = true, saved = v;
    }
    ~ThreadsEnv() {
        if (had)
            setenv("QLX_THREADS", saved.c_str(), 1);
        else
            unsetenv("QLX_THREADS");
    }
};

TEST(Qlx2pngThreads, SameBytesForAnyThreadCountAndExactPixels) {
    REQUIRE_PEER_PIL();
    REQUIRE_PEER_TOOL("pngcheck");
    const ThreadsEnv restore;
    testrun::ScratchDir dir;
    struct Case {
        const char* name;
        uint8_t type, depth;
        uint16_t width, height;
        const char* mode;
    } cases[] = {
        // 1 MiB stripes: about 3, 2 and 3 of them.
        {"true colour", 2, 24, 700, 1000, "RGB"},
        {"grey", 3, 8, 1500, 1500, "L"},
        {"colour-mapped", 1, 8, 1100, 2500, "P"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const fixture::Image img = fixture::make_image(k.type, k.depth, k.width, k.height, 5);
        dir.write("in.qlx", fixture::build(img));
        dir.write("want.raw", expected_pixels(img));
        // Stays empty until the first run, whose bytes then become the reference for 2 and 7
        // threads.
        Bytes first;
        for (const char* threads : {"1", "2", "7"}) {
            setenv("QLX_THREADS", threads, 1);
            const auto r = testrun::run("qlx2png", {"-o", "out.png", "in.qlx"}, "", dir.path);
            ASSERT_EQ(r.status, 0) << r.err;
            const Bytes png = dir.read("out.png");
            if (first.empty())
                first = png;
            else
                EXPECT_TRUE(png == first) << threads << " threads gave other bytes";
        }
        int status = 0;
        // out.png now holds the last run, with 7 threads. As the loop compared it with the others,
        // one check by pngcheck and PIL stands for the three.
        const std::string check = peers::shell("pngcheck -q '" + dir.file("out.png") + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        const std::string decoded =
            peers::shell(peers::python_with_pil() +
                         " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                         "print(im.mode, im.size, im.tobytes() == open(sys.argv[2], 'rb').read())\" '" +
                         dir.file("out.png") + "' '" + dir.file("want.raw") + "' 2>&1");
        // For the first case the line must read "RGB (700, 1000) True". Sending errors to the same
        // stream puts a Python traceback into the failure message.
        EXPECT_EQ(decoded,
                  std::string(k.mode) + " (" + std::to_string(k.width) + ", " + std::to_string(k.height) + ") True\n");
    }
}

}   // namespace

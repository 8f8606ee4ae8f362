// PNG image data on several threads: each row's filter is the one of least
// residue magnitude and undoes to the row; the stripes join into one zlib
// stream that zlib inflates to exactly the filtered rows, with the same
// bytes for 1, 2 and 7 threads; the pieces are IDAT-sized; a refusing sink
// stops the writing; QLX_THREADS is read at each call.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/png_deflate.h"
#include "platform/cores.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Rows with flat parts, gradients both ways and noise, so that every
// filter is the best one somewhere.
Bytes picture(uint32_t width, uint32_t height, uint32_t bpp, uint32_t seed) {
    // The bytes start at zero and are filled in raster order, so the left and above reads below
    // only meet bytes already written.
    Bytes p(size_t(width) * height * bpp);
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < bpp; ++c) {
                // A linear congruential step that wraps modulo 2^32. Its low bits repeat with
                // short periods, so the values below are taken from shifted-down bits.
                state = state * 1103515245u + 12345u;
                const uint32_t noise = (state >> 16) % 5;
                const size_t at = (size_t(y) * width + x) * bpp + c;
                const uint32_t left = x > 0 ? p[at - bpp] : 0, above = y > 0 ? p[at - size_t(width) * bpp] : 0;
                uint32_t v = 0;
                // Bands of seven rows, repeating every 49 rows. A picture 40 rows high ends in
                // case 5, since 39 / 7 = 5; the noise band needs row 42 or later.
                switch ((y / 7) % 7) {
                    case 0:
                        v = 200;
                        break;   // flat
                    case 1:
                        v = x * 3 + c;
                        break;   // along the row
                    case 2:
                        v = y * 5 + c * 40;
                        break;   // down the rows
                    case 3:
                        v = (x + y) * 2 + noise;
                        break;   // diagonal
                    case 4:
                        // The average of the two neighbours is off by at most 1 here, which
                        // favours filter 3.
                        v = (left + above) / 2 + (noise & 1);
                        break;   // between left and above
                    case 5:
                        // Gives 0, 1, 2, 253 or 252. The last two count as -3 and -4 when read as
                        // signed bytes, so leaving the row unfiltered is already cheap.
                        v = noise < 3 ? noise : 256 - noise;
                        break;   // near zero
                    default:
                        v = (state >> 8) & 255;
                        break;   // noise
                }
                p[at] = uint8_t(v);
            }
    return p;
}

int paeth(int a, int b, int c) {
    // Worked in int because the estimate can leave the byte range: a = 200, b = 100, c = 10 gives
    // p = 290.
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to a, then b, then c, the order PNG prescribes; another order would pick other
    // predictors and fail to undo the row.
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The predictor of filter t for byte i, as a decoder computes it.
int predictor(int t, const uint8_t* row, const uint8_t* above, size_t i, uint32_t bpp) {
    // Neighbours left of the first pixel count as 0. The row above is read without a check, so the
    // caller passes a row of zeros for the first one.
    const int a = i >= bpp ? row[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
    switch (t) {
        case 0:
            return 0;
        case 1:
            return a;
        case 2:
            return b;
        case 3:
            return (a + b) / 2;
        default:
            return paeth(a, b, c);
    }
}

TEST(PngDeflate, EachRowTakesTheFilterOfLeastResidueAndUndoes) {
    for (uint32_t bpp : {1u, 3u, 4u}) {
        SCOPED_TRACE("bytes a pixel " + std::to_string(bpp));
        const uint32_t width = 37, height = 40;
        const size_t rb = size_t(width) * bpp;
        const Bytes p = picture(width, height, bpp, bpp);
        const Bytes zeros(rb, 0);
        // A filtered row is one byte longer than the raw row: the filter number comes first, then
        // the residues.
        Bytes out(rb + 1), back(rb);
        bool used[5] = {};
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* row = p.data() + y * rb;
            const uint8_t* above = y == 0 ? zeros.data() : row - rb;
            png_filter_row(row, above, rb, bpp, true, out.data());
            // Stops the test here, because the value indexes used[] below.
            ASSERT_LT(out[0], 5);
            uint32_t sum[5] = {};
            for (int t = 0; t < 5; ++t)
                for (size_t i = 0; i < rb; ++i) {
                    // The raw row serves as the decoder's row, since lossless filtering rebuilds
                    // the same bytes. The cast wraps modulo 256: 3 - 5 becomes 254.
                    const int r = uint8_t(row[i] - predictor(t, row, above, i, bpp));
                    // Magnitude of the residue as a signed byte: 254 counts as 2 and 128 as 128.
                    sum[t] += uint32_t(r < 128 ? r : 256 - r);
                }
            int best = 0;
            // The strict comparison keeps the lowest filter number on a tie, so the code under
            // test must break ties the same way.
            for (int t = 1; t < 5; ++t)
                if (sum[t] < sum[best]) best = t;
            EXPECT_EQ(out[0], best) << "row " << y;
            used[out[0]] = true;
            // Predicts from back, not from row, so a wrong residue also spoils the bytes that
            // depend on it. Going left to right has each left neighbour rebuilt before it is read.
            for (size_t i = 0; i < rb; ++i)
                back[i] = uint8_t(out[1 + i] + predictor(out[0], back.data(), above, i, bpp));
            ASSERT_EQ(0, std::memcmp(back.data(), row, rb)) << "row " << y;
        }
        // Guards the test itself: a filter that the picture never favours would go unchecked.
        for (int t = 0; t < 5; ++t) EXPECT_TRUE(used[t]) << "filter " << t << " never chosen";
        png_filter_row(p.data(), zeros.data(), rb, bpp, false, out.data());
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(0, std::memcmp(out.data() + 1, p.data(), rb));
    }
}

struct Collected {
    Bytes stream;
    std::vector<size_t> pieces;
    size_t refuse_after = SIZE_MAX;   // pieces accepted before refusing
};

// Refuses before storing anything, so after a refusal the number of pieces is exactly
// refuse_after.
bool collect(void* context, const uint8_t* data, size_t size) {
    auto& c = *static_cast<Collected*>(context);
    if (c.pieces.size() >= c.refuse_after) return false;
    c.stream.insert(c.stream.end(), data, data + size);
    c.pieces.push_back(size);
    return true;
}

Collected deflate_picture(const Bytes& p, size_t rb, uint32_t bpp, uint32_t height, PngDeflateOptions o) {
    Collected c;
    PngDeflate d;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. The
    // sink keeps writing into c through its address until the finish.
    EXPECT_EQ(png_deflate_start(d, rb, bpp, height, o, collect, &c), PngDeflateResult::ok);
    for (uint32_t y = 0; y < height; ++y)
        EXPECT_EQ(png_deflate_row(d, p.data() + y * rb), PngDeflateResult::ok) << "row " << y;
    EXPECT_EQ(png_deflate_finish(d), PngDeflateResult::ok);
    return c;
}

// The expected content of the inflated stream. Each row is predicted from the raw row above, not
// the filtered one, and row y starts at y * (rb + 1).
Bytes filtered_rows(const Bytes& p, size_t rb, uint32_t bpp, uint32_t height, bool adaptive) {
    Bytes out(size_t(height) * (rb + 1));
    const Bytes zeros(rb, 0);
    for (uint32_t y = 0; y < height; ++y)
        png_filter_row(p.data() + y * rb, y == 0 ? zeros.data() : p.data() + (y - 1) * rb, rb, bpp, adaptive,
                       out.data() + y * (rb + 1));
    return out;
}

TEST(PngDeflate, StripesMakeOneStreamWhateverTheThreads) {
    struct Case {
        const char* name;
        uint32_t width, height, bpp;
        size_t stripe_bytes;
        int level;
        bool adaptive;
    };
    // Stripe sizes are set against filtered rows: with 100 bytes a row plus the filter byte, 101 *
    // 12 holds 12 rows, and 120 rows make ten whole stripes. In the second case one row of 1201
    // bytes already exceeds the 100 asked for.
    const Case cases[] = {
        {"one row", 50, 1, 3, 4096, 4, true},
        {"one row a stripe", 300, 23, 4, 100, 4, true},
        {"rows a multiple of the stripe", 100, 120, 1, 101 * 12, 4, true},
        {"a short last stripe", 211, 333, 3, 8000, 4, true},
        {"stored", 64, 90, 3, 2000, 0, true},
        {"smallest", 64, 90, 1, 2000, 12, true},
        {"unfiltered", 128, 150, 1, 5000, 6, false},
        {"pieces of several IDATs", 1000, 160, 3, 64 * 1024, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const size_t rb = size_t(k.width) * k.bpp;
        const Bytes p = picture(k.width, k.height, k.bpp, 7);
        PngDeflateOptions o;
        o.level = k.level;
        o.adaptive_filter = k.adaptive;
        o.stripe_bytes = k.stripe_bytes;
        o.threads = 1;
        const Collected one = deflate_picture(p, rb, k.bpp, k.height, o);
        const Bytes want = filtered_rows(p, rb, k.bpp, k.height, k.adaptive);
        // One spare byte, so a stream that inflates one byte too long shows up as a size mismatch.
        Bytes got(want.size() + 1);
        uLongf got_size = uLongf(got.size());
        // uncompress also verifies the Adler-32 trailer, so a checksum wrongly combined across
        // stripes fails here. got_size goes in as the capacity and comes out as the length.
        ASSERT_EQ(uncompress(got.data(), &got_size, one.stream.data(), uLong(one.stream.size())), Z_OK);
        got.resize(got_size);
        EXPECT_TRUE(got == want) << "inflated " << got.size() << " bytes, filtered " << want.size();
        // Deflate with a 32 KB window.
        EXPECT_EQ(one.stream[0], 0x78);
        // zlib requires the two header bytes, read as a big-endian number, to be a multiple of 31:
        // 0x7801 is 30721 = 31 * 991.
        EXPECT_EQ((one.stream[0] * 256 + one.stream[1]) % 31, 0);
        // The last piece may be shorter. Writing i + 1 < size() avoids the unsigned wrap of size()
        // - 1 on an empty list.
        for (size_t i = 0; i + 1 < one.pieces.size(); ++i) EXPECT_EQ(one.pieces[i], PNG_IDAT_BYTES);
        for (unsigned threads : {2u, 7u}) {
            o.threads = threads;
            EXPECT_TRUE(deflate_picture(p, rb, k.bpp, k.height, o).stream == one.stream) << threads << " threads";
        }
    }
}

TEST(PngDeflate, RefusingSinkStopsTheWriting) {
    const uint32_t width = 500, height = 400, bpp = 3;
    const size_t rb = size_t(width) * bpp;
    const Bytes p = picture(width, height, bpp, 3);
    for (unsigned threads : {1u, 4u}) {
        for (size_t refuse_after : {size_t(0), size_t(2)}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, refused after " + std::to_string(refuse_after));
            Collected c;
            c.refuse_after = refuse_after;
            PngDeflateOptions o;
            o.level = 0;   // stored: several pieces for sure
            o.threads = threads;
            o.stripe_bytes = 20000;
            PngDeflate d;
            PngDeflateResult r = png_deflate_start(d, rb, bpp, height, o, collect, &c);
            // The refusal may surface at the start, at some row or only at the finish, so the
            // first result other than ok is carried through all three.
            for (uint32_t y = 0; r == PngDeflateResult::ok && y < height; ++y)
                r = png_deflate_row(d, p.data() + y * rb);
            if (r == PngDeflateResult::ok) r = png_deflate_finish(d);
            EXPECT_EQ(r, PngDeflateResult::sink_refused);
            EXPECT_EQ(c.pieces.size(), refuse_after);
            // A refusal is final: later rows are turned away without reaching the sink.
            EXPECT_EQ(png_deflate_row(d, p.data()), PngDeflateResult::not_ready);
        }
    }
}

TEST(PngDeflate, RowsPastTheHeightAndAnEarlyFinishAreRefused) {
    Collected c;
    PngDeflate d;
    const Bytes row(30, 1);
    ASSERT_EQ(png_deflate_start(d, 30, 3, 2, {}, collect, &c), PngDeflateResult::ok);
    EXPECT_EQ(png_deflate_row(d, row.data()), PngDeflateResult::ok);
    // Finishing after one of two rows is refused but leaves the state usable, as the next row is
    // still accepted.
    EXPECT_EQ(png_deflate_finish(d), PngDeflateResult::not_ready);
    EXPECT_EQ(png_deflate_row(d, row.data()), PngDeflateResult::ok);
    // Likewise a surplus row does not spoil the stream, which still finishes.
    EXPECT_EQ(png_deflate_row(d, row.data()), PngDeflateResult::not_ready);
    EXPECT_EQ(png_deflate_finish(d), PngDeflateResult::ok);
}

TEST(PngDeflate, ThreadCountFromTheEnvironmentAtEachCall) {
    const char* saved = std::getenv("QLX_THREADS");
    // Copied because setenv may invalidate the pointer from getenv; afterwards saved is only
    // compared with null.
    const std::string keep = saved != nullptr ? saved : "";
    const struct {
        const char* value;
        unsigned want;   // 0: the usable cores
    } cases[] = {{"1", 1}, {"7", 7}, {"3", 3}, {"0", 0}, {"-2", 0}, {"4x", 0}, {"", 0}, {"100000", 256}};
    for (const auto& k : cases) {
        setenv("QLX_THREADS", k.value, 1);
        EXPECT_EQ(png_deflate_threads(), k.want != 0 ? k.want : usable_cores()) << "QLX_THREADS=" << k.value;
    }
    unsetenv("QLX_THREADS");
    EXPECT_EQ(png_deflate_threads(), usable_cores());
    // Puts the variable back for later tests in the process; if it was not set before, the
    // unsetenv above already restored that. The checks are EXPECTs, so a failed one still gets
    // here.
    if (saved != nullptr) setenv("QLX_THREADS", keep.c_str(), 1);
}

}   // namespace

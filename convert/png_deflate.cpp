// PNG image data on every core, the way pigz joins its pieces: the filtered
// rows are cut into stripes of a fixed number of rows, each stripe is
// compressed by libdeflate on a worker thread, and the pieces, in order,
// make one zlib stream.  libdeflate has no preset dictionary, so a stripe
// starts without the previous one's history (0.03 % larger on a
// photo-like picture at a megabyte a stripe); every piece but the last is opened at its end (its
// final block marked not final, found by walking its blocks with zlib's
// inflate) and closed with an empty stored block, so the next one starts on
// a byte.  The Adler-32 checksums of the stripes are combined.  Stripes are
// cut by rows, never by threads, so the bytes do not depend on the number
// of threads.
#include "convert/png_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/cores.h"

namespace {

constexpr unsigned MOST_THREADS = 256;

inline uint32_t magnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

inline uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Bytes whose memory is touched only where written (a vector zeroes what
// it grows by).
struct Buffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
    size_t size = 0;
    uint8_t* data() { return bytes.get(); }
    bool reserve(size_t n) {
        if (n <= capacity) return true;
        bytes.reset(new (std::nothrow) uint8_t[n]);
        capacity = bytes ? n : 0;
        return bool(bytes);
    }
};

// A stripe of rows on its way: the raw rows (after the row above them), then
// the compressed piece.
struct Stripe {
    enum class Stage { empty, filling, queued, done, failed };
    Stage stage = Stage::empty;
    std::vector<uint8_t> raw;   // the row above the stripe, then its rows
    uint32_t rows = 0;
    bool last = false;
    Buffer packed;
    uint32_t adler = 1;
    size_t filtered_bytes = 0;
};

// What one thread needs to compress a stripe.
struct Compressor {
    libdeflate_compressor* deflate = nullptr;
    std::vector<uint8_t> filtered;
    std::vector<uint8_t> scratch;   // inflate's output while it walks the blocks
    Compressor() = default;
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    ~Compressor() {
        if (deflate != nullptr) libdeflate_free_compressor(deflate);
    }
};

// Marks the last block of the raw deflate data in packed[0, size) not final
// and ends the data with an empty stored block; the new size, or 0 when the
// data cannot be walked.
size_t open_end(Buffer& buffer, size_t size, std::vector<uint8_t>& scratch) {
    uint8_t* packed = buffer.data();
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return 0;
    scratch.resize(64 * 1024);
    z.next_in = packed;
    z.avail_in = uInt(size);
    uint64_t last_block = 0;   // bit position of the last block header met
    int unused = 0;
    int r = Z_OK;
    for (;;) {
        z.next_out = scratch.data();
        z.avail_out = uInt(scratch.size());
        r = inflate(&z, Z_BLOCK);
        if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR)) break;
        if (r == Z_BUF_ERROR && z.avail_in == 0) break;
        // At a block boundary: before the final block's header the position
        // of that header, after its end code the bits left in the last byte.
        if ((z.data_type & 128) != 0 && (z.data_type & 64) == 0)
            last_block = uint64_t(size - z.avail_in) * 8 - uint64_t(z.data_type & 7);
        else if ((z.data_type & 128) != 0)
            unused = z.data_type & 7;
    }
    const bool ended = r == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!ended) return 0;
    packed[last_block / 8] = uint8_t(packed[last_block / 8] & ~(1u << (last_block % 8)));
    // The stored block's three header bits (all zero) after the final code,
    // then the next byte boundary, LEN 0 and NLEN 0xffff.
    packed[size - 1] = uint8_t(packed[size - 1] & (0xffu >> unused));
    if (unused < 3) packed[size++] = 0;
    const uint8_t empty_stored[4] = {0, 0, 0xff, 0xff};
    std::memcpy(packed + size, empty_stored, 4);
    return size + 4;
}

bool compress_stripe(Stripe& s, Compressor& c, size_t row_bytes, uint32_t pixel_bytes, bool adaptive) {
    const size_t line = row_bytes + 1;
    s.filtered_bytes = size_t(s.rows) * line;
    c.filtered.resize(s.filtered_bytes);
    for (uint32_t y = 0; y < s.rows; ++y)
        png_filter_row(s.raw.data() + size_t(y + 1) * row_bytes, s.raw.data() + size_t(y) * row_bytes, row_bytes,
                       pixel_bytes, adaptive, c.filtered.data() + size_t(y) * line);
    s.adler = uint32_t(libdeflate_adler32(1, c.filtered.data(), s.filtered_bytes));
    const size_t bound = libdeflate_deflate_compress_bound(c.deflate, s.filtered_bytes) + 5;
    if (!s.packed.reserve(bound)) return false;
    size_t n = libdeflate_deflate_compress(c.deflate, c.filtered.data(), s.filtered_bytes, s.packed.data(), bound - 5);
    if (n == 0) return false;
    if (!s.last) n = open_end(s.packed, n, c.scratch);
    if (n == 0) return false;
    s.packed.size = n;
    return true;
}

}   // namespace

struct PngDeflateState {
    size_t row_bytes = 0;
    uint32_t pixel_bytes = 1;
    uint32_t height = 0;
    uint32_t stripe_rows = 1;
    PngDeflateOptions options;
    PngDataSink sink = nullptr;
    void* context = nullptr;

    uint32_t rows_in = 0;
    std::vector<uint8_t> above;   // the last row given, for the next stripe
    std::vector<Stripe> ring;     // stripe k in slot k % ring.size()
    uint64_t filling = 0;         // the stripe the rows go to
    uint64_t writing = 0;         // the next stripe to hand out
    uint64_t taking = 0;          // the next queued stripe a worker takes
    uint64_t queued = 0;          // stripes queued so far
    uint32_t adler = 1;
    std::vector<uint8_t> piece;   // the zlib stream's bytes not yet handed out
    bool failed = false;

    Compressor own;   // the calling thread's, when there are no workers
    std::vector<std::unique_ptr<Compressor>> compressors;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable work;   // a stripe queued, or stopping
    std::condition_variable done;   // a stripe compressed
    bool stopping = false;

    ~PngDeflateState() { stop(); }

    void stop() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        work.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
    }

    void run_worker(Compressor& c) {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            work.wait(hold, [this] { return stopping || taking < queued; });
            if (stopping) return;
            Stripe& s = ring[taking++ % ring.size()];
            hold.unlock();
            const bool ok = compress_stripe(s, c, row_bytes, pixel_bytes, options.adaptive_filter);
            hold.lock();
            s.stage = ok ? Stripe::Stage::done : Stripe::Stage::failed;
            done.notify_all();
        }
    }
};

PngDeflate::PngDeflate() = default;
PngDeflate::~PngDeflate() = default;

namespace {

bool put(PngDeflateState& d, const uint8_t* data, size_t n) {
    while (n > 0) {
        const size_t take = std::min(n, PNG_IDAT_BYTES - d.piece.size());
        d.piece.insert(d.piece.end(), data, data + take);
        data += take;
        n -= take;
        if (d.piece.size() == PNG_IDAT_BYTES) {
            if (!d.sink(d.context, d.piece.data(), d.piece.size())) return false;
            d.piece.clear();
        }
    }
    return true;
}

// Hands out the oldest stripe once it is compressed.
PngDeflateResult write_oldest(PngDeflateState& d) {
    Stripe& s = d.ring[d.writing % d.ring.size()];
    if (!d.threads.empty()) {
        std::unique_lock<std::mutex> hold(d.lock);
        d.done.wait(hold, [&s] { return s.stage == Stripe::Stage::done || s.stage == Stripe::Stage::failed; });
    }
    if (s.stage != Stripe::Stage::done) return PngDeflateResult::no_memory;
    d.adler = uint32_t(adler32_combine(d.adler, s.adler, z_off_t(s.filtered_bytes)));
    if (!put(d, s.packed.data(), s.packed.size)) return PngDeflateResult::sink_refused;
    s.stage = Stripe::Stage::empty;
    ++d.writing;
    return PngDeflateResult::ok;
}

PngDeflateResult submit(PngDeflateState& d, Stripe& s) {
    s.last = d.rows_in == d.height;
    const size_t last_row = size_t(s.rows) * d.row_bytes;
    std::memcpy(d.above.data(), s.raw.data() + last_row, d.row_bytes);
    ++d.filling;
    if (d.threads.empty()) {
        const bool ok = compress_stripe(s, d.own, d.row_bytes, d.pixel_bytes, d.options.adaptive_filter);
        s.stage = ok ? Stripe::Stage::done : Stripe::Stage::failed;
        ++d.queued;
        return write_oldest(d);
    }
    {
        std::lock_guard<std::mutex> hold(d.lock);
        s.stage = Stripe::Stage::queued;
        ++d.queued;
    }
    d.work.notify_one();
    return PngDeflateResult::ok;
}

PngDeflateResult failed(PngDeflateState& d, PngDeflateResult r) {
    if (r != PngDeflateResult::ok) d.failed = true;
    return r;
}

bool new_compressor(Compressor& c, int level) {
    c.deflate = libdeflate_alloc_compressor(level);
    return c.deflate != nullptr;
}

}   // namespace

unsigned png_deflate_threads() {
    const char* text = std::getenv("QLX_THREADS");
    if (text != nullptr && *text != '\0') {
        unsigned long n = 0;
        const char* c = text;
        for (; *c >= '0' && *c <= '9'; ++c) n = std::min<unsigned long>(n * 10 + unsigned(*c - '0'), 1000000);
        if (*c == '\0' && n >= 1) return unsigned(std::min<unsigned long>(n, MOST_THREADS));
    }
    return std::min(usable_cores(), MOST_THREADS);
}

uint32_t png_stripe_rows(size_t row_bytes, size_t stripe_bytes) {
    const size_t rows = stripe_bytes / (row_bytes + 1);
    return rows == 0 ? 1 : uint32_t(std::min<size_t>(rows, UINT32_MAX));
}

void png_filter_row(const uint8_t* row, const uint8_t* previous, size_t row_bytes, uint32_t pixel_bytes, bool adaptive,
                    uint8_t* out) {
    if (!adaptive) {
        out[0] = 0;
        std::memcpy(out + 1, row, row_bytes);
        return;
    }
    const size_t first = std::min<size_t>(pixel_bytes, row_bytes);
    uint32_t sum[5] = {};
    for (size_t i = 0; i < first; ++i) {
        const uint8_t x = row[i], b = previous[i];
        sum[0] += magnitude(x);
        sum[1] += magnitude(x);
        sum[2] += magnitude(uint8_t(x - b));
        sum[3] += magnitude(uint8_t(x - (b >> 1)));
        sum[4] += magnitude(uint8_t(x - b));
    }
    for (size_t i = first; i < row_bytes; ++i) {
        const uint8_t x = row[i], a = row[i - pixel_bytes], b = previous[i], c = previous[i - pixel_bytes];
        sum[0] += magnitude(x);
        sum[1] += magnitude(uint8_t(x - a));
        sum[2] += magnitude(uint8_t(x - b));
        sum[3] += magnitude(uint8_t(x - ((unsigned(a) + b) >> 1)));
        sum[4] += magnitude(uint8_t(x - paeth(a, b, c)));
    }
    uint8_t type = 0;
    for (uint8_t t = 1; t < 5; ++t)
        if (sum[t] < sum[type]) type = t;
    out[0] = type;
    uint8_t* r = out + 1;
    switch (type) {
        case 0:
            std::memcpy(r, row, row_bytes);
            break;
        case 1:
            for (size_t i = 0; i < first; ++i) r[i] = row[i];
            for (size_t i = first; i < row_bytes; ++i) r[i] = uint8_t(row[i] - row[i - pixel_bytes]);
            break;
        case 2:
            for (size_t i = 0; i < row_bytes; ++i) r[i] = uint8_t(row[i] - previous[i]);
            break;
        case 3:
            for (size_t i = 0; i < first; ++i) r[i] = uint8_t(row[i] - (previous[i] >> 1));
            for (size_t i = first; i < row_bytes; ++i)
                r[i] = uint8_t(row[i] - ((unsigned(row[i - pixel_bytes]) + previous[i]) >> 1));
            break;
        default:
            for (size_t i = 0; i < first; ++i) r[i] = uint8_t(row[i] - previous[i]);
            for (size_t i = first; i < row_bytes; ++i)
                r[i] = uint8_t(row[i] - paeth(row[i - pixel_bytes], previous[i], previous[i - pixel_bytes]));
            break;
    }
}

PngDeflateResult png_deflate_start(PngDeflate& d, size_t row_bytes, uint32_t pixel_bytes, uint32_t height,
                                   const PngDeflateOptions& options, PngDataSink sink, void* context) {
    d.state.reset(new (std::nothrow) PngDeflateState);
    if (!d.state) return PngDeflateResult::no_memory;
    PngDeflateState& s = *d.state;
    if (row_bytes == 0 || height == 0 || pixel_bytes == 0 || sink == nullptr) {
        s.failed = true;
        return PngDeflateResult::not_ready;
    }
    s.row_bytes = row_bytes;
    s.pixel_bytes = pixel_bytes;
    s.height = height;
    s.stripe_rows = png_stripe_rows(row_bytes, options.stripe_bytes);
    s.options = options;
    s.options.level = std::clamp(options.level, 0, 12);
    s.sink = sink;
    s.context = context;
    s.above.assign(row_bytes, 0);
    s.piece.reserve(PNG_IDAT_BYTES);
    const uint32_t stripes = (height - 1) / s.stripe_rows + 1;
    const unsigned wanted = options.threads != 0 ? options.threads : png_deflate_threads();
    const unsigned threads = std::min<unsigned>(std::min(wanted, MOST_THREADS), stripes);
    // One stripe a thread, and the one the rows go to meanwhile.
    s.ring.resize(threads > 1 ? threads + 1 : 1);
    if (threads > 1) {
        for (unsigned i = 0; i < threads; ++i) {
            auto c = std::make_unique<Compressor>();
            if (!new_compressor(*c, s.options.level)) break;
            s.compressors.push_back(std::move(c));
        }
        for (auto& c : s.compressors) {
            try {
                Compressor* mine = c.get();
                s.threads.emplace_back([&s, mine] { s.run_worker(*mine); });
            } catch (const std::system_error&) {
                break;   // fewer threads: the same bytes
            }
        }
    }
    if (s.threads.empty()) {
        s.ring.resize(1);
        if (!new_compressor(s.own, s.options.level)) return failed(s, PngDeflateResult::no_memory);
    }
    // The zlib header: deflate with a 32 KiB window, the level's class, no dictionary.
    const int level_class = s.options.level < 2 ? 0 : s.options.level < 6 ? 1 : s.options.level == 6 ? 2 : 3;
    const unsigned header = (0x78u << 8) | unsigned(level_class << 6);
    const uint8_t bytes[2] = {0x78, uint8_t((level_class << 6) + (31 - header % 31) % 31)};
    if (!put(s, bytes, 2)) return failed(s, PngDeflateResult::sink_refused);
    return PngDeflateResult::ok;
}

PngDeflateResult png_deflate_row(PngDeflate& d, const uint8_t* row) {
    if (!d.state || d.state->failed || d.state->rows_in >= d.state->height) return PngDeflateResult::not_ready;
    PngDeflateState& s = *d.state;
    Stripe& stripe = s.ring[s.filling % s.ring.size()];
    if (s.rows_in % s.stripe_rows == 0) {
        // A new stripe: the slot's previous one goes out first, then the
        // slot is this thread's until the stripe is queued.
        while (s.writing + s.ring.size() <= s.filling) {
            const PngDeflateResult r = write_oldest(s);
            if (r != PngDeflateResult::ok) return failed(s, r);
        }
        stripe.stage = Stripe::Stage::filling;
        stripe.rows = 0;
        stripe.raw.resize((size_t(s.stripe_rows) + 1) * s.row_bytes);
        std::memcpy(stripe.raw.data(), s.above.data(), s.row_bytes);
    }
    std::memcpy(stripe.raw.data() + size_t(stripe.rows + 1) * s.row_bytes, row, s.row_bytes);
    ++stripe.rows;
    ++s.rows_in;
    if (stripe.rows == s.stripe_rows || s.rows_in == s.height) return failed(s, submit(s, stripe));
    return PngDeflateResult::ok;
}

PngDeflateResult png_deflate_finish(PngDeflate& d) {
    if (!d.state || d.state->failed || d.state->rows_in != d.state->height) return PngDeflateResult::not_ready;
    PngDeflateState& s = *d.state;
    while (s.writing < s.filling) {
        const PngDeflateResult r = write_oldest(s);
        if (r != PngDeflateResult::ok) return failed(s, r);
    }
    s.stop();
    const uint8_t check[4] = {uint8_t(s.adler >> 24), uint8_t(s.adler >> 16), uint8_t(s.adler >> 8), uint8_t(s.adler)};
    if (!put(s, check, 4)) return failed(s, PngDeflateResult::sink_refused);
    if (!s.piece.empty() && !s.sink(s.context, s.piece.data(), s.piece.size()))
        return failed(s, PngDeflateResult::sink_refused);
    s.piece.clear();
    s.failed = true;   // nothing more to take
    return PngDeflateResult::ok;
}

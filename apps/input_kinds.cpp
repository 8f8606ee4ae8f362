// The tests that an input is a QLX, PNG or netpbm file.
#include "apps/input_kinds.h"

#include <algorithm>
#include <vector>

#include "lib/file_kind.h"

namespace {

// The array's size serves both as the length png_start demands and as the count
// input_kind_start_bytes returns, so the two stay equal.
constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool png_start(const uint8_t* bytes, size_t n, std::string& reason) {
    // The length test must come first, since std::equal reads all eight bytes whatever n is.
    if (n >= sizeof PNG_SIGNATURE && std::equal(PNG_SIGNATURE, PNG_SIGNATURE + sizeof PNG_SIGNATURE, bytes))
        return true;
    reason = n == 0 ? "it is empty" : "it does not start with the PNG signature";
    return false;
}

bool netpbm_start(const uint8_t* bytes, size_t n, std::string& reason) {
    // P1 and P7 pass, P0 and P8 do not. A single byte 'P' fails on n and gets the magic number
    // text, not the empty one.
    if (n >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') return true;
    reason = n == 0 ? "it is empty" : "it does not start with a magic number P1 to P7";
    return false;
}

}   // namespace

const char* input_kind_name(InputKind kind) {
    switch (kind) {
        case InputKind::qlx:
            return "QLX";
        case InputKind::png:
            return "PNG";
        case InputKind::netpbm:
            return "netpbm";
    }
    return "";
}

size_t input_kind_start_bytes(InputKind kind) {
    switch (kind) {
        case InputKind::qlx:
            return IMAGE_HEADER_SIZE;
        case InputKind::png:
            return sizeof PNG_SIGNATURE;
        case InputKind::netpbm:
            return 2;
    }
    return 0;
}

bool test_input_file(InputKind kind, FILE* in, uint64_t file_size, std::string& reason) {
    if (kind == InputKind::qlx) {
        QlxFileTest test;
        test_qlx_file(in, file_size, test);
        // The reason is filled in even when the verdict is qlx, so callers go by the returned
        // bool, not by whether reason is empty.
        reason = qlx_verdict_text(test);
        return test.verdict == QlxFileVerdict::qlx;
    }
    std::vector<uint8_t> start(input_kind_start_bytes(kind));
    std::rewind(in);
    // A short file gives n below start.size(); passing n keeps the vector's zero filling from
    // being tested as file data, and n == 0 yields "it is empty".
    const size_t n = std::fread(start.data(), 1, start.size(), in);
    return test_input_start(kind, start.data(), n, reason);
}

bool test_input_start(InputKind kind, const uint8_t* bytes, size_t n, std::string& reason) {
    switch (kind) {
        case InputKind::qlx: {
            QlxFileTest test;
            // Only the first bytes are at hand here, so unlike test_input_file this passes no file
            // size.
            test_qlx_start(bytes, n, test);
            reason = qlx_verdict_text(test);
            return test.verdict == QlxFileVerdict::qlx;
        }
        case InputKind::png:
            return png_start(bytes, n, reason);
        case InputKind::netpbm:
            return netpbm_start(bytes, n, reason);
    }
    return false;
}

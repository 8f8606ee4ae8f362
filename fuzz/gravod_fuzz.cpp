// libFuzzer target of the resident driver's message side: any bytes as what
// one client sent, cut into request frames as the driver's loop cuts them
// and each answered on a fresh board (interrupts, calls of every code,
// views, stop), with the request log written to /dev/null.  Snapshot
// requests are passed over: they write files where the message says, and
// so are display calls and views past the input's FUZZ_BOARD_PIXELS.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "gravod/display_board.h"
#include "gravod/driver.h"
#include "fuzz/fuzz_driver.h"
#include "gravod/requests.h"
#include "gravo/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* log = std::fopen("/dev/null", "w");
    static Driver driver;
    reset_driver(driver);
    driver.log = log;
    std::vector<uint8_t> answers;
    size_t used = 0;
    bool stop = false;
    uint64_t board_pixels_left = FUZZ_BOARD_PIXELS;
    while (!stop) {
        size_t frame = 0;
        if (peek_request(data + used, size - used, &frame) != FrameState::complete) break;
        if (get_u16(data + used + 4) != uint16_t(MessageKind::snapshot) &&
            within_board_budget(data + used, frame, driver.board, board_pixels_left))
            stop = answer_request(driver, data + used, frame, answers, [] {});
        used += frame;
        answers.clear();
    }
    // the terminal view of a board the messages made small enough to draw quickly
    if (driver.changed && uint64_t{driver.board.width} * driver.board.height <= (uint64_t{1} << 16))
        board_view(driver.board);
    return 0;
}

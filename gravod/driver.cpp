// Carrying out the discovery interrupt and the operation calls.
#include "gravod/driver.h"

#include <string>

#include "gravo/blocks.h"

namespace {

// Does nothing when no log is set, so callers need not check. The flush makes each line visible to
// a reader of the file while the driver keeps running.
void log_line(Driver& driver, const std::string& line) {
    if (driver.log == nullptr) return;
    std::fputs(line.c_str(), driver.log);
    std::fputc('\n', driver.log);
    std::fflush(driver.log);
}

// Only the value handed back is replaced. Whatever the operation did to the board has already
// happened and stays.
uint16_t result_of(const Driver& driver, uint16_t code, uint16_t normal) {
    const auto it = driver.options.results.find(code);
    return it == driver.options.results.end() ? normal : it->second;
}

// Relies on a default CallAnswer having STATUS_REFUSED and no results. Callers must return through
// here before they change any state.
CallAnswer refused(Driver& driver, const std::string& what) {
    log_line(driver, what + " refused");
    return CallAnswer{};
}

// The one place that turns an answer's status to done; the cases of driver_call start from it and
// append their results.
CallAnswer done(uint32_t value = 0) {
    CallAnswer a;
    a.status = STATUS_DONE;
    a.value = value;
    return a;
}

CallAnswer stored_u16(uint16_t value) {
    CallAnswer a = done();
    put_u16(a.results, value);
    return a;
}

// Operation 687: left, top, right, bottom, the row, the depth.
CallAnswer write_row(Driver& driver, const DecodedBlock& block, const uint8_t* data, size_t data_size) {
    // The values follow the block's order, so the depth is at index 5, behind the row pointer at
    // index 4. The row is written at top.
    const uint32_t left = block.values[0], top = block.values[1], right = block.values[2];
    const uint32_t depth = block.values[5];
    const uint32_t bytes = depth_bytes(depth);
    // Only a malformed block is refused; what falls outside the board, to
    // the right or below, is left out.
    if (right < left || bytes == 0) return refused(driver, block_text(block));
    // The right edge is exclusive: left 10 and right 14 give 4 pixels. Equal edges give 0 pixels,
    // which is accepted when no data follows.
    const uint32_t count = right - left;
    // The data must match exactly, before any clipping: 4 pixels of depth 24 need 12 bytes, even
    // if only some of them fall on the board.
    if (data_size != size_t(count) * bytes) return refused(driver, block_text(block));
    log_line(driver, block_text(block));
    write_board_row(driver.board, left, top, data, count, depth);
    driver.changed = true;
    return done();
}

}   // namespace

bool result_overridable(uint32_t code) {
    return code == GRAVO_OP_OPEN || code == GRAVO_OP_DISPLAY || code == GRAVO_OP_START;
}

// On a refusal, out is left untouched, so callers must not send it as an answer.
bool driver_interrupt(Driver& driver, const GravoRegisters& in, GravoRegisters& out) {
    if (in.ax != GRAVO_DISCOVER_AX) {
        log_line(driver, "interrupt " + std::to_string(in.ax) + " refused");
        return false;
    }
    log_line(driver, "hello");
    out.ax = DRIVER_ENTRY.offset;
    out.bx = DRIVER_ENTRY.segment;
    // The complement differs from the signature in all 16 bits, so it cannot match by chance. The
    // cast is needed because ~ works on an int.
    out.cx = driver.options.signature_mismatch ? uint16_t(~GRAVO_SIGNATURE_CX) : GRAVO_SIGNATURE_CX;
    out.dx = GRAVO_SIGNATURE_DX;
    return true;
}

// Checks run from the outside in: entry words, block layout, entry point, then the data behind the
// block. State changes only after the checks that apply to the operation have passed.
CallAnswer driver_call(Driver& driver, const uint8_t* body, size_t size) {
    if (size < 4) return refused(driver, "call");
    const uint16_t offset = get_u16(body), segment = get_u16(body + 2);
    body += 4;
    size -= 4;
    DecodedBlock block;
    const BlockCheck check = decode_block(body, size, block);
    // Names the call in the log even if the block turns out malformed, using its second word and
    // then its first. These are read only when a whole header is there.
    const std::string head = size >= BLOCK_HEADER_BYTES
                                 ? std::to_string(get_u16(body + 2)) + " " + std::to_string(get_u16(body))
                                 : std::string("call");
    if (check != BlockCheck::ok) return refused(driver, head);
    if (offset != DRIVER_ENTRY.offset || segment != DRIVER_ENTRY.segment) return refused(driver, head);
    // Relies on an ok from decode_block meaning that byte_count fits within size; otherwise the
    // subtraction below would wrap.
    const uint8_t* data = body + block.byte_count;
    const size_t data_size = size - block.byte_count;
    // Must come before the check for leftover data, which would refuse every row that carries
    // pixels. write_row does its own logging.
    if (block.code == GRAVO_OP_WRITE_ROW) return write_row(driver, block, data, data_size);
    if (data_size != 0) return refused(driver, head);   // only a row travels behind its block
    log_line(driver, block_text(block));
    const std::vector<uint32_t>& v = block.values;
    switch (block.code) {
        case GRAVO_OP_OPEN:
            return stored_u16(result_of(driver, block.code, 1));
        case GRAVO_OP_CAPACITY: {
            CallAnswer a = done();
            put_u32(a.results, driver.options.capacity_first);
            put_u32(a.results, driver.options.capacity_second);
            return a;
        }
        case GRAVO_OP_DISPLAY: {
            // An impossible size is not a refused call: the status is done, the stored word is 0
            // and the old board stays. An override changes that word but not whether the board was
            // resized.
            const bool set = resize_board(driver.board, v[2], v[3]);
            if (set) driver.changed = true;
            return stored_u16(result_of(driver, block.code, set ? 1 : 0));
        }
        case GRAVO_OP_HP:
        case GRAVO_OP_HS:
        case GRAVO_OP_HB:
        case GRAVO_OP_VS:
        case GRAVO_OP_VB:
        case GRAVO_OP_L:
            // A later call with the same code overwrites the earlier value; nothing is drawn, so
            // changed stays as it is.
            driver.recorded[block.code] = v[0];
            return done();
        case GRAVO_OP_B:
            // No value is taken from this block, so a 1 records that the call came.
            driver.recorded[block.code] = 1;
            return done();
        case GRAVO_OP_START:
            return stored_u16(result_of(driver, block.code, 0));
        case GRAVO_OP_RECT: {
            CallAnswer a = done();
            // Hands values 1 to 4 back unchanged as four 16-bit words, 8 bytes in block order; the
            // board is not consulted.
            for (size_t i = 1; i <= 4; ++i) put_u16(a.results, v[i]);
            return a;
        }
        case GRAVO_OP_ZOOM:
            // The factors are stored as they came, even 0; board_view decides what they mean. The
            // pixels themselves are not scaled.
            driver.board.zoom_x = v[0];
            driver.board.zoom_y = v[1];
            driver.changed = true;
            return done();
        default:
            // Codes that decode_block accepted but that have no effect here still get a log line
            // and a done answer.
            return done();
    }
}

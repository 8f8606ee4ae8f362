// Finding the driver, gravo_call and the operation stubs.
#include "gravo/binding.h"

#include <unistd.h>

#include <cstdlib>

#include "gravo/blocks.h"
#include "gravo/runtime.h"
#include "gravo/wire.h"

// Holds the client's end of the talk with the driver. Finding the driver opens its socket, checks
// the signature it answers with and keeps the entry address in the connection; gravo_call sends
// that address before each parameter block and takes the answer apart. The stubs below it only
// order the values and unpack results, so a connection must have its descriptor and entry set
// before they are of use.
GravoConnection::~GravoConnection() { close(); }

void GravoConnection::close() {
    if (fd >= 0) ::close(fd);
    // With fd back at -1, a second close or the destructor cannot close a descriptor number that
    // has since been reused.
    fd = -1;
    entry = GravoEntry{};
}

bool gravo_find_driver(GravoConnection& conn) {
    return gravo_find_driver_at(gravo_interrupt_number(std::getenv("GRAVOCFG")), conn);
}

bool gravo_find_driver_at(int64_t number, GravoConnection& conn) {
    // Dropping the old connection first means that every failure below leaves conn closed, with an
    // empty entry.
    conn.close();
    if (!valid_interrupt(number)) return false;
    const std::string folder = runtime_folder_name();
    if (check_runtime_folder(folder, false) != RuntimeFailure::ok) return false;
    int fd = -1;
    if (open_vector(socket_name(folder, number), &fd) != VectorState::handler) return false;
    // conn owns the descriptor from here on, so the failure branch below frees it through
    // conn.close().
    conn.fd = fd;
    GravoRegisters regs;
    regs.ax = GRAVO_DISCOVER_AX;
    uint16_t status = 0;
    std::vector<uint8_t> answer;
    // The order of these tests matters: decode_registers puts the answer into regs, which held the
    // request until then, and only after that do cx and dx tell of the driver.
    if (!exchange(conn.fd, MessageKind::interrupt, encode_registers(regs), status, answer) || status != STATUS_DONE ||
        !decode_registers(answer.data(), answer.size(), regs) || regs.cx != GRAVO_SIGNATURE_CX ||
        regs.dx != GRAVO_SIGNATURE_DX) {
        conn.close();
        return false;
    }
    conn.entry.offset = regs.ax;
    conn.entry.segment = regs.bx;
    return true;
}

GravoReply gravo_call(GravoConnection& conn, uint16_t code, const std::vector<uint32_t>& values, const uint8_t* data,
                      size_t data_size) {
    GravoReply reply;
    const OperationLayout* layout = operation_layout(code);
    if (conn.fd < 0 || layout == nullptr) return reply;
    const std::vector<uint8_t> block = build_block(*layout, values);
    if (block.empty()) return reply;
    std::vector<uint8_t> body;
    // The 4 bytes are the entry's offset and segment, 16 bits each, ahead of the block; a 10-byte
    // block with 768 bytes of data makes a body of 782.
    body.reserve(4 + block.size() + data_size);
    put_u16(body, conn.entry.offset);
    put_u16(body, conn.entry.segment);
    body.insert(body.end(), block.begin(), block.end());
    if (data_size > 0) body.insert(body.end(), data, data + data_size);
    uint16_t status = 0;
    std::vector<uint8_t> answer;
    // The answer opens with a 32-bit value and the results follow, so fewer than 4 bytes counts as
    // not answered.
    if (!exchange(conn.fd, MessageKind::call, body, status, answer) || answer.size() < 4) return reply;
    reply.answered = true;
    reply.accepted = status == STATUS_DONE;
    reply.value = get_u32(answer.data());
    reply.results.assign(answer.begin() + 4, answer.end());
    // A refused call still hands back the value and results that came with it.
    if (!reply.accepted) return reply;
    // an operation that answers through memory hands back its first result
    for (const BlockItem& item : layout->items) {
        if (item.kind != ItemKind::result_out) continue;
        if (reply.results.size() < item.bytes) {
            reply.accepted = false;   // an answer without its results is no answer
            return reply;
        }
        // The first result lies at the start of results, and its size was checked just above.
        reply.value = item.bytes >= 4 ? get_u32(reply.results.data()) : get_u16(reply.results.data());
        break;
    }
    // The stubs read results at fixed offsets once ok() holds, so all the bytes the layout
    // promises must be there, not just the first result.
    if (reply.results.size() < result_bytes(*layout)) reply.accepted = false;
    return reply;
}

GravoReply gravo_open(GravoConnection& conn) { return gravo_call(conn, GRAVO_OP_OPEN, {}); }

GravoReply gravo_capacity(GravoConnection& conn, uint32_t& first, uint32_t& second) {
    GravoReply r = gravo_call(conn, GRAVO_OP_CAPACITY, {});
    // On failure first and second keep what the caller had in them.
    if (r.ok()) {
        first = get_u32(r.results.data());
        second = get_u32(r.results.data() + 4);
    }
    return r;
}

GravoReply gravo_display(GravoConnection& conn, const DisplayConfig& cfg) {
    // The values must stand in the order of the operation's layout, as build_block gets them
    // without names.
    return gravo_call(conn, GRAVO_OP_DISPLAY,
                      {cfg.dh, cfg.dv, cfg.ah, cfg.av, cfg.s, cfg.g, cfg.n, cfg.p, uint32_t(to_fixed(cfg.ig)),
                       uint32_t(to_fixed(cfg.og)), cfg.ho});
}

GravoReply gravo_setting(GravoConnection& conn, uint16_t code, uint16_t value) {
    return gravo_call(conn, code, {value});
}

GravoReply gravo_plain(GravoConnection& conn, uint16_t code) { return gravo_call(conn, code, {}); }

GravoReply gravo_start(GravoConnection& conn) { return gravo_call(conn, GRAVO_OP_START, {}); }

GravoReply gravo_rect(GravoConnection& conn, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                      GravoRect& rect) {
    GravoReply r = gravo_call(conn, GRAVO_OP_RECT, {left, top, right, bottom});
    if (r.ok()) {
        rect.left = get_u16(r.results.data());
        rect.top = get_u16(r.results.data() + 2);
        rect.right = get_u16(r.results.data() + 4);
        rect.bottom = get_u16(r.results.data() + 6);
    }
    return r;
}

GravoReply gravo_write_row(GravoConnection& conn, const GravoRect& rect, const uint8_t* row, size_t row_bytes,
                           uint16_t depth) {
    // The row is copied into the message body behind the block, so the caller may reuse its buffer
    // on return.
    return gravo_call(conn, GRAVO_OP_WRITE_ROW, {rect.left, rect.top, rect.right, rect.bottom, depth}, row, row_bytes);
}

GravoReply gravo_zoom(GravoConnection& conn, int32_t factor_x, int32_t factor_y) {
    // Negative factors keep their bits in the cast: -1 is sent as 0xFFFFFFFF.
    return gravo_call(conn, GRAVO_OP_ZOOM, {uint32_t(factor_x), uint32_t(factor_y)});
}

// Framing of driver messages, and the client's blocking exchange.
#include "gravo/wire.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

// Packs and unpacks the little-endian messages between client and driver, and runs the client's
// side of one exchange. A request is a 32-bit length, a 16-bit kind and a body; an answer has a
// 16-bit status between kind and body. The length doesn't count its own 4 bytes. peek_request has
// to report a complete frame before split_request may take it apart, while exchange sends a
// request and blocks until its answer is read or fails.
void put_u16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// The high half is widened to uint32_t before the shift, so a set top bit isn't shifted into the
// sign of an int.
uint32_t get_u32(const uint8_t* p) { return uint32_t(get_u16(p)) | (uint32_t(get_u16(p + 2)) << 16); }

std::vector<uint8_t> encode_registers(const GravoRegisters& regs) {
    std::vector<uint8_t> body;
    put_u16(body, regs.ax);
    put_u16(body, regs.bx);
    put_u16(body, regs.cx);
    put_u16(body, regs.dx);
    return body;
}

bool decode_registers(const uint8_t* body, size_t size, GravoRegisters& regs) {
    // Bytes after the first 8 are ignored, and a short body leaves regs as it was.
    if (size < 8) return false;
    regs.ax = get_u16(body);
    regs.bx = get_u16(body + 2);
    regs.cx = get_u16(body + 4);
    regs.dx = get_u16(body + 6);
    return true;
}

std::vector<uint8_t> request_frame(MessageKind kind, const uint8_t* body, size_t size) {
    std::vector<uint8_t> frame;
    frame.reserve(6 + size);
    // The 2 is the kind: an 8-byte register body gives length 10 and a frame of 14 bytes.
    put_u32(frame, uint32_t(2 + size));
    put_u16(frame, uint16_t(kind));
    if (size > 0) frame.insert(frame.end(), body, body + size);
    return frame;
}

std::vector<uint8_t> answer_frame(uint16_t kind, uint16_t status, const uint8_t* body, size_t size) {
    std::vector<uint8_t> frame;
    frame.reserve(8 + size);
    put_u32(frame, uint32_t(4 + size));
    put_u16(frame, kind);
    put_u16(frame, status);
    if (size > 0) frame.insert(frame.end(), body, body + size);
    return frame;
}

FrameState peek_request(const uint8_t* buffer, size_t size, size_t* frame_bytes) {
    if (size < 4) return FrameState::incomplete;
    const uint32_t length = get_u32(buffer);
    // The length is judged as soon as its 4 bytes are there, so an oversized request is refused
    // without waiting for its body. The minimum of 2 makes sure the kind is present.
    if (length < 2 || length > MAX_REQUEST) return FrameState::broken;
    if (size - 4 < length) return FrameState::incomplete;
    *frame_bytes = 4 + size_t(length);
    return FrameState::complete;
}

// Needs a frame of at least 6 bytes, or the size would wrap around. The body isn't copied; it
// points into frame and lasts only as long as that buffer.
Request split_request(const uint8_t* frame, size_t frame_bytes) {
    Request r;
    r.kind = get_u16(frame + 4);
    r.body = frame + 6;
    r.size = frame_bytes - 6;
    return r;
}

std::vector<uint8_t> call_answer_body(uint32_t value, const std::vector<uint8_t>& results) {
    std::vector<uint8_t> body;
    body.reserve(4 + results.size());
    put_u32(body, value);
    body.insert(body.end(), results.begin(), results.end());
    return body;
}

std::vector<uint8_t> view_answer_body(const ViewHead& head, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> body;
    body.reserve(12 + rgb.size());
    put_u16(body, head.width);
    put_u16(body, head.height);
    put_u32(body, head.zoom_x);
    put_u32(body, head.zoom_y);
    body.insert(body.end(), rgb.begin(), rgb.end());
    return body;
}

bool read_view_answer(const std::vector<uint8_t>& body, ViewHead& head, std::vector<uint8_t>& rgb) {
    if (body.size() < 12) return false;
    head.width = get_u16(body.data());
    head.height = get_u16(body.data() + 2);
    head.zoom_x = get_u32(body.data() + 4);
    head.zoom_y = get_u32(body.data() + 8);
    rgb.assign(body.begin() + 12, body.end());
    // Three bytes per pixel: a 2 by 2 view needs 12 after the 12-byte head. head and rgb are
    // already overwritten when this gives false.
    return rgb.size() == size_t(head.width) * head.height * 3;
}

bool send_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that could end the process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

namespace {

// Reads exactly size bytes before the deadline.
bool receive_all(int fd, uint8_t* data, size_t size, std::chrono::steady_clock::time_point deadline) {
    while (size > 0) {
        // The time left is worked out anew on each pass, so interruptions and small pieces don't
        // extend the deadline. Less than a whole millisecond counts as expired.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero bytes means the peer has closed the connection before everything arrived.
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}   // namespace

bool exchange(int fd, MessageKind kind, const std::vector<uint8_t>& body, uint16_t& status,
              std::vector<uint8_t>& answer_body) {
    const std::vector<uint8_t> frame = request_frame(kind, body.data(), body.size());
    if (!send_all(fd, frame.data(), frame.size())) return false;
    // The clock starts once the request is sent, and head and body share this one deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ANSWER_TIMEOUT_MS);
    uint8_t head[8];
    if (!receive_all(fd, head, sizeof head, deadline)) return false;
    const uint32_t length = get_u32(head);
    // A length below 4 would make length - 4 wrap around, and the upper bound limits the
    // allocation below.
    if (length < 4 || length > MAX_ANSWER || get_u16(head + 4) != uint16_t(kind)) return false;
    status = get_u16(head + 6);
    answer_body.assign(length - 4, 0);
    // With no body this succeeds at once. After a failure status may already be set, and part of
    // the answer can still be unread in the socket.
    return receive_all(fd, answer_body.data(), answer_body.size(), deadline);
}

// The messages between a GRAVO client and the resident driver, over the
// driver's Unix-domain socket.
//
//   request  u32 length, then length bytes:  u16 kind, body
//   answer   u32 length, then length bytes:  u16 kind (the request's), u16 status, body
//
//   kind        request body                                  answer body
//   interrupt   AX BX CX DX (u16 each)                        AX BX CX DX
//   call        u16 entry offset, u16 entry segment, the      u32 value handed back directly, then the
//               argument block, then the data its data_in     bytes stored through the result pointers,
//               pointer reads                                 in block order
//   view        (none)                                        u16 width, u16 height, u32 zoom x, u32 zoom y
//                                                             (16.16), width x height RGB pixels, top row first
//   snapshot    the PNG file's absolute name                  the problem, as text, when refused
//   stop        (none)                                        (none); the driver ends after answering
//
// Status 0: done; 1: refused (the driver changed nothing).  All values are
// little-endian.  docs/gravo-wire.md describes the messages in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class MessageKind : uint16_t { interrupt = 1, call = 2, view = 3, snapshot = 4, stop = 5 };

inline constexpr uint16_t STATUS_DONE = 0;
inline constexpr uint16_t STATUS_REFUSED = 1;

// Longest request the driver takes (a block with a row of 65535 32-bit
// pixels fits) and longest answer a client takes (a view of the largest board).
inline constexpr uint32_t MAX_REQUEST = 1u << 20;
inline constexpr uint32_t MAX_ANSWER = 64u << 20;
// How long a client waits for the driver's answer.
inline constexpr int ANSWER_TIMEOUT_MS = 30000;

// The interrupt registers of the discovery request and its answer.
struct GravoRegisters {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// Little-endian appenders and readers for message bodies.
void put_u16(std::vector<uint8_t>& out, uint32_t value);
void put_u32(std::vector<uint8_t>& out, uint32_t value);
uint16_t get_u16(const uint8_t* p);
uint32_t get_u32(const uint8_t* p);

std::vector<uint8_t> encode_registers(const GravoRegisters& regs);
// false when body holds fewer than 8 bytes.
bool decode_registers(const uint8_t* body, size_t size, GravoRegisters& regs);

// Whole frames, length word included.
std::vector<uint8_t> request_frame(MessageKind kind, const uint8_t* body, size_t size);
std::vector<uint8_t> answer_frame(uint16_t kind, uint16_t status, const uint8_t* body, size_t size);

// What the first bytes of a receive buffer hold.
enum class FrameState { incomplete, complete, broken };

// Looks for one request frame at the start of buffer[0..size): complete
// sets *frame_bytes to its whole length (length word included); broken
// means a length the driver never takes (0, 1 or more than MAX_REQUEST).
FrameState peek_request(const uint8_t* buffer, size_t size, size_t* frame_bytes);

// A complete request frame (as peek_request found it) taken apart.
struct Request {
    uint16_t kind = 0;
    const uint8_t* body = nullptr;
    size_t size = 0;
};
Request split_request(const uint8_t* frame, size_t frame_bytes);

// The answer body of a call: the value handed back directly, then what was
// stored through the result pointers.
std::vector<uint8_t> call_answer_body(uint32_t value, const std::vector<uint8_t>& results);

// The head of the view answer: the board's size and its 16.16 zoom factors.
struct ViewHead {
    uint16_t width = 0, height = 0;
    uint32_t zoom_x = 0, zoom_y = 0;
};
std::vector<uint8_t> view_answer_body(const ViewHead& head, const std::vector<uint8_t>& rgb);
// false when body is shorter than the head or its pixels are not width x
// height RGB triples.
bool read_view_answer(const std::vector<uint8_t>& body, ViewHead& head, std::vector<uint8_t>& rgb);

// Client side, blocking with a time limit.  Sends every byte (no SIGPIPE);
// false when the connection failed.
bool send_all(int fd, const uint8_t* data, size_t size);
// Sends one request and reads its answer; false when the driver did not
// answer in time, closed the connection or answered another kind.
bool exchange(int fd, MessageKind kind, const std::vector<uint8_t>& body, uint16_t& status,
              std::vector<uint8_t>& answer_body);

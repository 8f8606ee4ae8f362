// The client binding of the GRAVO driver: finding the driver, the one call
// mechanism, and the stubs of the operations the viewer uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gravo/gravo_config.h"

// The driver's entry point, as its discovery answer gives it.
struct GravoEntry {
    uint16_t offset = 0;
    uint16_t segment = 0;
};

// The two signature words a driver answers the discovery request with, in
// CX and DX: 'GR' and 'AV'.
inline constexpr uint16_t GRAVO_SIGNATURE_CX = 0x4752;
inline constexpr uint16_t GRAVO_SIGNATURE_DX = 0x4156;
// The discovery request is the interrupt with this AX.
inline constexpr uint16_t GRAVO_DISCOVER_AX = 1;

// A found driver: its entry point and the open connection to it.
struct GravoConnection {
    int fd = -1;
    GravoEntry entry;
    GravoConnection() = default;
    GravoConnection(const GravoConnection&) = delete;
    GravoConnection& operator=(const GravoConnection&) = delete;
    ~GravoConnection();
    void close();
};

// Finds the driver of the interrupt GRAVOCFG names, in the runtime folder:
// true with conn open and its entry stored when a driver answers the
// discovery request with both signature words; false for a bad interrupt
// number, an unsafe or missing folder, no socket, nobody answering, or a
// wrong signature (nothing is sent unless somebody answers).
bool gravo_find_driver(GravoConnection& conn);
// The same for a given interrupt number.
bool gravo_find_driver_at(int64_t number, GravoConnection& conn);

// What a call brought back.  answered: the driver took the block and
// answered; accepted: it carried the operation out (a refused block changes
// nothing).  value: what the driver handed back directly, or what it stored
// through the first result pointer; results: everything stored through the
// result pointers, in block order.
struct GravoReply {
    bool answered = false;
    bool accepted = false;
    uint32_t value = 0;
    std::vector<uint8_t> results;
    bool ok() const { return answered && accepted; }
};

// Builds the block of code from values (one per word or 32-bit item, in
// order), sends it through the entry point with the data its data pointer
// reads, and collects the answer.  A code that is no operation, or values
// that do not fit its layout, give a reply that was not answered.
GravoReply gravo_call(GravoConnection& conn, uint16_t code, const std::vector<uint32_t>& values,
                      const uint8_t* data = nullptr, size_t data_size = 0);

// The rectangle operation 669 fills and operation 687 takes by value: words
// 1 to 4, which the viewer uses as left, top row, right, bottom row.
struct GravoRect {
    uint16_t left = 0, top = 0, right = 0, bottom = 0;
};

// Operation 0: value is non-zero when the driver is ready.
GravoReply gravo_open(GravoConnection& conn);
// Operation 3: the two capacity values.
GravoReply gravo_capacity(GravoConnection& conn, uint32_t& first, uint32_t& second);
// Operation 305 with the settings (IG and OG in 16.16 form): value 1 on success.
GravoReply gravo_display(GravoConnection& conn, const DisplayConfig& cfg);
// Operations of one 16-bit setting: 310 to 314 and 323.
GravoReply gravo_setting(GravoConnection& conn, uint16_t code, uint16_t value);
// An operation without arguments (315, and those the viewer does not use).
GravoReply gravo_plain(GravoConnection& conn, uint16_t code);
// Operation 512: value 0 on success.
GravoReply gravo_start(GravoConnection& conn);
// Operation 669: the driver fills rect from the four words.
GravoReply gravo_rect(GravoConnection& conn, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                      GravoRect& rect);
// Operation 687: one row of pixels of the given depth in bits.
GravoReply gravo_write_row(GravoConnection& conn, const GravoRect& rect, const uint8_t* row, size_t row_bytes,
                           uint16_t depth);
// Operation 274: two 16.16 zoom factors.
GravoReply gravo_zoom(GravoConnection& conn, int32_t factor_x, int32_t factor_y);

// The driver's operations: the discovery interrupt and every call, each
// checked against its code's layout, carried out on the board and logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "gravo/binding.h"
#include "gravod/display_board.h"
#include "gravo/wire.h"

// The entry point the driver announces; calls through any other are refused.
inline constexpr GravoEntry DRIVER_ENTRY{0x0010, 0xC800};

struct DriverOptions {
    uint32_t capacity_first = 2097152;   // what operation 3 stores
    uint32_t capacity_second = 0;
    std::map<uint16_t, uint16_t> results;   // --result: what 0, 305 or 512 hand back instead
    bool signature_mismatch = false;        // answer discovery with a wrong CX
};

struct Driver {
    DriverOptions options;
    Board board = new_board();
    FILE* log = nullptr;                     // one line per request, flushed at once
    std::map<uint16_t, uint32_t> recorded;   // the last values of 310 to 315 and 323
    bool changed = false;                    // board or zoom changed since the view was drawn
};

// Whether --result may override the answer of code.
bool result_overridable(uint32_t code);

// The interrupt: AX 1 is the discovery request, answered with the entry
// offset and segment in AX and BX and the signature in CX and DX.  false
// (a refusal) for any other AX.
bool driver_interrupt(Driver& driver, const GravoRegisters& in, GravoRegisters& out);

struct CallAnswer {
    uint16_t status = STATUS_REFUSED;
    uint32_t value = 0;             // handed back directly
    std::vector<uint8_t> results;   // stored through the result pointers
};

// One call: body is the entry point, the argument block and the data
// behind its data pointer.  A call through another entry point, a block
// whose byte count does not fit its code, an unknown code, or a row whose
// data does not match its rectangle and depth is refused, the board
// unchanged.  A row that reaches past the board is clipped to it.
CallAnswer driver_call(Driver& driver, const uint8_t* body, size_t size);

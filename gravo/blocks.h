// The argument blocks of the GRAVO operations: the layout of every
// operation code, building a block and reading one back.
//
// A block, in increasing addresses:  u16 byte count (the whole block),
// u16 operation code, the items in order: 16-bit words, 32-bit values (low
// word first) and far pointers (offset, then segment).  A result pointer is
// the last item of the operations that answer through memory.  Every
// multi-byte value is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ItemKind : uint8_t {
    word,         // 16-bit value
    dword,        // 32-bit value, low word first
    data_in,      // far pointer to data the driver reads (it travels after the block)
    result_out,   // far pointer to where the driver stores a result (it comes back in the answer)
};

struct BlockItem {
    ItemKind kind = ItemKind::word;
    uint16_t bytes = 0;   // result_out: the bytes the driver stores there
};

struct OperationLayout {
    uint16_t code = 0;
    std::vector<BlockItem> items;
};

// The operations the viewer uses.
inline constexpr uint16_t GRAVO_OP_OPEN = 0;        // -> u16 result: non-zero when ready
inline constexpr uint16_t GRAVO_OP_CAPACITY = 3;    // -> two u32 values
inline constexpr uint16_t GRAVO_OP_ZOOM = 274;      // two 16.16 factors
inline constexpr uint16_t GRAVO_OP_DISPLAY = 305;   // DH DV AH AV S G N P IG OG HO -> u16 result: 1 on success
inline constexpr uint16_t GRAVO_OP_HP = 310;
inline constexpr uint16_t GRAVO_OP_HS = 311;
inline constexpr uint16_t GRAVO_OP_HB = 312;
inline constexpr uint16_t GRAVO_OP_VS = 313;
inline constexpr uint16_t GRAVO_OP_VB = 314;
inline constexpr uint16_t GRAVO_OP_B = 315;
inline constexpr uint16_t GRAVO_OP_L = 323;
inline constexpr uint16_t GRAVO_OP_START = 512;       // -> u16 result: 0 on success
inline constexpr uint16_t GRAVO_OP_RECT = 669;        // -> rectangle; left top right bottom
inline constexpr uint16_t GRAVO_OP_WRITE_ROW = 687;   // rectangle, row pixels, depth in bits

inline constexpr uint16_t BLOCK_HEADER_BYTES = 4;
inline constexpr size_t POINTER_BYTES = 4;

// The operation codes the binding knows: 0, 2-7, 28, 29, 62, 63, 128,
// 130-138, 140-144, 256-302, 304, 305, 307-328 and 512-725.
bool is_operation_code(uint32_t code);

// The layout of an operation code; nullptr for a code that is no operation.
// The operations the viewer uses have their fixed layouts; every other
// operation takes no arguments and answers directly (a 4-byte block).
const OperationLayout* operation_layout(uint32_t code);

// Bytes of an item in a block, and of a whole block of the layout.
size_t item_bytes(const BlockItem& item);
uint16_t block_bytes(const OperationLayout& layout);
// Bytes the driver stores through all result pointers together.
size_t result_bytes(const OperationLayout& layout);

// Builds a block: values holds one value per word or dword item, in order
// (pointer items take none).  A data_in pointer carries the offset of its
// data behind the block, a result_out pointer the offset of its result in
// the answer; both with segment 0.  Empty when the count of values is wrong.
std::vector<uint8_t> build_block(const OperationLayout& layout, const std::vector<uint32_t>& values);

// A block read back: the header words and one value per item (0 for pointers).
struct DecodedBlock {
    uint16_t byte_count = 0;
    uint16_t code = 0;
    const OperationLayout* layout = nullptr;
    std::vector<uint32_t> values;
};

enum class BlockCheck {
    ok,
    too_short,      // fewer than 4 bytes, or fewer than the byte count says
    unknown_code,   // a code outside the three ranges
    wrong_size,     // a byte count that is not the size of the code's layout
};

// Reads a block from the start of bytes[0..size); the bytes after the
// block's byte count are the data that travels with it.
BlockCheck decode_block(const uint8_t* bytes, size_t size, DecodedBlock& block);

// The block as one line of text: code, byte count, then each item (words
// and 32-bit values as unsigned decimals, pointers as '*').
std::string block_text(const DecodedBlock& block);

// Operation layouts, and building and reading argument blocks.
#include "gravo/blocks.h"

#include <array>

namespace {

// Turns an operation code into a layout, and a layout into the bytes of an argument block and
// back. The layouts live in one table, indexed by code and built on first use, so the pointers
// operation_layout hands out stay valid while the program runs. build_block and decode_block walk
// the same item list and take the size from block_bytes, which keeps both directions in step when
// a layout changes. Their value lists differ: building takes values for words and dwords only,
// decoding also gives a 0 for each pointer.
constexpr BlockItem W{ItemKind::word, 0};
constexpr BlockItem D{ItemKind::dword, 0};
constexpr BlockItem DATA{ItemKind::data_in, 0};
constexpr BlockItem result(uint16_t bytes) { return BlockItem{ItemKind::result_out, bytes}; }

// The item order is the byte order of the block: 669 has its pointer at byte 4 and its words at
// bytes 8 to 15. 305 takes 11 values and makes 4 + 8*2 + 2*4 + 2 + 4 = 34 bytes.
const std::vector<OperationLayout>& fixed_layouts() {
    static const std::vector<OperationLayout> layouts = {
        {GRAVO_OP_OPEN, {result(2)}},
        {GRAVO_OP_CAPACITY, {result(4), result(4)}},
        {GRAVO_OP_ZOOM, {D, D}},
        {GRAVO_OP_DISPLAY, {W, W, W, W, W, W, W, W, D, D, W, result(2)}},
        {GRAVO_OP_HP, {W}},
        {GRAVO_OP_HS, {W}},
        {GRAVO_OP_HB, {W}},
        {GRAVO_OP_VS, {W}},
        {GRAVO_OP_VB, {W}},
        {GRAVO_OP_B, {}},
        {GRAVO_OP_L, {W}},
        {GRAVO_OP_START, {result(2)}},
        {GRAVO_OP_RECT, {result(8), W, W, W, W}},
        {GRAVO_OP_WRITE_ROW, {W, W, W, W, DATA, W}},
    };
    return layouts;
}

// One layout per code 0..725: the fixed ones, a plain one for the rest.
const std::array<OperationLayout, 726>& all_layouts() {
    static const std::array<OperationLayout, 726> table = [] {
        std::array<OperationLayout, 726> t{};
        for (size_t code = 0; code < t.size(); ++code) t[code].code = uint16_t(code);
        // The code is used as an index without a check, so a fixed layout must have a code below
        // 726.
        for (const OperationLayout& l : fixed_layouts()) t[l.code] = l;
        return t;
    }();
    return table;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

}   // namespace

// The highest code accepted here must stay below the size of the table, because operation_layout
// indexes it right after this test. Gaps such as 1, 303 and 306 have table entries but are refused
// here.
bool is_operation_code(uint32_t code) {
    if (code == 0 || (code >= 2 && code <= 7) || code == 28 || code == 29 || code == 62 || code == 63) return true;
    if (code == 128 || (code >= 130 && code <= 138) || (code >= 140 && code <= 144)) return true;
    if ((code >= 256 && code <= 302) || code == 304 || code == 305 || (code >= 307 && code <= 328)) return true;
    return code >= 512 && code <= 725;
}

const OperationLayout* operation_layout(uint32_t code) {
    if (!is_operation_code(code)) return nullptr;
    return &all_layouts()[code];
}

// A result pointer counts as 4 bytes however much is stored through it; result(8) adds 8 only in
// result_bytes.
size_t item_bytes(const BlockItem& item) {
    switch (item.kind) {
        case ItemKind::word:
            return 2;
        case ItemKind::dword:
            return 4;
        case ItemKind::data_in:
        case ItemKind::result_out:
            return POINTER_BYTES;
    }
    return 0;
}

uint16_t block_bytes(const OperationLayout& layout) {
    size_t n = BLOCK_HEADER_BYTES;
    for (const BlockItem& item : layout.items) n += item_bytes(item);
    return uint16_t(n);
}

size_t result_bytes(const OperationLayout& layout) {
    size_t n = 0;
    for (const BlockItem& item : layout.items)
        if (item.kind == ItemKind::result_out) n += item.bytes;
    return n;
}

std::vector<uint8_t> build_block(const OperationLayout& layout, const std::vector<uint32_t>& values) {
    std::vector<uint8_t> block;
    size_t wanted = 0;
    for (const BlockItem& item : layout.items)
        if (item.kind == ItemKind::word || item.kind == ItemKind::dword) ++wanted;
    // An empty vector can't be mistaken for a block, since even an operation without items has its
    // 4 header bytes.
    if (values.size() != wanted) return block;
    block.reserve(block_bytes(layout));
    put16(block, block_bytes(layout));
    put16(block, layout.code);
    size_t next = 0;
    // Results are laid end to end in the answer. Operation 3 gives the block 0C 00 03 00, 00 00 00
    // 00, 04 00 00 00: its second result starts at offset 4.
    uint32_t result_at = 0;
    for (const BlockItem& item : layout.items) {
        switch (item.kind) {
            case ItemKind::word:
                // Only the low 16 bits go in, so 70000 is stored as 4464.
                put16(block, values[next++]);
                break;
            case ItemKind::dword:
                // 1.5 in 16.16 form, 0x00018000, becomes 00 80 01 00.
                put16(block, values[next] & 0xFFFF);
                put16(block, values[next] >> 16);
                ++next;
                break;
            case ItemKind::data_in:   // the one input of a block starts right behind it
                put16(block, 0);
                put16(block, 0);
                break;
            case ItemKind::result_out:
                put16(block, result_at);
                put16(block, 0);
                result_at += item.bytes;
                break;
        }
    }
    return block;
}

BlockCheck decode_block(const uint8_t* bytes, size_t size, DecodedBlock& block) {
    // Clearing first means a failed check leaves no values of an earlier block behind.
    block = DecodedBlock{};
    if (size < BLOCK_HEADER_BYTES) return BlockCheck::too_short;
    block.byte_count = uint16_t(get16(bytes));
    block.code = uint16_t(get16(bytes + 2));
    if (block.byte_count < BLOCK_HEADER_BYTES || block.byte_count > size) return BlockCheck::too_short;
    block.layout = operation_layout(block.code);
    if (block.layout == nullptr) return BlockCheck::unknown_code;
    // Exact equality, together with the test against size above, keeps the reads of the loop below
    // inside the buffer.
    if (block.byte_count != block_bytes(*block.layout)) return BlockCheck::wrong_size;
    size_t at = BLOCK_HEADER_BYTES;
    for (const BlockItem& item : block.layout->items) {
        switch (item.kind) {
            case ItemKind::word:
                block.values.push_back(get16(bytes + at));
                break;
            case ItemKind::dword:
                block.values.push_back(get16(bytes + at) | (get16(bytes + at + 2) << 16));
                break;
            case ItemKind::data_in:
            case ItemKind::result_out:
                // The placeholder keeps values[i] matched to items[i], which block_text relies on.
                block.values.push_back(0);
                break;
        }
        at += item_bytes(item);
    }
    return BlockCheck::ok;
}

// A block of operation 512 reads "512 8 *". Without a layout only the two header numbers appear.
std::string block_text(const DecodedBlock& block) {
    std::string text = std::to_string(block.code) + " " + std::to_string(block.byte_count);
    if (block.layout == nullptr) return text;
    for (size_t i = 0; i < block.layout->items.size() && i < block.values.size(); ++i) {
        const ItemKind kind = block.layout->items[i].kind;
        text += ' ';
        if (kind == ItemKind::data_in || kind == ItemKind::result_out)
            text += '*';
        else
            text += std::to_string(block.values[i]);
    }
    return text;
}

// Where each display row of a picture begins in its file: the offset and the
// packet carried into the row, so that the scan-line reader can resume
// exactly at the row's first pixel, in any order of rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "lib/header.h"
#include "lib/scan_lines.h"
#include "qlx2gif/gif_failure.h"

struct RowIndex {
    std::unique_ptr<LineStart[]> rows;   // height + 1 entries, row 0 the top
    uint32_t height = 0;
};

// Obtains the entries of a picture of `height` rows; ok or no_memory.
GifFailure row_index_create(RowIndex& index, uint32_t height);

// Records that display row `row` starts at offset with carry.
void row_index_record(RowIndex& index, uint32_t row, uint64_t offset, const PacketCarry& carry);

// Positions the input at the start of row `row` and restores its carry.
void row_index_seek(const RowIndex& index, uint32_t row, FILE* in, PacketCarry& carry);

// The display row of the line stored at position `line` (0 first) of a
// picture of `height` rows: the same for pictures stored top first,
// mirrored for those stored bottom first.
inline uint32_t display_row(const ImageHeader& header, uint32_t line, uint32_t height) {
    return stored_top_down(header) ? line : height - 1 - line;
}

// The row index: recording and restoring the start of each display row.
#include "qlx2gif/row_index.h"

#include <new>

GifFailure row_index_create(RowIndex& index, uint32_t height) {
    // One entry more than the rows, so a height of 0 still obtains an array; adding in size_t
    // keeps the largest height from wrapping.
    index.rows.reset(new (std::nothrow) LineStart[size_t(height) + 1]);
    index.height = index.rows ? height : 0;
    return index.rows ? GifFailure::ok : GifFailure::no_memory;
}

void row_index_record(RowIndex& index, uint32_t row, uint64_t offset, const PacketCarry& carry) {
    index.rows[row] = line_start_at(offset, carry);
}

void row_index_seek(const RowIndex& index, uint32_t row, FILE* in, PacketCarry& carry) {
    const LineStart& r = index.rows[row];
    // Seeks only when the position differs; the carry is restored either way.
    if (ftello(in) != off_t(r.offset)) fseeko(in, off_t(r.offset), SEEK_SET);
    carry = carry_at(r);
}

// The row index: recording and restoring the start of each display row.
#include "qlx2gif/row_index.h"

#include <new>

GifFailure row_index_create(RowIndex& index, uint32_t height) {
    index.rows.reset(new (std::nothrow) RowStart[size_t(height) + 1]);
    index.height = index.rows ? height : 0;
    return index.rows ? GifFailure::ok : GifFailure::no_memory;
}

void row_index_record(RowIndex& index, uint32_t row, uint64_t offset, const PacketCarry& carry) {
    RowStart& r = index.rows[row];
    r.offset = offset;
    r.pending = carry.pending;
    r.run_value[0] = carry.run_value[0];
    r.run_value[1] = carry.run_value[1];
}

void row_index_seek(const RowIndex& index, uint32_t row, FILE* in, PacketCarry& carry) {
    const RowStart& r = index.rows[row];
    if (ftello(in) != off_t(r.offset)) fseeko(in, off_t(r.offset), SEEK_SET);
    carry = PacketCarry{};
    carry.pending = r.pending;
    carry.run_value[0] = r.run_value[0];
    carry.run_value[1] = r.run_value[1];
}

// The TIFF writer: space reservation, entries, strips and the closing write.
#include "zeltiff/tiff_writer.h"

#include <unistd.h>

#include <new>

// Builds a TIFF file through a raw descriptor, handing out file space front to back from next_free
// while the directories stay in memory. A new directory reserves its place first; strips and long
// entry data take the space behind it and are written at once. An entry for the strip offsets must
// exist before a strip is appended, because the offset is stored through it. Closing goes back to
// fill in the header and the directory tables. A short write sets write_failed, which stays set
// until closing reports it.
uint32_t tiff_type_size(uint16_t type) {
    switch (type) {
        case TIFF_BYTE:
        case TIFF_ASCII:
            return 1;
        case TIFF_SHORT:
            return 2;
        case TIFF_LONG:
            return 4;
        case TIFF_RATIONAL:
            return 8;
        default:
            return 0;
    }
}

// Keeps the low 16 bits of v: 0x0102 becomes 01 02 in MM order and 02 01 in II order.
static void put16(uint16_t order, uint8_t* p, uint32_t v) {
    if (order == TIFF_ORDER_MM) {
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
    } else {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
}

static void put32(uint16_t order, uint8_t* p, uint32_t v) {
    if (order == TIFF_ORDER_MM) {
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
    } else {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
}

// Reads back an offset that put32 stored in an entry, so it has to be given the same byte order.
static uint32_t get32(uint16_t order, const uint8_t* p) {
    if (order == TIFF_ORDER_MM) return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// Writes n bytes at offset; returns how many were written.
uint32_t tiff_write_at(TiffFile& file, uint32_t offset, const uint8_t* data, uint32_t n) {
    uint32_t done = 0;
    // Each call seeks for itself, so writes may come in any order and may overwrite earlier bytes.
    if (lseek(file.descriptor, static_cast<off_t>(offset), SEEK_SET) < 0) {
        file.write_failed = true;
        return 0;
    }
    while (done < n) {
        // write may take fewer bytes than asked; the loop then carries on from the first byte not
        // yet taken.
        ssize_t w = ::write(file.descriptor, data + done, n - done);
        if (w <= 0) {
            file.write_failed = true;
            break;
        }
        done += static_cast<uint32_t>(w);
    }
    return done;
}

// Reserves n bytes of file space; false when the file would pass 4 GiB.
static bool reserve(TiffFile& file, uint32_t n, uint32_t& offset) {
    // Compares with the room left because the sum could wrap: at next_free 0xFFFFFFF0 the room is
    // 15, so n = 0x20 is refused, though the 32-bit sum would be a harmless-looking 0x10.
    if (n > UINT32_MAX - file.next_free) return false;
    offset = file.next_free;
    file.next_free += n;
    return true;
}

// Compares addresses without reading through the pointer, so null or a directory of another
// TiffFile is simply refused.
static bool owns(const TiffFile& file, const TiffDirectory* directory) {
    if (directory == nullptr) return false;
    for (const auto& slot : file.directories)
        if (slot.get() == directory) return true;
    return false;
}

static TiffEntry* find_entry(TiffDirectory& directory, uint16_t tag) {
    for (uint16_t i = 0; i < directory.count; ++i)
        if (directory.entries[i].tag == tag) return &directory.entries[i];
    return nullptr;
}

// The add-or-replace step shared by the entry calls.
static bool store_entry(TiffDirectory& directory, uint16_t tag, uint16_t type, uint32_t count,
                        const std::array<uint8_t, 4>& value) {
    // Capacity matters only for a new tag; a full directory still accepts a new count and value
    // for a tag it holds.
    TiffEntry* entry = find_entry(directory, tag);
    if (entry == nullptr) {
        if (directory.count >= directory.capacity) return false;
        entry = &directory.entries[directory.count++];
        entry->tag = tag;
        entry->type = type;
    }
    entry->count = count;
    entry->value = value;
    return true;
}

std::unique_ptr<TiffFile> tiff_create(int descriptor, uint16_t byte_order) {
    if (byte_order != TIFF_ORDER_II && byte_order != TIFF_ORDER_MM) return nullptr;
    std::unique_ptr<TiffFile> file(new (std::nothrow) TiffFile);
    if (!file) return nullptr;
    file->descriptor = descriptor;
    file->byte_order = byte_order;
    file->version = TIFF_VERSION;
    file->first_directory_offset = 0;
    // The first 8 bytes are the header: byte order mark, version and the offset of the first
    // directory. They are written only on closing.
    file->next_free = 8;
    return file;
}

TiffDirectory* tiff_new_directory(TiffFile& file, uint16_t capacity) {
    // Taking the lowest free slot keeps the used slots without gaps, which the loop in tiff_close
    // relies on when it stops at the first empty one.
    int slot = -1;
    for (int i = 0; i < TIFF_DIRECTORY_SLOTS; ++i) {
        if (!file.directories[i]) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return nullptr;
    // Entry count, 12 bytes per entry and the link to the next directory. A capacity of 16 takes
    // 198 bytes, so the first directory lies at 8 and the next free offset is 206.
    uint32_t size = 2 + 12 * uint32_t{capacity} + 4;
    if (size > UINT32_MAX - file.next_free) return nullptr;
    std::unique_ptr<TiffDirectory> directory(new (std::nothrow) TiffDirectory);
    if (!directory) return nullptr;
    directory->entries.reset(new (std::nothrow) TiffEntry[capacity == 0 ? 1 : capacity]);
    if (!directory->entries) return nullptr;
    directory->capacity = capacity;
    directory->count = 0;
    // Cannot fail after the room check above. Reserving only after both allocations means a failed
    // call uses up no file space.
    reserve(file, size, directory->offset);
    file.writing = true;
    file.directories[slot] = std::move(directory);
    return file.directories[slot].get();
}

TiffFailure tiff_set_entry(TiffFile& file, TiffDirectory* directory, uint16_t tag, uint16_t type, uint32_t count,
                           uint32_t value) {
    if (!owns(file, directory)) return TiffFailure::write_failed;
    // a replaced entry keeps its type, so its new value is laid out for that type
    const TiffEntry* existing = find_entry(*directory, tag);
    std::array<uint8_t, 4> field{};
    // A value shorter than four bytes sits at the front of the field. In MM order a SHORT 1 must
    // be 00 01 00 00; laid out as a LONG it would be 00 00 00 01 and read back as 0.
    switch (tiff_type_size(existing ? existing->type : type)) {
        case 1:
            field[0] = static_cast<uint8_t>(value);
            break;
        case 2:
            put16(file.byte_order, field.data(), value);
            break;
        default:
            put32(file.byte_order, field.data(), value);
            break;
    }
    return store_entry(*directory, tag, type, count, field) ? TiffFailure::ok : TiffFailure::write_failed;
}

// Encodes count elements of type from the caller's buffer in file order.
static void encode_elements(uint16_t order, uint16_t type, uint32_t count, const void* data, uint8_t* out) {
    switch (type) {
        case TIFF_SHORT: {
            const uint16_t* v = static_cast<const uint16_t*>(data);
            for (uint32_t i = 0; i < count; ++i) put16(order, out + 2 * i, v[i]);
            break;
        }
        case TIFF_LONG:
        case TIFF_RATIONAL: {
            const uint32_t* v = static_cast<const uint32_t*>(data);
            // A RATIONAL is two 32-bit words, so a count of 3 encodes 6 words.
            uint32_t words = type == TIFF_RATIONAL ? 2 * count : count;
            for (uint32_t i = 0; i < words; ++i) put32(order, out + 4 * i, v[i]);
            break;
        }
        default: {
            const uint8_t* v = static_cast<const uint8_t*>(data);
            for (uint32_t i = 0; i < count; ++i) out[i] = v[i];
            break;
        }
    }
}

uint32_t tiff_write_entry_data(TiffFile& file, TiffDirectory* directory, uint16_t tag, uint16_t type, uint32_t count,
                               const void* data) {
    if (count > TIFF_MAX_DATA_COUNT || !owns(file, directory) || tiff_type_size(type) == 0) return 0;
    if (count > 0 && data == nullptr) return 0;
    // The count limit keeps this at no more than 8 * 32767 = 262136, so the product cannot
    // overflow.
    uint32_t size = tiff_type_size(type) * count;
    bool ok = false;
    // Two SHORTs fill the value field exactly; three need 6 bytes, so they go elsewhere in the
    // file and the field holds their offset.
    if (size <= 4) {
        std::array<uint8_t, 4> field{};
        encode_elements(file.byte_order, type, count, data, field.data());
        ok = store_entry(*directory, tag, type, count, field);
    } else {
        // A full directory refuses a new tag before any space is taken.
        if (find_entry(*directory, tag) != nullptr || directory->count < directory->capacity) {
            uint32_t offset = 0;
            if (reserve(file, size, offset)) {
                std::array<uint8_t, 4> field{};
                put32(file.byte_order, field.data(), offset);
                store_entry(*directory, tag, type, count, field);
                std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
                if (bytes) {
                    encode_elements(file.byte_order, type, count, data, bytes.get());
                    ok = tiff_write_at(file, offset, bytes.get(), size) == size;
                }
            }
        }
    }
    file.last_directory = directory;
    file.last_tag = tag;
    // No strip index is negative, so the next append cannot match this key and starts a new strip
    // instead of continuing one across the data just placed.
    file.last_index = -1;
    return ok ? count : 0;
}

uint32_t tiff_append_strip(TiffFile& file, TiffDirectory* directory, uint16_t tag, int32_t index, const uint8_t* data,
                           uint32_t length) {
    if (!owns(file, directory)) return 0;
    TiffEntry* entry = find_entry(*directory, tag);
    // Strip offsets are stored as four-byte values, so the entry must be a LONG with an element
    // for this index.
    if (entry == nullptr || entry->type != TIFF_LONG || index < 0 || static_cast<uint32_t>(index) >= entry->count)
        return 0;
    if (length > 0 && data == nullptr) return 0;
    uint32_t offset = 0;
    if (!reserve(file, length, offset)) return 0;
    // Only the first append of a strip records an offset. With rows of 100 bytes starting at 206,
    // the entry keeps 206 while the next row goes to 306; the strip is contiguous only if nothing
    // else reserves space between its appends.
    bool new_strip = file.last_directory != directory || file.last_tag != tag || file.last_index != index;
    if (new_strip) {
        // A single offset fits in the value field itself. With more strips the field holds the
        // position of an offset table, and element index is patched there: for a table at 300,
        // index 2 is written at 308.
        if (entry->count == 1) {
            put32(file.byte_order, entry->value.data(), offset);
        } else {
            uint8_t field[4];
            put32(file.byte_order, field, offset);
            uint32_t at = get32(file.byte_order, entry->value.data()) + 4 * static_cast<uint32_t>(index);
            tiff_write_at(file, at, field, 4);
        }
    }
    uint32_t written = tiff_write_at(file, offset, data, length);
    file.last_directory = directory;
    file.last_tag = tag;
    file.last_index = index;
    return written;
}

// Ascending by unsigned tag; a pass without an exchange ends the sort.
static void sort_entries(TiffDirectory& directory) {
    // Besides saving work, this keeps count - 1 from wrapping to 65535 for an empty directory.
    if (directory.count < 2) return;
    bool exchanged = true;
    // TIFF requires ascending tags. Each pass carries the largest remaining tag to position end,
    // so the next pass can stop one entry earlier.
    for (uint16_t end = directory.count - 1; exchanged && end > 0; --end) {
        exchanged = false;
        for (uint16_t i = 0; i < end; ++i) {
            if (directory.entries[i].tag > directory.entries[i + 1].tag) {
                TiffEntry t = directory.entries[i];
                directory.entries[i] = directory.entries[i + 1];
                directory.entries[i + 1] = t;
                exchanged = true;
            }
        }
    }
}

TiffFailure tiff_close(std::unique_ptr<TiffFile> file, bool close_descriptor) {
    if (!file) return TiffFailure::write_failed;
    if (file->writing) {
        uint8_t head[4];
        // Both bytes of the mark are equal, so it comes out the same in either byte order.
        put16(file->byte_order, head, file->byte_order);
        put16(file->byte_order, head + 2, file->version);
        tiff_write_at(*file, 0, head, 4);
        // Always the place of the link still to be filled: first the header field, then the four
        // bytes after each directory's last entry.
        uint32_t link_at = 4;   // the header's first-directory field
        for (auto& slot : file->directories) {
            if (!slot) break;
            TiffDirectory& directory = *slot;
            if (link_at == 4) file->first_directory_offset = directory.offset;
            uint8_t link[4];
            put32(file->byte_order, link, directory.offset);
            tiff_write_at(*file, link_at, link, 4);
            sort_entries(directory);
            // Counts the entries in use, not the capacity, since a reader expects the link right
            // after the last one. With 12 of 16 entries used the table is 146 bytes, the link
            // follows at offset + 146, and the rest of the reservation stays unused.
            uint32_t size = 2 + 12 * uint32_t{directory.count};
            std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
            if (bytes) {
                put16(file->byte_order, bytes.get(), directory.count);
                for (uint16_t i = 0; i < directory.count; ++i) {
                    const TiffEntry& e = directory.entries[i];
                    uint8_t* p = bytes.get() + 2 + 12 * uint32_t{i};
                    put16(file->byte_order, p, e.tag);
                    put16(file->byte_order, p + 2, e.type);
                    put32(file->byte_order, p + 4, e.count);
                    // The value bytes are already in file order; passing them through put32 again
                    // could swap them.
                    for (int k = 0; k < 4; ++k) p[8 + k] = e.value[k];
                }
                tiff_write_at(*file, directory.offset, bytes.get(), size);
            } else {
                file->write_failed = true;
            }
            link_at = directory.offset + size;
            slot.reset();
        }
        // A zero link ends the chain of directories.
        uint8_t zero[4] = {0, 0, 0, 0};
        tiff_write_at(*file, link_at, zero, 4);
    }
    // Includes failures from earlier strip and data writes, so a caller that ignored a short
    // return still learns of it here.
    bool failed = file->write_failed;
    // Without close_descriptor the descriptor stays open and remains the caller's to close.
    if (close_descriptor && file->descriptor >= 0) {
        // An error on closing counts as a failed write, since some systems report delayed write
        // errors only then.
        if (::close(file->descriptor) != 0) failed = true;
        file->descriptor = -1;
    }
    return failed ? TiffFailure::write_failed : TiffFailure::ok;
}

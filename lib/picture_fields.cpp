// The field record as bytes and back: a fixed order of little-endian fields,
// every variable part led by its length, every length bounded.
//
//   "QLXF" u8 version
//   header: the 18 bytes in file order
//   u8 flags: 1 format 2.0, 2 extension, 4 developer directory,
//             8 colour correction table, 16 had a stamp, 32 had a scan-line table
//   u32 n, n ID bytes (n <= 255, equal to id_length)
//   u32 n, n colour map bytes (n equal to color_map_length * bytes per entry)
//   extension (flag 2): the 495-byte layout's fields at their full widths
//   developer (flag 4): u32 count, count * {u16 tag, u32 n, n bytes}
//   colour correction (flag 8): 1024 * u16
//   u8 stamp width, u8 stamp height, u32 n, n pixel bytes
//             (n 0, or width * height * bytes per pixel)
#include "lib/picture_fields.h"

#include <cstring>

namespace {

constexpr uint8_t MAGIC[4] = {'Q', 'L', 'X', 'F'};
// These bits are stored in the blob, so renumbering one changes the format. FLAG_ALL is the sum 1
// + 2 + 4 + 8 + 16 + 32; a new flag has to be added there too, or fields_from_bytes refuses the
// blobs that carry it.
enum : uint8_t {
    FLAG_FORMAT_2 = 1,
    FLAG_EXTENSION = 2,
    FLAG_DEVELOPER = 4,
    FLAG_COLOR_CORRECTION = 8,
    FLAG_HAD_STAMP = 16,
    FLAG_HAD_SCAN_TABLE = 32,
    FLAG_ALL = 63,
};

// Appends to the caller's vector through a reference, so whatever the vector held before stays in
// front of the record.
struct Out {
    std::vector<uint8_t>& b;
    void u8(uint32_t v) { b.push_back(uint8_t(v)); }
    // u8 keeps the low eight bits, which is what lets the wider writers pass shifted values
    // unmasked: u32(0x11223344) becomes u16 of 0x3344 and of 0x1122, giving the bytes 44 33 22 11.
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    // p must not point into b itself, because the insertion may move the vector's storage.
    void bytes(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
};

// A cursor whose failure sticks: once ok is false, further reads fail and the number readers give
// 0. Callers can therefore read a whole group of fields and test ok once at the end.
struct In {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    bool take(void* dst, size_t n) {
        // The length is compared with what is left before p moves, so a failed take leaves both
        // the cursor and dst as they were.
        if (!ok || n > left) return ok = false;
        if (n > 0) std::memcpy(dst, p, n);
        p += n;
        left -= n;
        return true;
    }
    uint8_t u8() {
        uint8_t v = 0;
        take(&v, 1);
        return v;
    }
    uint16_t u16() {
        uint8_t v[2] = {};
        take(v, 2);
        return uint16_t(v[0] | (v[1] << 8));
    }
    uint32_t u32() {
        uint8_t v[4] = {};
        take(v, 4);
        return get_le32(v);
    }
    // A length-led byte string of at most limit bytes.
    bool blob(std::vector<uint8_t>& dst, uint64_t limit) {
        // The length is held against the limit and against the bytes left before dst grows, so a
        // false length cannot allocate more than the blob really contains.
        const uint32_t n = u32();
        if (!ok || n > limit || n > left) return ok = false;
        dst.assign(p, p + n);
        p += n;
        left -= n;
        return true;
    }
};

// Text fields go out at their full width, with the bytes after the terminator included. The order
// here must match get_extension field by field, since nothing in the blob names a field.
void put_extension(Out& o, const ExtensionArea& e) {
    o.u16(e.extension_size);
    o.bytes(e.author_name, NAME_FIELD_SIZE);
    for (const auto& line : e.author_comments) o.bytes(line, COMMENT_FIELD_SIZE);
    for (uint16_t v : e.date_time) o.u16(v);
    o.bytes(e.job_name, NAME_FIELD_SIZE);
    for (uint16_t v : e.job_time) o.u16(v);
    o.bytes(e.software_id, NAME_FIELD_SIZE);
    o.u16(e.software_version);
    o.u8(e.version_letter);
    o.u32(e.key_color);
    o.u16(e.aspect_numerator);
    o.u16(e.aspect_denominator);
    o.u16(e.gamma_numerator);
    o.u16(e.gamma_denominator);
    o.u32(e.color_correction_offset);
    o.u32(e.postage_stamp_offset);
    o.u32(e.scan_line_offset);
    o.u8(e.alpha_attributes);
}

// Does not report a short blob itself; missing numbers become 0 and the caller has to look at
// in.ok afterwards.
void get_extension(In& in, ExtensionArea& e) {
    e.extension_size = in.u16();
    in.take(e.author_name, NAME_FIELD_SIZE);
    for (auto& line : e.author_comments) in.take(line, COMMENT_FIELD_SIZE);
    for (auto& v : e.date_time) v = in.u16();
    in.take(e.job_name, NAME_FIELD_SIZE);
    for (auto& v : e.job_time) v = in.u16();
    in.take(e.software_id, NAME_FIELD_SIZE);
    e.software_version = in.u16();
    e.version_letter = in.u8();
    e.key_color = in.u32();
    e.aspect_numerator = in.u16();
    e.aspect_denominator = in.u16();
    e.gamma_numerator = in.u16();
    e.gamma_denominator = in.u16();
    e.color_correction_offset = in.u32();
    e.postage_stamp_offset = in.u32();
    e.scan_line_offset = in.u32();
    e.alpha_attributes = in.u8();
    // text fields end inside their width, as the file readers leave them
    e.author_name[NAME_FIELD_SIZE - 1] = 0;
    // A text that fills its whole field loses its last byte here, in exchange for being a
    // terminated string whatever the blob contained.
    for (auto& line : e.author_comments) line[COMMENT_FIELD_SIZE - 1] = 0;
    e.job_name[NAME_FIELD_SIZE - 1] = 0;
    e.software_id[NAME_FIELD_SIZE - 1] = 0;
}

size_t stamp_bytes(const ImageHeader& h, const PictureStamp& s) {
    return size_t(s.width) * s.height * bytes_per_pixel(h);
}

}   // namespace

// Checks the whole record before the first byte is appended, so a refused record leaves out
// untouched. The checks mirror those of fields_from_bytes; loosening one side alone would produce
// blobs that cannot be read back.
Status fields_to_bytes(const PictureFields& f, std::vector<uint8_t>& out) {
    const ImageHeader& h = f.header;
    if (f.image_id.size() > 255 || f.image_id.size() != h.id_length) return Status::bad_fields;
    if (f.color_map.size() != color_map_bytes(h)) return Status::bad_fields;
    if (f.developer_blocks.size() > FIELDS_MAX_DEVELOPER_BLOCKS) return Status::bad_fields;
    uint64_t developer = 0;
    for (const auto& b : f.developer_blocks) developer += b.data.size();
    if (developer > FIELDS_MAX_DEVELOPER_BYTES) return Status::bad_fields;
    // A stamp without pixels passes whatever its width and height are, because the record may know
    // only that the file had one.
    if (!f.stamp.pixels.empty() && f.stamp.pixels.size() != stamp_bytes(h, f.stamp)) return Status::bad_fields;

    Out o{out};
    o.bytes(MAGIC, sizeof MAGIC);
    o.u8(FIELDS_BLOB_VERSION);
    uint8_t raw[IMAGE_HEADER_SIZE];
    encode_image_header(h, raw);
    o.bytes(raw, sizeof raw);
    uint8_t flags = 0;
    if (f.format_2) flags |= FLAG_FORMAT_2;
    if (f.has_extension) flags |= FLAG_EXTENSION;
    // Blocks bring the flag with them even when has_developer_directory is false, as otherwise
    // they would be dropped; the record read back then has it set.
    if (f.has_developer_directory || !f.developer_blocks.empty()) flags |= FLAG_DEVELOPER;
    if (f.color_correction) flags |= FLAG_COLOR_CORRECTION;
    if (f.had_stamp) flags |= FLAG_HAD_STAMP;
    if (f.had_scan_line_table) flags |= FLAG_HAD_SCAN_TABLE;
    o.u8(flags);
    o.u32(uint32_t(f.image_id.size()));
    o.bytes(f.image_id.data(), f.image_id.size());
    o.u32(uint32_t(f.color_map.size()));
    o.bytes(f.color_map.data(), f.color_map.size());
    // The sections follow the flag bits already written, not the fields again, so that the reader
    // finds just what the flags announce.
    if (flags & FLAG_EXTENSION) put_extension(o, f.ext);
    if (flags & FLAG_DEVELOPER) {
        o.u32(uint32_t(f.developer_blocks.size()));
        for (const auto& b : f.developer_blocks) {
            o.u16(b.tag);
            o.u32(uint32_t(b.data.size()));
            o.bytes(b.data.data(), b.data.size());
        }
    }
    if (flags & FLAG_COLOR_CORRECTION) {
        for (const auto& entry : f.color_correction->entries)
            for (uint16_t v : entry) o.u16(v);
    }
    // The stamp section has no flag of its own to leave it out: a record without a stamp still
    // ends in two size bytes and a zero length.
    o.u8(f.stamp.width);
    o.u8(f.stamp.height);
    o.u32(uint32_t(f.stamp.pixels.size()));
    o.bytes(f.stamp.pixels.data(), f.stamp.pixels.size());
    return Status::ok;
}

Status fields_from_bytes(const uint8_t* data, size_t size, PictureFields& f) {
    f = PictureFields{};
    // The room beyond the developer data covers the rest. With 4-byte pixels and map entries,
    // 65535 block heads of 6 bytes, a map of 262140, a stamp of 260100 and the small sections come
    // to under 920000 bytes, below the 1048576 allowed.
    if (data == nullptr || size > FIELDS_MAX_BLOB) return Status::bad_fields;
    In in{data, size};
    uint8_t magic[4] = {};
    in.take(magic, 4);
    // A blob that ends after the magic yields version 0 from u8, which is not a known version and
    // is refused as well.
    if (!in.ok || std::memcmp(magic, MAGIC, 4) != 0 || in.u8() != FIELDS_BLOB_VERSION) return Status::bad_fields;
    uint8_t raw[IMAGE_HEADER_SIZE] = {};
    in.take(raw, sizeof raw);
    decode_image_header(raw, f.header);
    const uint8_t flags = in.u8();
    // The bits 64 and 128 have no meaning in this version; a blob that sets one is refused instead
    // of being read without the section it might announce.
    bool ok = in.ok && (flags & ~FLAG_ALL) == 0;
    ok = ok && in.blob(f.image_id, 255) && f.image_id.size() == f.header.id_length;
    // The header decoded above fixes the map's size, so it serves first as the limit of the blob
    // and then as the exact size wanted.
    ok = ok && in.blob(f.color_map, color_map_bytes(f.header)) && f.color_map.size() == color_map_bytes(f.header);
    f.format_2 = flags & FLAG_FORMAT_2;
    f.has_extension = flags & FLAG_EXTENSION;
    f.has_developer_directory = flags & FLAG_DEVELOPER;
    f.had_stamp = flags & FLAG_HAD_STAMP;
    f.had_scan_line_table = flags & FLAG_HAD_SCAN_TABLE;
    if (ok && f.has_extension) {
        get_extension(in, f.ext);
        ok = in.ok;
    }
    if (ok && f.has_developer_directory) {
        const uint32_t count = in.u32();
        // A block takes at least 6 bytes, 2 of tag and 4 of length, so 20 bytes left can hold 3
        // blocks at most. This rejects an impossible count before the loop starts.
        ok = in.ok && count <= FIELDS_MAX_DEVELOPER_BLOCKS && count <= in.left / 6;
        uint64_t total = 0;
        for (uint32_t i = 0; ok && i < count; ++i) {
            PictureDeveloperBlock b;
            b.tag = in.u16();
            // The limit shrinks by what the earlier blocks used. As blob never returns more than
            // that limit, total cannot pass the maximum and the subtraction cannot wrap.
            ok = in.blob(b.data, FIELDS_MAX_DEVELOPER_BYTES - total);
            total += b.data.size();
            if (ok) f.developer_blocks.push_back(std::move(b));
        }
    }
    if (ok && (flags & FLAG_COLOR_CORRECTION)) {
        ColorCorrectionTable table;
        for (auto& entry : table.entries)
            for (auto& v : entry) v = in.u16();
        ok = in.ok;
        if (ok) f.color_correction = table;
    }
    if (ok) {
        // Width and height must be read before the pixels, since stamp_bytes computes the
        // permitted length from them.
        f.stamp.width = in.u8();
        f.stamp.height = in.u8();
        ok = in.blob(f.stamp.pixels, stamp_bytes(f.header, f.stamp)) &&
             (f.stamp.pixels.empty() || f.stamp.pixels.size() == stamp_bytes(f.header, f.stamp));
    }
    // Bytes left over are an error too, which also catches a blob whose flags announce fewer
    // sections than it holds. The half-filled record is cleared so that a caller never sees part
    // of one.
    if (!ok || !in.ok || in.left != 0) {
        f = PictureFields{};
        return Status::bad_fields;
    }
    return Status::ok;
}

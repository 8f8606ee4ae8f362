// The picture writer: header, ID and map, the rows (packed a line at a time,
// bottom-up ones through a spill file), then the format-2.0 trailer.
#include "lib/picture_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "lib/field_io.h"
#include "lib/packet_encoder.h"
#include "lib/packets.h"
#include "lib/stamp.h"
#include "lib/trailer.h"
#include "platform/files.h"

namespace {

// The two descriptor bits that say which corner the stored pixels start from. Two pictures agree
// in line and pixel order exactly when these bits are equal.
constexpr uint8_t CORNER_BITS = DESCRIPTOR_RIGHT_TO_LEFT | DESCRIPTOR_TOP_DOWN;

// Only the attribute bits come over from h. Both corner bits are set afresh from the options, so
// the source's own storage order has no influence here.
uint8_t descriptor_for(const ImageHeader& h, const PictureWriteOptions& o) {
    return uint8_t(attribute_bits_of(h) | (o.right_to_left ? DESCRIPTOR_RIGHT_TO_LEFT : 0) |
                   (o.bottom_up ? 0 : DESCRIPTOR_TOP_DOWN));
}

// The fields' own stamp, when it still fits the picture as written: its
// pixels all there and the lines stored in the same order.
bool stamp_kept(const PictureWriter& w) {
    const PictureStamp& s = w.fields.stamp;
    // Needs stored_bpp, options and stamp_same_order, so picture_writer_open sets all three before
    // its first call. The size must match exactly: a 64 by 48 stamp at 3 bytes a pixel has to hold
    // 9216 bytes.
    return !s.pixels.empty() && s.width > 0 && s.height > 0 &&
           s.pixels.size() == size_t(s.width) * s.height * w.stored_bpp && w.options.stamp && w.stamp_same_order;
}

// Advances position only after a complete write, since every offset in the trailer is taken from
// it. Zero bytes succeed without touching the stream.
Status put(PictureWriter& w, const void* data, size_t n) {
    if (n > 0 && std::fwrite(data, 1, n, w.out) != n) return Status::write_failed;
    w.position += n;
    return Status::ok;
}

// Makes the failure permanent: once failed is set, picture_write_row and picture_writer_finish
// refuse to go on, so a partly written file never gets a trailer.
Status fail(PictureWriter& w, Status s) {
    w.failed = true;
    return s;
}

// Copies the spilled lines out in storage order (the reverse of the order
// they came in) and turns line_offsets from sizes into file offsets.
Status copy_spill(PictureWriter& w) {
    auto& sizes = w.line_offsets;
    std::reverse(sizes.begin(), sizes.end());
    uint64_t total = 0;
    for (uint32_t n : sizes) total += n;
    uint64_t done = 0;
    // The packing buffer is free once all rows are in, and it is large enough for any spilled
    // line, raw or run-length.
    std::vector<uint8_t>& buf = w.packed;
    for (auto& entry : sizes) {
        const uint32_t n = entry;
        // Walks the spill from its end. Rows that arrived with 10, 20 and 30 bytes are now listed
        // as 30, 20, 10; the seeks go to 60 - 30 = 30, then 10, then 0.
        done += n;
        if (fseeko(w.spill, off_t(total - done), SEEK_SET) != 0) return Status::spool_failed;
        if (n > 0 && std::fread(buf.data(), 1, n, w.spill) != n) return Status::spool_failed;
        entry = uint32_t(w.position);
        // A 0 stored here never reaches the file: position only grows, so write_trailer then
        // refuses the table with too_large_for_trailer.
        if (w.position > UINT32_MAX) entry = 0;
        const Status s = put(w, buf.data(), n);
        if (s != Status::ok) return s;
    }
    return Status::ok;
}

Status write_trailer(PictureWriter& w) {
    PictureFields& f = w.fields;
    // Tested before each section, because the trailer stores positions in 32 bits. The check made
    // at opening used the smallest possible run-length size, so the limit can still be passed
    // here.
    const auto offset_ok = [&w] { return w.position <= UINT32_MAX; };
    // developer blocks, then their directory
    uint32_t developer_offset = 0;
    // A directory the source had is written even when it lists no blocks.
    if (f.has_developer_directory || !f.developer_blocks.empty()) {
        if (f.developer_blocks.size() > 65535) return Status::bad_fields;
        DeveloperDirectory dir;
        dir.count = uint16_t(f.developer_blocks.size());
        for (const auto& b : f.developer_blocks) {
            if (!offset_ok() || b.data.size() > UINT32_MAX) return Status::too_large_for_trailer;
            dir.tags.push_back({b.tag, uint32_t(w.position), uint32_t(b.data.size())});
            const Status s = put(w, b.data.data(), b.data.size());
            if (s != Status::ok) return s;
        }
        if (!offset_ok()) return Status::too_large_for_trailer;
        developer_offset = uint32_t(w.position);
        if (write_developer_directory(w.out, dir) != Status::ok) return Status::write_failed;
        // The directory helper writes to the stream directly, not through put, so position is
        // moved on by hand: 2 bytes of count plus one entry a block. The other sections written by
        // helpers do the same.
        w.position += 2 + uint64_t(DEVELOPER_TAG_SIZE) * dir.count;
    }
    ExtensionArea ext = f.ext;
    // These offsets describe the file the fields were read from. They are cleared, and each is set
    // again only when its section is really written.
    ext.scan_line_offset = 0;
    ext.postage_stamp_offset = 0;
    ext.color_correction_offset = 0;
    if (w.options.scan_line_table && w.height > 0) {
        if (!offset_ok()) return Status::too_large_for_trailer;
        ext.scan_line_offset = uint32_t(w.position);
        for (uint32_t v : w.line_offsets) {
            if (write_u32(w.out, v) != 0) return Status::write_failed;
        }
        w.position += uint64_t(4) * w.line_offsets.size();
    }
    // The fields' own stamp wins; sample_stamp was set at opening only if that one could not be
    // kept, so at most one stamp is written.
    const bool keep = stamp_kept(w);
    if (keep || w.sample_stamp) {
        if (!offset_ok()) return Status::too_large_for_trailer;
        ext.postage_stamp_offset = uint32_t(w.position);
        const uint8_t size[2] = {keep ? f.stamp.width : uint8_t(STAMP_SIZE),
                                 keep ? f.stamp.height : uint8_t(STAMP_SIZE)};
        Status s = put(w, size, 2);
        if (s == Status::ok)
            s = keep ? put(w, f.stamp.pixels.data(), f.stamp.pixels.size()) : put(w, w.stamp.data(), w.stamp.size());
        if (s != Status::ok) return s;
    }
    if (f.color_correction) {
        if (!offset_ok()) return Status::too_large_for_trailer;
        ext.color_correction_offset = uint32_t(w.position);
        if (write_color_correction_table(w.out, *f.color_correction) != Status::ok) return Status::write_failed;
        w.position += COLOR_CORRECTION_SIZE;
    }
    if (!offset_ok()) return Status::too_large_for_trailer;
    // The extension area follows the sections it points to, as their offsets must be known first.
    // The footer comes last and points back to it, with developer_offset 0 when there is no
    // directory.
    const uint32_t extension_offset = uint32_t(w.position);
    if (write_extension_area(w.out, ext) != Status::ok) return Status::write_failed;
    w.position += EXTENSION_AREA_SIZE;
    if (write_file_footer(w.out, extension_offset, developer_offset) != Status::ok) return Status::write_failed;
    w.position += FOOTER_SIZE;
    return Status::ok;
}

// Whether the trailer's offsets can still fit once the rows are written:
// the fewest bytes the image data can take (raw: all of them; run-length:
// one full packet for each 128 pixels) and every section before the
// extension area must end within 4 GiB.  A picture whose size already
// rules that out is refused before its first row.
bool trailer_offsets_fit(const PictureWriter& w) {
    const PictureFields& f = w.fields;
    const uint64_t pixels = uint64_t(w.width) * w.height;
    uint64_t end = IMAGE_HEADER_SIZE + f.image_id.size() + f.color_map.size();
    // For run-length data this is a lower bound: 640 by 480 at 3 bytes gives 2400 full packets of
    // 4 bytes, 9600 in all. Passing the test therefore promises nothing, while failing it is
    // certain.
    end += w.options.rle ? (pixels + 127) / 128 * (1 + uint64_t(w.stored_bpp)) : pixels * w.stored_bpp;
    for (const auto& b : f.developer_blocks) end += b.data.size();
    if (f.has_developer_directory || !f.developer_blocks.empty())
        end += 2 + uint64_t(DEVELOPER_TAG_SIZE) * f.developer_blocks.size();
    if (w.options.scan_line_table) end += uint64_t(4) * w.height;
    if (stamp_kept(w)) end += 2 + f.stamp.pixels.size();
    if (w.sample_stamp) end += 2 + uint64_t(STAMP_SIZE) * STAMP_SIZE * w.stored_bpp;
    if (f.color_correction) end += COLOR_CORRECTION_SIZE;
    return end <= UINT32_MAX;
}

}   // namespace

// Options that repeat the storage choices of the picture the fields came from. When its trailer
// was not read, format_2 is false and the copy gets no trailer either.
PictureWriteOptions picture_write_options_for(const PictureFields& f) {
    PictureWriteOptions o;
    o.rle = is_run_length_type(f.header.image_type);
    o.bottom_up = !stored_top_down(f.header);
    o.right_to_left = stored_right_to_left(f.header);
    o.extended = f.format_2;
    o.stamp = f.had_stamp;
    o.scan_line_table = f.had_scan_line_table;
    return o;
}

// The spill is still open here when writing failed or was abandoned before the finish. The output
// stream stays the caller's to close.
PictureWriter::~PictureWriter() {
    if (spill != nullptr) std::fclose(spill);
}

Status picture_writer_open(PictureWriter& w, FILE* out, const PictureFields& fields,
                           const PictureWriteOptions& options) {
    w.out = out;
    w.fields = fields;
    w.options = options;
    ImageHeader& h = w.fields.header;
    // Taken before the descriptor is rewritten below, to tell later whether a stamp from the
    // source still has the right order.
    const uint8_t corner_as_read = h.image_descriptor & CORNER_BITS;
    const Status ks = pixel_kind_of(h, w.kind);
    if (ks != Status::ok) return fail(w, ks);
    // The header keeps the ID length in a single byte.
    if (w.fields.image_id.size() > 255) return fail(w, Status::bad_fields);
    if (w.fields.color_map.size() != color_map_bytes(h)) return fail(w, Status::bad_color_map);
    const uint8_t base = raw_type_of(h.image_type);
    h.image_type = options.rle ? run_length_type_of(base) : base;
    h.image_descriptor = descriptor_for(h, options);
    h.id_length = uint8_t(w.fields.image_id.size());
    w.stamp_same_order = (h.image_descriptor & CORNER_BITS) == corner_as_read;
    w.width = h.width;
    w.height = h.height;
    w.stored_bpp = bytes_per_pixel(h);
    w.sample_stamp = options.extended && options.stamp && !stamp_kept(w) && w.width >= STAMP_MIN_IMAGE &&
                     w.height >= STAMP_MIN_IMAGE;
    // Has to follow the stamp decision above, which reads options.stamp. With the table option
    // off, picture_write_row gathers no offsets for top-down pictures.
    if (!options.extended) w.options.stamp = w.options.scan_line_table = false;
    if (options.extended && !trailer_offsets_fit(w)) return fail(w, Status::too_large_for_trailer);
    try {
        w.stored.resize(size_t(w.width) * w.stored_bpp);
        // Room for the worst packing, a packet for each pixel: at 1 byte a pixel that is 2 bytes
        // each, so 100 pixels need 200 of the 202 bytes.
        w.packed.resize(size_t(w.width) * w.stored_bpp * 2 + 2);
        if (w.sample_stamp) w.stamp.assign(size_t(STAMP_SIZE) * STAMP_SIZE * w.stored_bpp, 0);
        // Reserved for every row now, so that the push_back calls in picture_write_row need no
        // memory and cannot throw.
        if (options.bottom_up || w.options.scan_line_table) w.line_offsets.reserve(w.height);
    } catch (const std::bad_alloc&) {
        return fail(w, Status::no_memory);
    }
    if (options.bottom_up) {
        w.spill = open_scratch_stream();
        if (w.spill == nullptr) return fail(w, Status::spool_failed);
    }
    const char* id = reinterpret_cast<const char*>(w.fields.image_id.data());
    if (write_image_header(out, h, id) != Status::ok) return fail(w, Status::write_failed);
    // Counted from the header, not asked of the stream, so the trailer's offsets are right only if
    // out stood at the start of the file.
    w.position = IMAGE_HEADER_SIZE + h.id_length;
    const Status s = put(w, w.fields.color_map.data(), w.fields.color_map.size());
    return s == Status::ok ? s : fail(w, s);
}

Status picture_write_row(PictureWriter& w, const uint8_t* row) {
    if (w.failed || w.finished) return Status::write_failed;
    // One row too many also spoils the writer: the finish will fail as well.
    if (w.rows_written >= w.height) return fail(w, Status::too_many_rows);
    const uint32_t bpp = w.stored_bpp;
    uint8_t* line = w.stored.data();
    row_to_stored(w.kind, row, line, w.width);
    // Swaps whole pixels from both ends inwards; with 5 pixels, 0 and 4, then 1 and 3. The width
    // test keeps width - 1 from wrapping round for an empty line.
    if (w.options.right_to_left && w.width > 1) {
        for (uint32_t a = 0, b = w.width - 1; a < b; ++a, --b) {
            uint8_t t[4];
            std::memcpy(t, line + size_t(a) * bpp, bpp);
            std::memcpy(line + size_t(a) * bpp, line + size_t(b) * bpp, bpp);
            std::memcpy(line + size_t(b) * bpp, t, bpp);
        }
    }
    const uint32_t s = w.options.bottom_up ? w.height - 1 - w.rows_written : w.rows_written;
    if (w.sample_stamp) {
        const StampSampling p = stamp_sampling(w.width, w.height);
        if (s >= p.first_row && (s - p.first_row) % p.row_step == 0 && (s - p.first_row) / p.row_step < STAMP_SIZE) {
            uint8_t* to = w.stamp.data() + size_t((s - p.first_row) / p.row_step) * STAMP_SIZE * bpp;
            for (uint32_t k = 0; k < STAMP_SIZE; ++k)
                std::memcpy(to + size_t(k) * bpp, line + size_t(p.first_column + k * p.column_step) * bpp, bpp);
        }
    }
    const uint8_t* data = line;
    size_t n = w.stored.size();
    if (w.options.rle) {
        n = rle_encode_line(line, w.packed.data(), w.width, bpp);
        data = w.packed.data();
    }
    if (w.options.bottom_up) {
        if (n > 0 && std::fwrite(data, 1, n, w.spill) != n) return fail(w, Status::spool_failed);
        // A size for now, needed even without a scan-line table; copy_spill turns it into an
        // offset. Top-down lines record their offset at once, before put moves position.
        w.line_offsets.push_back(uint32_t(n));
    } else {
        if (w.options.scan_line_table) w.line_offsets.push_back(w.position > UINT32_MAX ? 0 : uint32_t(w.position));
        const Status st = put(w, data, n);
        if (st != Status::ok) return fail(w, st);
    }
    ++w.rows_written;
    return Status::ok;
}

Status picture_writer_finish(PictureWriter& w) {
    if (w.failed || w.finished) return Status::write_failed;
    if (w.rows_written < w.height) return fail(w, Status::too_few_rows);
    if (w.options.bottom_up) {
        // Brings write errors on still buffered lines to light before anything is read back.
        if (std::fflush(w.spill) != 0) return fail(w, Status::spool_failed);
        const Status s = copy_spill(w);
        if (s != Status::ok) return fail(w, s);
        std::fclose(w.spill);
        // Cleared so that the destructor does not close the stream a second time.
        w.spill = nullptr;
    }
    if (w.options.extended) {
        const Status s = write_trailer(w);
        if (s != Status::ok) return fail(w, s);
    }
    w.finished = true;
    return Status::ok;
}

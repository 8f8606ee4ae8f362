// The picture reader: header, ID, map and trailer into PictureFields, then
// rows top-down and left to right over the one scan-line reader.
#include "lib/picture_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "lib/field_io.h"
#include "lib/trailer.h"
#include "platform/files.h"

// Attribute bits alone count as alpha when there is no extension area. With one, its
// alpha_attributes code overrules them: codes up to undefined_retained mean that the stored bits
// carry no usable alpha. Hence open_stream calls this only after the trailer has been read.
bool picture_alpha_used(const PictureFields& fields) {
    PixelKind kind;
    if (pixel_kind_of(fields.header, kind) != Status::ok) return false;
    if (kind != PixelKind::rgba32 && kind != PixelKind::rgb555) return false;
    if (attribute_bits_of(fields.header) == 0) return false;
    return !(fields.has_extension && fields.ext.alpha_attributes <= code_of(AlphaAttributes::undefined_retained));
}

namespace {

// Reading nothing succeeds without touching the stream or dst, so an empty vector's pointer may be
// passed.
bool read_exact(FILE* in, uint8_t* dst, size_t n) { return n == 0 || std::fread(dst, 1, n, in) == n; }

// Subtracts instead of adding, because offset + length could wrap. In a file of 100 bytes, offset
// 90 with length 10 fits and length 11 does not; offset 101 fails the first test, before the
// subtraction could go below zero.
bool within(uint64_t offset, uint64_t length, uint64_t file_size) {
    return offset <= file_size && length <= file_size - offset;
}

// A stream that can be sought: a regular file with a working position, or
// a stream without a descriptor (memory, callbacks) whose end can be found.
bool seekable(FILE* in, uint64_t& size) {
    if (fileno(in) < 0) return stream_size(in, size) == 0;
    struct stat st;
    if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (ftello(in) < 0) return false;
    size = uint64_t(st.st_size);
    return true;
}

void build_palette(PictureReader& r) {
    PictureInfo& info = r.info;
    const ImageHeader& h = r.fields.header;
    info.palette.assign(256, PaletteColor{0, 0, 0, 255});
    info.palette_present.assign(256, false);
    const uint32_t entry = bytes_per_entry(h);
    for (uint32_t i = 0; i < h.color_map_length; ++i) {
        const uint32_t index = uint32_t(h.color_map_origin) + i;
        if (index >= 256) break;
        info.palette[index] = decode_map_entry(r.fields.color_map.data() + size_t(i) * entry, h.color_map_entry_size);
        info.palette_present[index] = true;
        info.palette_size = index + 1;
        if (info.palette[index].alpha != 255) info.palette_has_alpha = true;
    }
}

// The sections of a format-2.0 trailer that lie inside the file; the rest
// are left out with a notice.
void read_trailer(PictureReader& r, const PictureReadLimits& limits) {
    // Damage in the trailer never fails the open, as the picture can be read without it. This
    // moves the stream about and does not restore it, and it needs run_length and top_down already
    // set in r.info.
    FILE* in = r.in;
    const uint64_t size = r.file_size;
    PictureFields& f = r.fields;
    FileFooter footer;
    bool format_2 = false;
    if (read_file_footer(in, size, footer, &format_2) != Status::ok || !format_2) return;
    f.format_2 = true;
    const uint32_t bpp = bytes_per_pixel(f.header);
    // An offset of 0 means that the section is absent, so it is passed over without a notice.
    if (footer.extension_offset != 0) {
        if (!within(footer.extension_offset, EXTENSION_AREA_SIZE, size) ||
            read_extension_fields(in, footer.extension_offset, f.ext) != Status::ok) {
            r.notices.push_back({Status::trailer_outside, footer.extension_offset});
        } else {
            f.has_extension = true;
            const ExtensionArea& e = f.ext;
            if (e.color_correction_offset != 0) {
                std::shared_ptr<ColorCorrectionTable> table;
                if (within(e.color_correction_offset, COLOR_CORRECTION_SIZE, size) &&
                    read_color_correction_table(in, e.color_correction_offset, table) == Status::ok && table) {
                    f.color_correction = *table;
                } else {
                    r.notices.push_back({Status::trailer_outside, e.color_correction_offset});
                }
            }
            if (e.postage_stamp_offset != 0) {
                PostageStamp stamp;
                if (within(e.postage_stamp_offset, 2, size) &&
                    read_stamp_size(in, e.postage_stamp_offset, stamp) == Status::ok) {
                    // Set before the pixels are tried: the stamp's presence and size are kept even
                    // when its pixels are not wanted, lie outside the file or cannot be read
                    // whole.
                    f.had_stamp = true;
                    f.stamp.width = stamp.width;
                    f.stamp.height = stamp.height;
                    const uint64_t bytes = uint64_t(stamp.width) * stamp.height * bpp;
                    if (limits.stamp_pixels && bytes > 0) {
                        if (within(uint64_t(e.postage_stamp_offset) + 2, bytes, size)) {
                            f.stamp.pixels.resize(bytes);
                            // There is no seek before this read, so it depends on read_stamp_size
                            // leaving the stream just past the two size bytes.
                            if (!read_exact(in, f.stamp.pixels.data(), bytes)) f.stamp.pixels.clear();
                        } else {
                            r.notices.push_back({Status::trailer_outside, e.postage_stamp_offset});
                        }
                    }
                } else {
                    r.notices.push_back({Status::trailer_outside, e.postage_stamp_offset});
                }
            }
            if (e.scan_line_offset != 0) {
                f.had_scan_line_table = true;
                const uint64_t bytes = uint64_t(f.header.height) * 4;
                // Only packed bottom-up pictures need the table. Top-down lines are read in
                // sequence, and the place of an unpacked line can be calculated.
                const bool wanted = r.info.run_length && !r.info.top_down;
                if (!within(e.scan_line_offset, bytes, size)) {
                    r.notices.push_back({Status::trailer_outside, e.scan_line_offset});
                } else if (wanted && seek_within_file(in, e.scan_line_offset) == 0) {
                    r.scan_table.resize(f.header.height);
                    for (auto& v : r.scan_table) v = read_u32(in);
                }
            }
        }
    }
    if (footer.developer_offset != 0) {
        std::shared_ptr<DeveloperDirectory> dir;
        if (!within(footer.developer_offset, 2, size) ||
            read_developer_directory(in, footer.developer_offset, dir) != Status::ok || !dir) {
            r.notices.push_back({Status::trailer_outside, footer.developer_offset});
        } else {
            f.has_developer_directory = true;
            uint64_t total = 0;
            uint64_t left_out = 0;
            for (const DeveloperTag& t : dir->tags) {
                // Tested before the block is allocated, so a directory cannot ask for more memory
                // than the file has bytes.
                if (!within(t.offset, t.size, size)) {
                    r.notices.push_back({Status::trailer_outside, t.offset});
                    continue;
                }
                // A block that does not fit is skipped, but the loop goes on, since a later,
                // smaller one still may. With a limit of 100, sizes 60, 50 and 30 keep the first
                // and the last, and one notice reports the 50 left out.
                if (total + t.size > limits.developer_bytes) {
                    left_out += t.size;
                    continue;
                }
                PictureDeveloperBlock block;
                block.tag = t.tag;
                block.data.resize(t.size);
                if (seek_within_file(in, t.offset) != 0 || !read_exact(in, block.data.data(), t.size)) {
                    r.notices.push_back({Status::trailer_outside, t.offset});
                    continue;
                }
                // Counted only once the bytes have been read, so a failed block uses up none of
                // the limit.
                total += t.size;
                f.developer_blocks.push_back(std::move(block));
            }
            if (left_out > 0) r.notices.push_back({Status::developer_too_large, left_out});
        }
    }
}

// A scan-line table that can stand for the data: one entry a line, the first
// at the image data, each after the one before, all inside the file.
bool table_usable(const PictureReader& r) {
    const auto& t = r.scan_table;
    if (t.size() != r.info.height || t.empty()) return false;
    if (t[0] != r.data_offset) return false;
    for (size_t i = 1; i < t.size(); ++i) {
        if (t[i] <= t[i - 1]) return false;
    }
    // As the entries ascend, testing the last one bounds them all. This check does not look at the
    // packets; read_stored_line finds out whether the lines really end where the table says.
    return t.back() < r.file_size;
}

// One pass over packed data recording where each stored line starts.
Status record_line_starts(PictureReader& r) {
    // Packed lines differ in length, so reading them from the last to the first needs their places
    // in advance. The price is one walk over the whole image data during the open.
    if (seek_within_file(r.in, r.data_offset) != 0) return Status::short_data;
    ScanOptions o;
    o.packed = true;
    scan_reader_start(r.scan, r.in, r.stored_bpp, o);
    r.line_starts.resize(r.info.height);
    for (uint32_t s = 0; s < r.info.height; ++s) {
        const off_t at = ftello(r.in);
        if (at < 0) return Status::short_data;
        // The offset alone does not describe a line start, because a packet may run on into the
        // next line. A run of 128 pixels at the start of a 100-pixel line leaves 28 for the line
        // after, and the carry records that rest. It must be taken before skip_line moves on.
        r.line_starts[s] = line_start_at(uint64_t(at), r.scan.carry);
        const Status st = skip_line(r.scan, r.info.width);
        if (st != Status::ok) return st;
    }
    return Status::ok;
}

Status open_stream(PictureReader& r, const PictureReadLimits& limits) {
    FILE* in = r.in;
    PictureFields& f = r.fields;
    uint64_t size = 0;
    const bool can_seek = seekable(in, size);
    uint8_t raw[IMAGE_HEADER_SIZE];
    if (can_seek && fseeko(in, 0, SEEK_SET) != 0) return Status::short_data;
    if (!read_exact(in, raw, sizeof raw)) return Status::short_data;
    decode_image_header(raw, f.header);
    const ImageHeader& h = f.header;
    if (!can_seek && !stored_top_down(h) && h.height > 1) {
        // A bottom-up picture from a pipe: copied to a temporary file first.
        FILE* spool = open_scratch_stream();
        if (spool == nullptr) return Status::spool_failed;
        bool ok = std::fwrite(raw, 1, sizeof raw, spool) == sizeof raw;
        uint8_t chunk[1 << 16];
        size_t n;
        while (ok && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0) ok = std::fwrite(chunk, 1, n, spool) == n;
        if (ok && std::ferror(in)) ok = false;
        if (!ok || std::fflush(spool) != 0) {
            std::fclose(spool);
            return Status::spool_failed;
        }
        if (r.owns_file) std::fclose(r.in);
        r.in = spool;
        r.owns_file = true;
        return open_stream(r, limits);
    }
    PixelKind kind;
    const Status ks = pixel_kind_of(h, kind);
    if (ks != Status::ok) return ks;
    if (descriptor_interleave(h.image_descriptor) != code_of(Interleave::none)) return Status::interleaved;
    PictureInfo& info = r.info;
    info.width = h.width;
    info.height = h.height;
    info.kind = kind;
    info.pixel_bytes = pixel_kind_bytes(kind);
    info.row_bytes = info.width * info.pixel_bytes;
    info.run_length = is_run_length_type(h.image_type);
    info.top_down = stored_top_down(h);
    info.right_to_left = stored_right_to_left(h);
    info.attribute_bits = attribute_bits_of(h);
    r.stored_bpp = bytes_per_pixel(h);
    r.file_size = size;
    r.data_offset = image_data_offset(h);

    f.image_id.resize(h.id_length);
    if (!read_exact(in, f.image_id.data(), h.id_length)) return Status::short_data;
    f.color_map.resize(color_map_bytes(h));
    if (!read_exact(in, f.color_map.data(), f.color_map.size())) return Status::short_data;
    if (kind == PixelKind::mapped) build_palette(r);
    try {
        r.stored.resize(size_t(info.width) * r.stored_bpp);
    } catch (const std::bad_alloc&) {
        return Status::no_memory;
    }

    if (can_seek) {
        if (r.data_offset > size) return Status::short_data;
        info.trailer_read = true;
        read_trailer(r, limits);
        if (info.run_length && !info.top_down && info.height > 0) {
            if (!r.scan_table.empty() && !table_usable(r)) {
                r.scan_table.clear();
                r.notices.push_back({Status::scan_table_ignored, 0});
            }
            // Without a table the lines are recorded when the first row is
            // read (picture_read_image needs no record).
        }
        if (seek_within_file(in, r.data_offset) != 0) return Status::short_data;
    }
    info.alpha_used = picture_alpha_used(f);
    ScanOptions o;
    o.packed = info.run_length;
    scan_reader_start(r.scan, in, r.stored_bpp, o);
    return Status::ok;
}

// Seeks to an offset of the picture's file, whose size the reader knows:
// as seek_within_file without asking the system for the size each line.
Status seek_line(PictureReader& r, uint64_t offset) {
    if (offset > r.file_size) return Status::short_data;
    return fseeko(r.in, off_t(offset), SEEK_SET) == 0 ? Status::ok : Status::short_data;
}

// Stored line s of a raw bottom-up picture, from the stripe that holds it;
// a new stripe ends at line s (the lines below it in storage order come
// next).  A line is in the file only when every line before it is, so a
// stripe fails exactly when its last line would.
Status raw_stripe_line(PictureReader& r, uint32_t s, uint8_t*& line) {
    const size_t bytes = r.stored.size();
    if (bytes == 0) return Status::ok;   // lines without pixels: nothing to read
    if (r.stripe_count == 0 || s < r.stripe_first || s - r.stripe_first >= r.stripe_count) {
        const uint32_t per =
            uint32_t(std::max<size_t>(1, std::min<size_t>(PICTURE_STRIPE_BYTES / bytes, r.info.height)));
        const uint32_t first = s + 1 >= per ? s + 1 - per : 0;
        const uint32_t count = s - first + 1;
        r.stripe_count = 0;
        try {
            r.stripe.resize(size_t(count) * bytes);
        } catch (const std::bad_alloc&) {
            return Status::no_memory;
        }
        if (seek_line(r, r.data_offset + uint64_t(first) * bytes) != Status::ok) return Status::short_data;
        if (!read_exact(r.in, r.stripe.data(), size_t(count) * bytes)) return Status::short_data;
        r.stripe_first = first;
        r.stripe_count = count;
    }
    line = r.stripe.data() + size_t(s - r.stripe_first) * bytes;
    return Status::ok;
}

// Reads stored line s of a bottom-up run-length picture.
Status read_stored_line(PictureReader& r, uint32_t s) {
    const PictureInfo& info = r.info;
    ScanOptions o;
    o.packed = true;
    if (!r.scan_table.empty()) {
        o.cross_lines = false;
        Status st = seek_line(r, r.scan_table[s]);
        if (st == Status::ok) {
            scan_reader_start(r.scan, r.in, r.stored_bpp, o);
            st = read_line(r.scan, r.stored.data(), info.width);
        }
        if (st == Status::ok && s + 1 < info.height && uint64_t(ftello(r.in)) != r.scan_table[s + 1])
            st = Status::scan_table_ignored;
        if (st == Status::ok) return st;
        // The table does not fit the data after all: record the lines instead.
        r.scan_table.clear();
        r.notices.push_back({Status::scan_table_ignored, 0});
        const Status rs = record_line_starts(r);
        if (rs != Status::ok) return rs;
        o.cross_lines = true;
    }
    if (r.line_starts.empty()) {
        const Status rs = record_line_starts(r);
        if (rs != Status::ok) return rs;
    }
    const LineStart& l = r.line_starts[s];
    if (seek_line(r, l.offset) != Status::ok) return Status::short_data;
    scan_reader_start(r.scan, r.in, r.stored_bpp, o);
    r.scan.carry = carry_at(l);
    return read_line(r.scan, r.stored.data(), info.width);
}

}   // namespace

PictureReader::~PictureReader() { picture_close(*this); }

// May be called repeatedly, since the stream is forgotten after the first time. A stream the
// caller passed in is left open, and picture_read_row reports all_rows_read from then on.
void picture_close(PictureReader& reader) {
    if (reader.owns_file && reader.in != nullptr) std::fclose(reader.in);
    reader.in = nullptr;
    reader.owns_file = false;
}

Status picture_open(PictureReader& reader, const std::string& path, const PictureReadLimits& limits) {
    picture_close(reader);
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return Status::cannot_open;
    // The stream is handed to the reader before anything can fail, so the destructor closes it on
    // whichever path open_stream returns.
    reader.in = in;
    reader.owns_file = true;
    return open_stream(reader, limits);
}

// The caller keeps ownership and must leave the stream open while rows are read, except that a
// spooled picture is read from the reader's own copy.
Status picture_open(PictureReader& reader, FILE* in, const PictureReadLimits& limits) {
    picture_close(reader);
    reader.in = in;
    reader.owns_file = false;
    return open_stream(reader, limits);
}

Status picture_read_row(PictureReader& r, uint8_t* out) {
    const PictureInfo& info = r.info;
    if (r.in == nullptr || r.next_row >= info.height) return Status::all_rows_read;
    Status st;
    uint8_t* line = r.stored.data();
    // A stream that cannot seek holds a top-down picture or a single line
    // (anything else was spooled): read as it comes.
    if (info.top_down || !info.trailer_read) {
        st = read_line(r.scan, line, info.width);
    } else if (!info.run_length) {
        st = raw_stripe_line(r, info.height - 1 - r.next_row, line);
    } else {
        st = read_stored_line(r, info.height - 1 - r.next_row);
    }
    if (st != Status::ok) return st;
    if (info.right_to_left) mirror_line(line, info.width, r.stored_bpp);
    stored_to_row(info.kind, line, out, info.width);
    ++r.next_row;
    return Status::ok;
}

namespace {

// The row a conversion reads from (none when the rows go out as they are).
Status conversion_row(const PictureReader& r, const PictureImageOut& out, std::vector<uint8_t>& own) {
    if (out.convert == nullptr) return Status::ok;
    try {
        own.resize(r.info.row_bytes);
    } catch (const std::bad_alloc&) {
        return Status::no_memory;
    }
    return Status::ok;
}

// The stored lines one after another, each decoded straight into its row's
// place: no seek and no recording pass.  With a scan-line table, each
// line's end is checked against it; scan_table_ignored when one does not
// fit (or the data fails), for the caller to read row by row.
Status read_image_in_storage_order(PictureReader& r, const PictureImageOut& out) {
    const PictureInfo& info = r.info;
    std::vector<uint8_t> own;
    if (conversion_row(r, out, own) != Status::ok) return Status::no_memory;
    if (info.trailer_read) {
        if (seek_line(r, r.data_offset) != Status::ok) return Status::short_data;
        ScanOptions o;
        o.packed = info.run_length;
        scan_reader_start(r.scan, r.in, r.stored_bpp, o);
    }
    const bool table = !r.scan_table.empty();
    uint8_t* line = r.stored.data();
    for (uint32_t s = 0; s < info.height; ++s) {
        const uint32_t y = info.top_down ? s : info.height - 1 - s;
        const Status st = read_line(r.scan, line, info.width);
        if (table) {
            const bool last = s + 1 == info.height;
            const bool fits = st == Status::ok && r.scan.carry.pending == 0 &&
                              (last || uint64_t(ftello(r.in)) == r.scan_table[s + 1]);
            if (!fits) return Status::scan_table_ignored;   // read row by row instead
        }
        if (st != Status::ok) return st;
        if (info.right_to_left) mirror_line(line, info.width, r.stored_bpp);
        uint8_t* row = out.rows + size_t(y) * out.stride;
        if (out.convert == nullptr) {
            stored_to_row(info.kind, line, row, info.width);
        } else {
            stored_to_row(info.kind, line, own.data(), info.width);
            out.convert(out.context, own.data(), row);
        }
    }
    r.next_row = info.height;
    return Status::ok;
}

}   // namespace

Status picture_read_image(PictureReader& r, const PictureImageOut& out) {
    const PictureInfo& info = r.info;
    if (r.in == nullptr || r.next_row >= info.height) return Status::all_rows_read;
    if (r.next_row == 0) {
        // A scan-line table that does not fit the data: the rows are read
        // one at a time, as picture_read_row deals with such a table.
        const Status st = read_image_in_storage_order(r, out);
        if (st != Status::scan_table_ignored) return st;
    }
    std::vector<uint8_t> own;
    if (conversion_row(r, out, own) != Status::ok) return Status::no_memory;
    for (uint8_t* row = out.rows; r.next_row < info.height; row += out.stride) {
        const Status st = picture_read_row(r, out.convert == nullptr ? row : own.data());
        if (st != Status::ok) return st;
        if (out.convert != nullptr) out.convert(out.context, own.data(), row);
    }
    return Status::ok;
}

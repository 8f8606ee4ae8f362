// libqlx's public calls (include/qlx/qlx.h): handles, streams over memory
// and callbacks, row formats and fields, all on the library's one picture
// reader and one picture writer.
#include "include/qlx/qlx.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "capi/row_formats.h"
#include "lib/picture_fields.h"
#include "lib/picture_reader.h"
#include "lib/picture_writer.h"
#include "lib/status.h"
#include "platform/files.h"

// The library's values the API hands on as its own: qlx_info.kind is the
// picture's PixelKind as a number (and the writer's QLX_KIND_* stand for
// the same kinds), qlx_info.corner the descriptor's corner code.
static_assert(int(PixelKind::mapped) == QLX_KIND_MAPPED);
static_assert(int(PixelKind::grey) == QLX_KIND_GREY);
static_assert(int(PixelKind::rgb555) == QLX_KIND_RGB555);
static_assert(int(PixelKind::rgb24) == QLX_KIND_RGB24);
static_assert(int(PixelKind::rgba32) == QLX_KIND_RGBA32);
// The corner code is two bits: 1 for right to left and 2 for top down, so a picture stored top
// down and right to left gives 3. The value goes into qlx_info.corner unchanged.
static_assert(descriptor_corner(0) == 0 && descriptor_corner(DESCRIPTOR_RIGHT_TO_LEFT) == 1 &&
              descriptor_corner(DESCRIPTOR_TOP_DOWN) == 2 &&
              descriptor_corner(DESCRIPTOR_TOP_DOWN | DESCRIPTOR_RIGHT_TO_LEFT) == 3);

namespace {

// The largest value a 16-bit field holds. fields_for checks sizes and colour map numbers against
// it before narrowing them to uint16_t, so no value is cut by the cast.
constexpr uint32_t MAX_SIDE = 65535;
constexpr size_t PATH_BUFFER_BYTES = 64 * 1024;

// The public code of a library status.
int code_of_status(Status s) {
    // The switch has no default, so a compiler that warns about unhandled enumerators points out a
    // Status added later. Until it is given a case, the return after the switch reports such a
    // value as corrupt data.
    switch (s) {
        case Status::ok:
            return QLX_OK;
        case Status::short_data:
        case Status::size_mismatch:
        case Status::counting_rle:
        case Status::counting_raw:
        case Status::stamp_rle_data:
            return QLX_ERR_SHORT_DATA;
        case Status::packet_overruns_line:
        case Status::no_pixel_size:
        case Status::scan_table_ignored:
        case Status::trailer_outside:
        case Status::stamp_unknown_type:
            return QLX_ERR_CORRUPT_DATA;
        case Status::write_failed:
            return QLX_ERR_WRITE;
        case Status::no_memory:
        case Status::color_correction_memory:
        case Status::scan_table_memory:
        case Status::developer_memory:
        case Status::stamp_row_buffer:
            return QLX_ERR_NO_MEMORY;
        case Status::unsupported_pixel:
            return QLX_ERR_UNSUPPORTED_PIXEL;
        case Status::footer_seek:
        case Status::extension_seek:
        case Status::color_correction_seek:
        case Status::stamp_seek:
        case Status::scan_table_seek:
        case Status::developer_seek:
            return QLX_ERR_READ;
        case Status::cannot_open:
            return QLX_ERR_CANNOT_OPEN;
        case Status::not_a_picture:
            return QLX_ERR_NOT_A_PICTURE;
        case Status::bad_color_map:
            return QLX_ERR_BAD_COLOR_MAP;
        case Status::interleaved:
            return QLX_ERR_INTERLEAVED;
        case Status::spool_failed:
            return QLX_ERR_SPOOL;
        case Status::all_rows_read:
            return QLX_ERR_ALL_ROWS_READ;
        case Status::too_many_rows:
            return QLX_ERR_TOO_MANY_ROWS;
        case Status::too_few_rows:
            return QLX_ERR_TOO_FEW_ROWS;
        case Status::too_large_for_trailer:
            return QLX_ERR_TOO_LARGE;
        case Status::bad_fields:
        case Status::developer_too_large:
            return QLX_ERR_BAD_FIELDS;
    }
    return QLX_ERR_CORRUPT_DATA;
}

// Notices have codes of their own because the same Status can also end a call: developer_too_large
// is a notice here but QLX_ERR_BAD_FIELDS in code_of_status. A status without its own notice code
// becomes QLX_NOTICE_OTHER.
int notice_code_of(Status s) {
    switch (s) {
        case Status::developer_too_large:
            return QLX_NOTICE_DEVELOPER_TOO_LARGE;
        case Status::scan_table_ignored:
            return QLX_NOTICE_SCAN_TABLE_IGNORED;
        case Status::trailer_outside:
            return QLX_NOTICE_TRAILER_OUTSIDE;
        default:
            return QLX_NOTICE_OTHER;
    }
}

// ---- streams over memory and callbacks ----

struct Source {
    // memory
    const uint8_t* data = nullptr;
    size_t size = 0;
    // The read position in the memory block. A seek may put it beyond size, so readers of it must
    // compare before subtracting.
    size_t at = 0;
    // callbacks
    qlx_read_fn read = nullptr;
    qlx_seek_fn seek = nullptr;
    qlx_write_fn write = nullptr;
    void* user = nullptr;
    // Once set it stays set. reader_fail and writer_fail look at it first, so an error in the
    // caller's function is reported as a read or write error, whatever status the picture code
    // made of it.
    bool failed = false;    // a callback reported an error
    bool discard = false;   // the writer is being freed unfinished: nothing more reaches the callback
};

ssize_t memory_read(void* cookie, char* buffer, size_t size) {
    Source& s = *static_cast<Source*>(cookie);
    // The comparison comes first because size - at would wrap round after a seek past the end.
    // With 100 bytes and at 90, a request for 4096 gives 10; with at 120 it gives 0, which stdio
    // takes as end of file.
    const size_t n = s.at < s.size ? std::min(size, s.size - s.at) : 0;
    if (n > 0) std::memcpy(buffer, s.data + s.at, n);
    s.at += n;
    return ssize_t(n);
}

int memory_seek(void* cookie, off64_t* offset, int whence) {
    Source& s = *static_cast<Source*>(cookie);
    // SEEK_SET keeps base 0. A target before the start is refused and leaves the position alone,
    // while one past the end is accepted, as for ordinary files, and the next read returns
    // nothing.
    int64_t base = 0;
    if (whence == SEEK_CUR) base = int64_t(s.at);
    if (whence == SEEK_END) base = int64_t(s.size);
    const int64_t to = base + *offset;
    if (to < 0) return -1;
    s.at = size_t(to);
    *offset = to;
    return 0;
}

ssize_t callback_read(void* cookie, char* buffer, size_t size) {
    Source& s = *static_cast<Source*>(cookie);
    const int64_t n = s.read(s.user, buffer, size);
    // A count above the request is treated as an error too: stdio would otherwise believe that its
    // buffer holds more bytes than it has room for. Zero is passed on and means the end of the
    // input.
    if (n < 0 || uint64_t(n) > size) {
        s.failed = true;
        return -1;
    }
    return ssize_t(n);
}

int callback_seek(void* cookie, off64_t* offset, int whence) {
    Source& s = *static_cast<Source*>(cookie);
    // The callback returns the new absolute position, which has to be stored back through offset
    // because stdio takes the stream's position from there. A refused seek does not set failed, so
    // the picture reader's own status decides what is reported.
    const int64_t to = s.seek(s.user, int64_t(*offset), whence);
    if (to < 0) return -1;
    *offset = to;
    return 0;
}

ssize_t callback_write(void* cookie, const char* buffer, size_t size) {
    Source& s = *static_cast<Source*>(cookie);
    // Claims that all bytes were taken, so that the flush inside fclose ends normally although the
    // bytes are dropped.
    if (s.discard) return ssize_t(size);
    const int64_t n = s.write(s.user, buffer, size);
    // A short count is a failure, not a request to call again: the callback must take the whole
    // block in one call.
    if (n < 0 || uint64_t(n) != size) {
        s.failed = true;
        return -1;
    }
    return ssize_t(n);
}

// Copies at most width - 1 bytes and fills the rest with zeros, so the result always ends in a
// zero and longer text is cut. strnlen keeps the read inside a source field that has no terminator
// within that length. The width must be at least 1.
void copy_text(char* to, size_t width, const char* from) {
    std::memset(to, 0, width);
    std::memcpy(to, from, strnlen(from, width - 1));
}

}   // namespace

// ---- the handles ----

struct qlx_reader {
    // Holds the parsed fields and colour map that parts of info and fields point into, so those
    // pointers last no longer than this member's data.
    PictureReader picture;
    qlx_limits limits{};
    bool opened = false;
    // Set by the first open call, whether it succeeds or not. A reader serves one input, and after
    // a failed open a new one is needed.
    bool tried = false;
    bool failed = false;        // a row failed: no more rows
    FILE* stream = nullptr;     // a stream the reader opened (a path, memory, callbacks)
    std::vector<char> buffer;   // a path stream's buffer; outlives the stream (closed first)
    Source source;
    // What the caller sees through qlx_reader_info. Its pointers lead into fields, the vectors
    // below and the picture, so these must not be resized once the reader is open.
    qlx_info info{};
    qlx_fields fields{};
    std::vector<qlx_rgba> color_map, palette, stamp_rgba;
    std::vector<uint8_t> stamp_own;
    std::vector<qlx_developer_block> developer;
    std::vector<uint16_t> color_correction;
    std::vector<uint8_t> row;   // one row in the picture's own kind
    std::string message;
    std::vector<std::string> notice_texts;

    qlx_reader() = default;
    // A copy would carry pointers into the first reader's vectors and would close the same stream
    // again. The cookie stream also keeps the address of source, so the object has to stay where
    // it was made.
    qlx_reader(const qlx_reader&) = delete;
    qlx_reader& operator=(const qlx_reader&) = delete;
    ~qlx_reader() {
        // The picture goes first because it was opened on this stream. After a failed open this is
        // the second picture_close on the same picture, so that function must accept being called
        // again.
        picture_close(picture);
        if (stream != nullptr) std::fclose(stream);
    }
};

struct qlx_writer {
    PictureWriter picture;
    FILE* out = nullptr;
    bool owns_out = false;
    // The path, file and callback openings fill different members: target and temp_name belong to
    // the path writer alone, and sink's write and user to the callback writer.
    std::string target;      // the path writer's target, links followed
    std::string temp_name;   // where it is written until finished
    Source sink;
    int row_format = QLX_OWN;
    int attribute_bits = 0;
    std::vector<uint8_t> row;   // one row in the picture's own kind
    bool failed = false;
    bool finished = false;
    std::string message;

    qlx_writer() = default;
    qlx_writer(const qlx_writer&) = delete;
    qlx_writer& operator=(const qlx_writer&) = delete;
    ~qlx_writer() {
        // Has to come before fclose, which flushes what stdio still holds and would otherwise hand
        // the tail of an abandoned picture to the callback.
        sink.discard = true;
        if (owns_out && out != nullptr) std::fclose(out);
        // The name is still set only when qlx_writer_finish has not reached its commit, so an
        // unfinished or failed path writer leaves no temporary file and its target is not
        // replaced.
        if (!temp_name.empty()) unlink(temp_name.c_str());
    }
};

namespace {

// Returns the code it is given, so that a caller can store the message and leave in one statement.
// It does not set failed: a refused argument leaves the reader usable.
int reader_fail(qlx_reader* r, int code, const std::string& message) {
    r->message = message;
    return code;
}

int reader_fail(qlx_reader* r, Status s, uint64_t detail = 0) {
    // A callback's error takes precedence over the status. A read that breaks off may look to the
    // picture code like data that ends early, and the caller should hear of the read error
    // instead.
    if (r->source.failed) return reader_fail(r, QLX_ERR_READ, qlx_strerror(QLX_ERR_READ));
    return reader_fail(r, code_of_status(s), status_message(s, detail));
}

// The stamp's stored pixels as rows in the picture's own kind, top-down,
// left to right.
void unpack_stamp(qlx_reader* r) {
    const PictureFields& f = r->picture.fields;
    const PictureInfo& in = r->picture.info;
    const uint32_t w = f.stamp.width, h = f.stamp.height;
    const uint32_t stored_bpp = bytes_per_pixel(f.header);
    const uint32_t bpp = in.pixel_bytes;
    // Pixels whose size does not match the stated sides are left out, since the loops below would
    // read past them. stamp_pixels and stamp_rgba then stay null while the width and height in the
    // fields are still given.
    if (f.stamp.pixels.size() != size_t(w) * h * stored_bpp || w == 0 || h == 0) return;
    r->stamp_own.resize(size_t(w) * h * bpp);
    r->stamp_rgba.resize(size_t(w) * h);
    std::vector<uint8_t> line(size_t(w) * bpp);
    for (uint32_t y = 0; y < h; ++y) {
        // Stamp rows are stored in the picture's own line order. For a bottom-up picture with h 3,
        // the output rows 0, 1 and 2 come from the stored rows 2, 1 and 0.
        const uint32_t stored_row = in.top_down ? y : h - 1 - y;
        stored_to_row(in.kind, f.stamp.pixels.data() + size_t(stored_row) * w * stored_bpp, line.data(), w);
        uint8_t* to = r->stamp_own.data() + size_t(y) * w * bpp;
        for (uint32_t x = 0; x < w; ++x) {
            // Mirrors the line when the picture runs right to left: with w 4, pixel 0 comes from
            // position 3. Whole pixels of bpp bytes are moved, so the bytes within one keep their
            // order.
            const uint32_t from = in.right_to_left ? w - 1 - x : x;
            std::memcpy(to + size_t(x) * bpp, line.data() + size_t(from) * bpp, bpp);
        }
    }
    const RowShape shape = row_shape_of(in);
    // Writes through qlx_rgba as plain bytes, which relies on the struct being four bytes laid out
    // as QLX_RGBA8 has them. The whole stamp is converted as one run of w * h pixels, possible
    // because its rows have no gaps.
    own_to_format(shape, QLX_RGBA8, r->stamp_own.data(), reinterpret_cast<uint8_t*>(r->stamp_rgba.data()),
                  uint64_t(w) * h);
    r->fields.stamp_pixels = r->stamp_own.data();
    r->fields.stamp_rgba = r->stamp_rgba.data();
}

// Fills the public info and fields from the parsed picture. Larger data is either copied into the
// reader's vectors or pointed to inside the picture, and both live as long as the reader. It can
// throw bad_alloc, which open_reader catches.
void describe(qlx_reader* r) {
    const PictureReader& p = r->picture;
    const PictureFields& f = p.fields;
    const ImageHeader& h = f.header;
    const ExtensionArea& e = f.ext;
    qlx_fields& o = r->fields;
    // Must come first: it clears the whole record, so an absent part keeps a null pointer, and it
    // would wipe the stamp pointers if it ran after unpack_stamp.
    qlx_fields_init(&o);
    o.image_id = f.image_id.data();
    o.image_id_size = f.image_id.size();
    o.has_extension = f.has_extension ? 1 : 0;
    copy_text(o.author, sizeof o.author, e.author_name);
    for (int i = 0; i < COMMENT_LINES; ++i) copy_text(o.comments[i], sizeof o.comments[i], e.author_comments[i]);
    o.date_month = e.date_time[0];
    o.date_day = e.date_time[1];
    o.date_year = e.date_time[2];
    o.date_hour = e.date_time[3];
    o.date_minute = e.date_time[4];
    o.date_second = e.date_time[5];
    copy_text(o.job, sizeof o.job, e.job_name);
    o.job_hours = e.job_time[0];
    o.job_minutes = e.job_time[1];
    o.job_seconds = e.job_time[2];
    copy_text(o.software_id, sizeof o.software_id, e.software_id);
    o.software_version = e.software_version;
    o.software_letter = char(e.version_letter);
    o.key_color = e.key_color;
    o.aspect_numerator = e.aspect_numerator;
    o.aspect_denominator = e.aspect_denominator;
    o.gamma_numerator = e.gamma_numerator;
    o.gamma_denominator = e.gamma_denominator;
    // Replaces the -1 from qlx_fields_init, which has a meaning only for writing. A picture
    // without an extension area reports 0.
    o.alpha_attributes = f.has_extension ? e.alpha_attributes : 0;
    o.has_developer_directory = f.has_developer_directory ? 1 : 0;
    // The list is new but each entry points at the bytes held in the picture's own developer
    // blocks. The address of the list is taken only after the loop, because push_back may move it.
    r->developer.clear();
    for (const PictureDeveloperBlock& b : f.developer_blocks)
        r->developer.push_back({b.tag, uint32_t(b.data.size()), b.data.data()});
    o.developer_count = r->developer.size();
    o.developer_blocks = r->developer.empty() ? nullptr : r->developer.data();
    if (f.color_correction) {
        // Four 16-bit values for each entry, flattened into one array. The byte count in the copy
        // is therefore the number of elements times 2.
        r->color_correction.resize(size_t(COLOR_CORRECTION_ENTRIES) * 4);
        std::memcpy(r->color_correction.data(), f.color_correction->entries, r->color_correction.size() * 2);
        o.color_correction = r->color_correction.data();
    }
    o.has_stamp = f.had_stamp ? 1 : 0;
    o.stamp_width = f.stamp.width;
    o.stamp_height = f.stamp.height;
    unpack_stamp(r);
    o.has_scan_line_table = f.had_scan_line_table ? 1 : 0;

    const PictureInfo& in = p.info;
    qlx_info& i = r->info;
    i.width = in.width;
    i.height = in.height;
    i.x_origin = h.x_origin;
    i.y_origin = h.y_origin;
    i.image_type = h.image_type;
    i.run_length = in.run_length ? 1 : 0;
    i.kind = int(in.kind);
    i.pixel_depth = h.pixel_depth;
    i.attribute_bits = in.attribute_bits;
    i.corner = descriptor_corner(h.image_descriptor);
    i.format_version = f.format_2 ? 2 : 1;
    i.alpha_used = in.alpha_used ? 1 : 0;
    i.color_map_length = h.color_map_length;
    i.color_map_entry_size = h.color_map_entry_size;
    i.color_map_origin = h.color_map_origin;
    const uint32_t entry = bytes_per_entry(h);
    r->color_map.clear();
    const uint32_t bits = h.color_map_entry_size;
    const bool decodable = bits == 15 || bits == 16 || bits == 24 || bits == 32;
    // Requires the exact size before decoding, so that a map cut short is never read past its end:
    // 256 entries of 3 bytes need 768 bytes. Otherwise color_map stays empty and the caller gets a
    // null pointer, though the header's length is still reported.
    if (decodable && f.color_map.size() == size_t(h.color_map_length) * entry) {
        r->color_map.resize(h.color_map_length);
        for (uint32_t k = 0; k < h.color_map_length; ++k) {
            const PaletteColor c = decode_map_entry(f.color_map.data() + size_t(k) * entry, bits);
            r->color_map[k] = qlx_rgba{c.red, c.green, c.blue, c.alpha};
        }
    }
    i.color_map = r->color_map.empty() ? nullptr : r->color_map.data();
    // For other kinds palette stays null, as info was zeroed when the reader was made. This
    // palette is the one the picture reader prepared, separate from color_map, which is decoded
    // here from the file's entries.
    if (in.kind == PixelKind::mapped) {
        r->palette.resize(in.palette.size());
        for (size_t k = 0; k < in.palette.size(); ++k)
            r->palette[k] = {in.palette[k].red, in.palette[k].green, in.palette[k].blue, in.palette[k].alpha};
        i.palette = r->palette.data();
        i.palette_has_alpha = in.palette_has_alpha ? 1 : 0;
    }
    i.row_bytes = in.row_bytes;
    i.fields = &r->fields;
}

// The common end of the open calls. Only when the picture is parsed, within the limits and
// described does opened become true, and the calls for info, sizes and rows refuse to work before
// that. The stream is not closed here on failure: the destructor does that if the reader owns it.
int open_reader(qlx_reader* r, FILE* in) {
    PictureReadLimits limits;
    limits.developer_bytes = r->limits.max_metadata;
    limits.stamp_pixels = r->limits.stamp_pixels != 0;
    const Status s = picture_open(r->picture, in, limits);
    if (s != Status::ok) {
        picture_close(r->picture);
        // The image type goes into the message as its detail. It is read after picture_close, so
        // that function must leave the header in place.
        return reader_fail(r, s, r->picture.fields.header.image_type);
    }
    const PictureInfo& info = r->picture.info;
    // Equal values are allowed, only larger ones are refused. The product is taken in 64 bits to
    // match max_pixels. This comes before the row buffer is sized, so a refused picture costs no
    // row memory here.
    if (info.width > r->limits.max_width || info.height > r->limits.max_height ||
        uint64_t(info.width) * info.height > r->limits.max_pixels) {
        picture_close(r->picture);
        return reader_fail(r, QLX_ERR_LIMIT, qlx_strerror(QLX_ERR_LIMIT));
    }
    try {
        // Sized for the picture's own kind. qlx_read_row decodes into it whenever the caller asks
        // for a format that needs conversion.
        r->row.resize(info.row_bytes);
        describe(r);
    } catch (const std::bad_alloc&) {
        picture_close(r->picture);
        return reader_fail(r, QLX_ERR_NO_MEMORY, qlx_strerror(QLX_ERR_NO_MEMORY));
    }
    r->opened = true;
    r->message.clear();
    return QLX_OK;
}

// Guards the open calls and runs before they look at their other arguments, so a null path or
// callback also uses up the reader. Nothing can be stored for a null reader, so only the code is
// returned.
int begin_open(qlx_reader* r) {
    if (r == nullptr) return QLX_ERR_INVALID_ARGUMENT;
    if (r->tried) return reader_fail(r, QLX_ERR_STATE, qlx_strerror(QLX_ERR_STATE));
    r->tried = true;
    return QLX_OK;
}

int open_cookie(qlx_reader* r, cookie_io_functions_t io) {
    // The stream keeps the address of source and passes it to the functions as their cookie.
    // Source must be filled before this call, since open_reader starts reading at once. Storing
    // the stream in the reader makes the destructor close it.
    r->stream = fopencookie(&r->source, "rb", io);
    if (r->stream == nullptr) return reader_fail(r, QLX_ERR_NO_MEMORY, qlx_strerror(QLX_ERR_NO_MEMORY));
    return open_reader(r, r->stream);
}

// Relies on the format numbers running without a gap from QLX_OWN to QLX_GREY8. A format added
// outside that range would be refused by reader and writer alike.
bool valid_format(int format) { return format >= QLX_OWN && format <= QLX_GREY8; }

// A whole picture goes into memory the caller has most likely just
// allocated: its 2 MiB-aligned stretches are marked for huge pages
// (MADV_HUGEPAGE) and all its pages made present in one call
// (MADV_POPULATE_WRITE), instead of one fault for every 4 KiB page as the
// rows reach them (a fresh 36 MB buffer: about 3 ms instead of 14-17).
// Only hints, ignored where the kernel lacks them or has huge pages off;
// buffers under 4 MiB are left alone.
void prepare_large_output(uint8_t* out, size_t size) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // The masks below need a page size that is a power of two. If sysconf fails, its -1 becomes
    // all one bits, which this test rejects as well.
    if (size < (size_t(4) << 20) || page == 0 || (page & (page - 1)) != 0) return;
    const uintptr_t at = reinterpret_cast<uintptr_t>(out);
    // The start is rounded up and the end down, so only pages lying wholly inside the buffer are
    // touched. A 4 MiB buffer at address 5000 with 4096-byte pages gives begin 8192 and end
    // 4198400.
    const uintptr_t begin = (at + page - 1) & ~(page - 1);
    const uintptr_t end = (at + size) & ~(page - 1);
    if (end <= begin) return;
#ifdef MADV_HUGEPAGE
    const uintptr_t huge = uintptr_t(2) << 20;
    // The same rounding with 2 MiB steps. In that example huge_begin is 2097152 and huge_end
    // 4194304, so one huge page fits. A range without such a stretch gives huge_end <= huge_begin
    // and is skipped.
    const uintptr_t huge_begin = (begin + huge - 1) & ~(huge - 1);
    const uintptr_t huge_end = end & ~(huge - 1);
    if (huge_end > huge_begin) madvise(out + (huge_begin - at), huge_end - huge_begin, MADV_HUGEPAGE);
#endif
    // Comes after the huge page mark, because pages made present earlier would already be small
    // ones. The result is ignored: on failure the pages appear one by one as the rows are written.
    madvise(out + (begin - at), end - begin, MADV_POPULATE_WRITE);
#else
    (void)out;
    (void)size;
#endif
}

// A whole-picture decode's conversion of each row to the caller's format.
struct FormatTarget {
    // Shape and format are fixed for the whole picture, so they are worked out once and reused for
    // each row. The record sits on qlx_decode_image's stack and is valid only during that call.
    RowShape shape;
    int format = QLX_OWN;
    uint32_t width = 0;
};

// Called by the picture reader through PictureImageOut::convert, with the FormatTarget as context.
// The row comes in the picture's own kind and the destination must hold width pixels of the target
// format.
void to_format(void* context, const uint8_t* row, uint8_t* destination) {
    const FormatTarget& t = *static_cast<const FormatTarget*>(context);
    own_to_format(t.shape, t.format, row, destination, t.width);
}

}   // namespace

// ---- version, texts, initialisers ----

extern "C" {

const char* qlx_version(void) { return QLX_VERSION_STRING; }

// The texts are literals, so they need no freeing and stay valid after a handle is gone. Any int
// may be passed, including one that is no status.
const char* qlx_strerror(int status) {
    switch (status) {
        case QLX_OK:
            return "Success.";
        case QLX_ERR_INVALID_ARGUMENT:
            return "Invalid argument.";
        case QLX_ERR_NO_MEMORY:
            return "Out of memory.";
        case QLX_ERR_CANNOT_OPEN:
            return "Cannot open the file.";
        case QLX_ERR_READ:
            return "Error reading the input.";
        case QLX_ERR_SHORT_DATA:
            return "Data ends early.";
        case QLX_ERR_NOT_A_PICTURE:
            return "The image type holds no readable picture.";
        case QLX_ERR_UNSUPPORTED_PIXEL:
            return "Unsupported pixel size.";
        case QLX_ERR_BAD_COLOR_MAP:
            return "The colour map is missing or of an unusable entry size.";
        case QLX_ERR_INTERLEAVED:
            return "Interleaved scan lines are not supported.";
        case QLX_ERR_CORRUPT_DATA:
            return "The image data is corrupt.";
        case QLX_ERR_LIMIT:
            return "The picture is larger than the reader's limits.";
        case QLX_ERR_SPOOL:
            return "Cannot write a temporary file.";
        case QLX_ERR_ALL_ROWS_READ:
            return "Every row has been read.";
        case QLX_ERR_WRITE:
            return "Error writing output file.";
        case QLX_ERR_TOO_MANY_ROWS:
            return "More rows than the picture's height.";
        case QLX_ERR_TOO_FEW_ROWS:
            return "Fewer rows than the picture's height.";
        case QLX_ERR_TOO_LARGE:
            return "The picture is too large for the extension area's offsets.";
        case QLX_ERR_BAD_FIELDS:
            return "Fields or options that cannot be stored.";
        case QLX_ERR_CONVERSION:
            return "The row format cannot be converted to or from the picture's pixels.";
        case QLX_ERR_STATE:
            return "The call does not fit the handle's state.";
        case QLX_ERR_NOT_SEEKABLE:
            return "The input cannot seek.";
        default:
            return "Unknown status.";
    }
}

void qlx_fields_init(qlx_fields* fields) {
    if (fields == nullptr) return;
    std::memset(fields, 0, sizeof *fields);
    fields->struct_size = uint32_t(sizeof *fields);
    // Zero is a real value for this field, so -1 marks it as not chosen. fields_for then derives
    // it from the number of attribute bits.
    fields->alpha_attributes = -1;
}

void qlx_limits_init(qlx_limits* limits) {
    if (limits == nullptr) return;
    std::memset(limits, 0, sizeof *limits);
    limits->struct_size = uint32_t(sizeof *limits);
    limits->max_width = MAX_SIDE;
    limits->max_height = MAX_SIDE;
    // 65535 * 65535 is 4294836225, so by default the pixel limit refuses nothing that the two side
    // limits accept. It matters once a caller lowers it.
    limits->max_pixels = uint64_t(MAX_SIDE) * MAX_SIDE;
    limits->max_metadata = FIELDS_MAX_DEVELOPER_BYTES;
    limits->stamp_pixels = 1;
}

void qlx_write_options_init(qlx_write_options* o) {
    if (o == nullptr) return;
    // The zeros count as choices too: pixel_depth 0 takes the usual depth of the kind, and
    // color_map_entry_size 0 picks 24 or 32 from the colours. Width and height stay 0 until the
    // caller sets them.
    std::memset(o, 0, sizeof *o);
    o->struct_size = uint32_t(sizeof *o);
    o->kind = QLX_KIND_RGB24;
    o->attribute_bits = -1;
    o->row_format = QLX_OWN;
    o->format_2 = 1;
    o->stamp = 1;
    o->scan_line_table = 1;
}

// ---- reading ----

int qlx_reader_new(qlx_reader** reader) {
    if (reader == nullptr) return QLX_ERR_INVALID_ARGUMENT;
    *reader = new (std::nothrow) qlx_reader;
    if (*reader == nullptr) return QLX_ERR_NO_MEMORY;
    // A new reader has limits in force at once, so qlx_set_limits is optional. The zeros in the
    // member's initialiser would refuse a picture of any size.
    qlx_limits_init(&(*reader)->limits);
    return QLX_OK;
}

// Ends the life of the pointers got from info, fields, notices and the message. A null reader is
// accepted, as delete does nothing with it.
void qlx_reader_free(qlx_reader* reader) { delete reader; }

int qlx_set_limits(qlx_reader* reader, const qlx_limits* limits) {
    // The least size accepted covers the members before stamp_pixels. A caller with that shorter
    // struct is still served, and the member it lacks keeps its default.
    if (reader == nullptr || limits == nullptr || limits->struct_size < offsetof(qlx_limits, stamp_pixels))
        return QLX_ERR_INVALID_ARGUMENT;
    if (reader->tried) return reader_fail(reader, QLX_ERR_STATE, qlx_strerror(QLX_ERR_STATE));
    qlx_limits l;
    qlx_limits_init(&l);
    // The defaults are set first and then overlaid with as many bytes as both sides know. A larger
    // struct from a newer caller is cut to this one's size, which is why struct_size is written
    // again afterwards.
    std::memcpy(&l, limits, std::min<size_t>(limits->struct_size, sizeof l));
    l.struct_size = uint32_t(sizeof l);
    reader->limits = l;
    return QLX_OK;
}

int qlx_reader_open_path(qlx_reader* reader, const char* path) {
    const int b = begin_open(reader);
    if (b != QLX_OK) return b;
    if (path == nullptr) return reader_fail(reader, QLX_ERR_INVALID_ARGUMENT, qlx_strerror(QLX_ERR_INVALID_ARGUMENT));
    FILE* in = std::fopen(path, "rb");
    if (in == nullptr) return reader_fail(reader, Status::cannot_open);
    // Stored before anything else can fail, so the destructor closes the file on each later path.
    reader->stream = in;
    // Reads of 64 KiB, as the programs' inputs: a few system calls a
    // picture, and lines read backwards mostly found in the buffer.
    try {
        reader->buffer.resize(PATH_BUFFER_BYTES);
        // setvbuf is only allowed before the first operation on the stream, so it stands ahead of
        // open_reader. The vector must not be resized afterwards, as stdio keeps using its memory.
        std::setvbuf(in, reader->buffer.data(), _IOFBF, reader->buffer.size());
    } catch (const std::bad_alloc&) {
        // the stream's own buffer then
    }
    return open_reader(reader, in);
}

int qlx_reader_open_file(qlx_reader* reader, FILE* file) {
    const int b = begin_open(reader);
    if (b != QLX_OK) return b;
    if (file == nullptr) return reader_fail(reader, QLX_ERR_INVALID_ARGUMENT, qlx_strerror(QLX_ERR_INVALID_ARGUMENT));
    // The stream member stays null, so the caller still owns the file and closes it. It has to
    // remain open, and its position untouched, while rows are being read.
    return open_reader(reader, file);
}

int qlx_reader_open_memory(qlx_reader* reader, const void* data, size_t size) {
    const int b = begin_open(reader);
    if (b != QLX_OK) return b;
    // A null pointer is fine with size 0; the stream is then at its end from the start. The bytes
    // are not copied, so the caller must keep them unchanged until the reader is freed.
    if (data == nullptr && size > 0)
        return reader_fail(reader, QLX_ERR_INVALID_ARGUMENT, qlx_strerror(QLX_ERR_INVALID_ARGUMENT));
    reader->source.data = static_cast<const uint8_t*>(data);
    reader->source.size = size;
    return open_cookie(reader, {memory_read, nullptr, memory_seek, nullptr});
}

int qlx_reader_open_callbacks(qlx_reader* reader, qlx_read_fn read, qlx_seek_fn seek, void* user) {
    const int b = begin_open(reader);
    if (b != QLX_OK) return b;
    if (read == nullptr) return reader_fail(reader, QLX_ERR_INVALID_ARGUMENT, qlx_strerror(QLX_ERR_INVALID_ARGUMENT));
    reader->source.read = read;
    reader->source.seek = seek;
    reader->source.user = user;
    // Without a seek callback the cookie has no seek function, and stdio reports each attempt to
    // seek as failed. The picture reader has to manage with reading forward.
    return open_cookie(reader, {callback_read, nullptr, seek != nullptr ? callback_seek : nullptr, nullptr});
}

int qlx_reader_info(const qlx_reader* reader, const qlx_info** info) {
    if (reader == nullptr || info == nullptr) return QLX_ERR_INVALID_ARGUMENT;
    if (!reader->opened) return QLX_ERR_STATE;
    *info = &reader->info;
    return QLX_OK;
}

// The other size and decoding calls go through this one, so it is also their check for a null
// handle, an unknown format and a reader that is not open. As the reader is const, these errors
// give a code without a message.
int qlx_row_size(const qlx_reader* reader, int format, size_t* size) {
    if (reader == nullptr || size == nullptr || !valid_format(format)) return QLX_ERR_INVALID_ARGUMENT;
    if (!reader->opened) return QLX_ERR_STATE;
    *size = size_t(reader->info.width) * format_bytes(row_shape_of(reader->picture.info), format);
    return QLX_OK;
}

int qlx_read_row(qlx_reader* reader, int format, void* row, size_t size) {
    size_t need = 0;
    const int rs = qlx_row_size(reader, format, &need);
    if (rs != QLX_OK) return rs;
    // Checked before a row is taken from the picture, and without setting failed, so the caller
    // can repeat the call with a larger buffer and still get the same row.
    if (size < need || (row == nullptr && need > 0))
        return reader_fail(reader, QLX_ERR_INVALID_ARGUMENT, qlx_strerror(QLX_ERR_INVALID_ARGUMENT));
    if (reader->failed) return reader_fail(reader, QLX_ERR_STATE, qlx_strerror(QLX_ERR_STATE));
    const RowShape shape = row_shape_of(reader->picture.info);
    uint8_t* out = static_cast<uint8_t*>(row);
    // When the wanted format is the picture's own, the row is decoded straight into the caller's
    // memory, which saves a copy. Otherwise it goes through the reader's row buffer and is
    // converted below.
    const bool direct = format_is_own(shape, format);
    uint8_t* into = direct ? out : reader->row.data();
    const Status s = picture_read_row(reader->picture, into);
    if (s != Status::ok) {
        // Running past the last row is not a fault in the data, so it leaves the reader as it was.
        // After other errors the position in the data is unknown, and further rows are refused.
        if (s != Status::all_rows_read) reader->failed = true;
        return reader_fail(reader, s);
    }
    if (!direct) own_to_format(shape, format, into, out, reader->info.width);
    return QLX_OK;
}

int qlx_decoded_size(const qlx_reader* reader, int format, size_t* size) {
    size_t row = 0;
    const int rs = qlx_row_size(reader, format, &row);
    if (rs != QLX_OK) return rs;
    if (size == nullptr) return QLX_ERR_INVALID_ARGUMENT;
    // Counts the full height, even when some rows have been read already. The product is made in
    // 64 bits because size_t may be 32 bits wide, where it could wrap to a small size.
    const uint64_t total = uint64_t(row) * reader->info.height;
    if (total > SIZE_MAX) return QLX_ERR_LIMIT;
    *size = size_t(total);
    return QLX_OK;
}

int qlx_decode_image(qlx_reader* reader, int format, void* out, size_t size) {
    size_t row = 0;
    const int rs = qlx_row_size(reader, format, &row);
    if (rs != QLX_OK) return rs;
    // Only the rows not yet read are decoded. After 40 calls of qlx_read_row on a picture of
    // height 100, left is 60 and the buffer needs room for 60 rows.
    const uint32_t left = reader->info.height - reader->picture.next_row;
    if (uint64_t(row) * left > size || (out == nullptr && row > 0 && left > 0))
        return reader_fail(reader, QLX_ERR_INVALID_ARGUMENT, qlx_strerror(QLX_ERR_INVALID_ARGUMENT));
    // Decoding when nothing is left succeeds without touching out, unlike qlx_read_row, which
    // reports QLX_ERR_ALL_ROWS_READ.
    if (left == 0) return QLX_OK;
    if (reader->failed) return reader_fail(reader, QLX_ERR_STATE, qlx_strerror(QLX_ERR_STATE));
    uint8_t* to = static_cast<uint8_t*>(out);
    prepare_large_output(to, size_t(row) * left);
    FormatTarget target{row_shape_of(reader->picture.info), format, reader->info.width};
    PictureImageOut image;
    image.rows = to;
    image.stride = row;
    // Without a convert function the picture's own rows are wanted as they are. The target is
    // passed by address and has to outlive picture_read_image, as it does here.
    if (!format_is_own(target.shape, format)) {
        image.convert = to_format;
        image.context = &target;
    }
    const Status s = picture_read_image(reader->picture, image);
    if (s != Status::ok) {
        // Some rows may have been written to out before the error, but the call does not say how
        // many. The reader gives no more rows from here on.
        reader->failed = true;
        return reader_fail(reader, s);
    }
    return QLX_OK;
}

int qlx_reader_notice_count(const qlx_reader* reader, size_t* count) {
    if (reader == nullptr || count == nullptr) return QLX_ERR_INVALID_ARGUMENT;
    *count = reader->picture.notices.size();
    return QLX_OK;
}

int qlx_reader_notice(const qlx_reader* reader, size_t index, int* code, const char** text) {
    if (reader == nullptr || index >= reader->picture.notices.size()) return QLX_ERR_INVALID_ARGUMENT;
    // The texts are made on demand and kept in the reader, so that the returned pointer has an
    // owner. The call therefore changes the reader despite its const, and two threads must not
    // make it at once on the same handle.
    auto& texts = const_cast<qlx_reader*>(reader)->notice_texts;
    try {
        // Goes on from the number of texts already made, so their indexes match those of the
        // notices. If memory runs out midway, the finished ones stay and a later call continues
        // there.
        while (texts.size() < reader->picture.notices.size()) {
            const Notice& n = reader->picture.notices[texts.size()];
            texts.push_back(status_message(n.status, n.detail));
        }
    } catch (const std::bad_alloc&) {
        return QLX_ERR_NO_MEMORY;
    }
    if (code != nullptr) *code = notice_code_of(reader->picture.notices[index].status);
    if (text != nullptr) *text = texts[index].c_str();
    return QLX_OK;
}

// The pointer leads into the reader's string and is good only until the next call that stores or
// clears the message.
const char* qlx_reader_message(const qlx_reader* reader) { return reader == nullptr ? "" : reader->message.c_str(); }

}   // extern "C"

// ---- writing ----

namespace {

// Unlike reader_fail it ends the writer's use: after any error stored here, a wrong row size
// included, further rows and the finish return QLX_ERR_STATE.
int writer_fail(qlx_writer* w, int code, const std::string& message) {
    w->failed = true;
    w->message = message;
    return code;
}

int writer_fail(qlx_writer* w, Status s) {
    // A failing callback may surface as some other status, so sink.failed is asked as well. Both
    // cases give the same code and text.
    if (w->sink.failed || s == Status::write_failed)
        return writer_fail(w, QLX_ERR_WRITE, status_message(Status::write_failed));
    return writer_fail(w, code_of_status(s), status_message(s));
}

uint32_t usual_depth(int kind) {
    switch (kind) {
        case QLX_KIND_MAPPED:
        case QLX_KIND_GREY:
            return 8;
        case QLX_KIND_RGB555:
            return 16;
        case QLX_KIND_RGB24:
            return 24;
        default:
            return 32;
    }
}

// The library's field record for the options; a code other than QLX_OK
// when they cannot be stored.
int fields_for(const qlx_write_options& o, PictureFields& f) {
    // This range test relies on the kind numbers being consecutive. It also lets the default
    // branches below, and the one in usual_depth, stand for QLX_KIND_RGBA32 alone.
    if (o.kind < QLX_KIND_MAPPED || o.kind > QLX_KIND_RGBA32) return QLX_ERR_INVALID_ARGUMENT;
    if (o.width > MAX_SIDE || o.height > MAX_SIDE) return QLX_ERR_INVALID_ARGUMENT;
    if (!valid_format(o.row_format)) return QLX_ERR_INVALID_ARGUMENT;
    ImageHeader& h = f.header;
    // Kind and depth must agree: indexes and grey take 1 to 8 bits, QLX_KIND_RGB555 takes 15 or
    // 16, and the other two only their usual depth.
    const uint32_t depth = o.pixel_depth != 0 ? o.pixel_depth : usual_depth(o.kind);
    switch (o.kind) {
        case QLX_KIND_MAPPED:
        case QLX_KIND_GREY:
            if (depth < 1 || depth > 8) return QLX_ERR_UNSUPPORTED_PIXEL;
            break;
        case QLX_KIND_RGB555:
            if (depth != 15 && depth != 16) return QLX_ERR_UNSUPPORTED_PIXEL;
            break;
        case QLX_KIND_RGB24:
            if (depth != 24) return QLX_ERR_UNSUPPORTED_PIXEL;
            break;
        default:
            if (depth != 32) return QLX_ERR_UNSUPPORTED_PIXEL;
    }
    h.pixel_depth = uint8_t(depth);
    h.image_type = o.kind == QLX_KIND_MAPPED ? code_of(ImageType::mapped)
                   : o.kind == QLX_KIND_GREY ? code_of(ImageType::grey)
                                             : code_of(ImageType::true_color);
    int attribute = o.attribute_bits;
    // A negative value chooses by kind: 8 for QLX_KIND_RGBA32, 1 for QLX_KIND_RGB555 at depth 16,
    // and 0 for the rest, including QLX_KIND_RGB555 at depth 15.
    if (attribute < 0) attribute = o.kind == QLX_KIND_RGBA32 ? 8 : (o.kind == QLX_KIND_RGB555 && depth == 16) ? 1 : 0;
    // Keeps the number within the low four bits of the descriptor byte, apart from the direction
    // bits that are joined to it further down.
    if (attribute > 15) return QLX_ERR_INVALID_ARGUMENT;
    h.image_descriptor = uint8_t(attribute);
    h.width = uint16_t(o.width);
    h.height = uint16_t(o.height);
    h.x_origin = o.x_origin;
    h.y_origin = o.y_origin;
    if (o.color_map_length > 0) {
        if (o.color_map == nullptr || o.color_map_origin > MAX_SIDE || o.color_map_length > MAX_SIDE)
            return QLX_ERR_BAD_COLOR_MAP;
        uint32_t entry = o.color_map_entry_size;
        // Picks the smallest entry that keeps the colours: 24 bits when each alpha is 255, and 32
        // as soon as one differs.
        if (entry == 0) {
            entry = 24;
            for (uint32_t i = 0; i < o.color_map_length; ++i)
                if (o.color_map[i].alpha != 255) entry = 32;
        }
        if (entry != 15 && entry != 16 && entry != 24 && entry != 32) return QLX_ERR_BAD_COLOR_MAP;
        h.color_map_type = code_of(ColorMapType::present);
        h.color_map_origin = uint16_t(o.color_map_origin);
        h.color_map_length = uint16_t(o.color_map_length);
        h.color_map_entry_size = uint8_t(entry);
        // Rounds up to whole bytes: 15 and 16 bits take 2, 24 takes 3 and 32 takes 4.
        const uint32_t bytes = (entry + 7) / 8;
        f.color_map.resize(size_t(o.color_map_length) * bytes);
        for (uint32_t i = 0; i < o.color_map_length; ++i) {
            const qlx_rgba& c = o.color_map[i];
            encode_map_entry({c.red, c.green, c.blue, c.alpha}, entry, f.color_map.data() + size_t(i) * bytes);
        }
    } else if (o.kind == QLX_KIND_MAPPED) {
        // Mapped pixels are indexes and mean nothing without a map. The other kinds may carry one,
        // but need not.
        return QLX_ERR_BAD_COLOR_MAP;
    }
    qlx_fields none;
    qlx_fields_init(&none);
    // Without fields from the caller an initialised empty record stands in, so the code below
    // needs no null tests of the record. It is declared outside the expression so that the
    // reference stays valid.
    const qlx_fields& q = o.fields != nullptr ? *o.fields : none;
    // Version 1.0's size is the least accepted; members a later version adds
    // are to be read only when struct_size covers them.
    if (o.fields != nullptr && q.struct_size < sizeof(qlx_fields)) return QLX_ERR_INVALID_ARGUMENT;
    if (q.image_id_size > 255 || (q.image_id_size > 0 && q.image_id == nullptr)) return QLX_ERR_BAD_FIELDS;
    f.image_id.assign(q.image_id, q.image_id + q.image_id_size);
    f.format_2 = o.format_2 != 0;
    // The extension area goes with format 2 alone. The members below are filled in either case,
    // and this flag says whether the area is present.
    f.has_extension = f.format_2;
    ExtensionArea& e = f.ext;
    e.extension_size = uint16_t(EXTENSION_AREA_SIZE);
    copy_text(e.author_name, sizeof e.author_name, q.author);
    for (int i = 0; i < COMMENT_LINES; ++i) copy_text(e.author_comments[i], sizeof e.author_comments[i], q.comments[i]);
    // The order has to match the indexes describe uses: month, day, year, hour, minute, second.
    // Another order would give wrong dates when the file is read back.
    const uint16_t date[6] = {q.date_month, q.date_day, q.date_year, q.date_hour, q.date_minute, q.date_second};
    std::memcpy(e.date_time, date, sizeof date);
    copy_text(e.job_name, sizeof e.job_name, q.job);
    e.job_time[0] = q.job_hours;
    e.job_time[1] = q.job_minutes;
    e.job_time[2] = q.job_seconds;
    copy_text(e.software_id, sizeof e.software_id, q.software_id);
    e.software_version = q.software_version;
    e.version_letter = uint8_t(q.software_letter);
    e.key_color = q.key_color;
    e.aspect_numerator = q.aspect_numerator;
    e.aspect_denominator = q.aspect_denominator;
    e.gamma_numerator = q.gamma_numerator;
    e.gamma_denominator = q.gamma_denominator;
    if (q.alpha_attributes > 255) return QLX_ERR_BAD_FIELDS;
    // A caller's value is taken as it is, 0 included. With -1, the type follows the attribute
    // bits: useful when there are some, none when there are not.
    e.alpha_attributes = q.alpha_attributes >= 0 ? uint8_t(q.alpha_attributes)
                         : attribute > 0         ? code_of(AlphaAttributes::useful)
                                                 : code_of(AlphaAttributes::none);
    if (q.developer_count > 0 && q.developer_blocks == nullptr) return QLX_ERR_BAD_FIELDS;
    if (q.developer_count > FIELDS_MAX_DEVELOPER_BLOCKS) return QLX_ERR_BAD_FIELDS;
    // A count above 0 implies the directory. The flag alone asks for an empty one, so a picture
    // read with an empty directory can be written back the same way.
    f.has_developer_directory = q.has_developer_directory != 0 || q.developer_count > 0;
    for (size_t i = 0; i < q.developer_count; ++i) {
        const qlx_developer_block& b = q.developer_blocks[i];
        if (b.size > 0 && b.data == nullptr) return QLX_ERR_BAD_FIELDS;
        // The bytes are copied into the field record, so the caller's blocks are not needed after
        // the writer is opened.
        f.developer_blocks.push_back({b.tag, std::vector<uint8_t>(b.data, b.data + b.size)});
    }
    if (q.color_correction != nullptr) {
        ColorCorrectionTable t;
        // Reads the full table from the caller's pointer, four 16-bit values for each entry. No
        // length is passed, so a shorter array must not be given.
        std::memcpy(t.entries, q.color_correction, sizeof t.entries);
        f.color_correction = t;
    }
    // The stamp: given top-down, left to right, stored in the order the
    // picture's lines and pixels are.
    const bool bottom_up = o.bottom_up != 0, right_to_left = o.right_to_left != 0;
    h.image_descriptor = uint8_t(h.image_descriptor | (right_to_left ? DESCRIPTOR_RIGHT_TO_LEFT : 0) |
                                 (bottom_up ? 0 : DESCRIPTOR_TOP_DOWN));
    if (q.stamp_pixels != nullptr && o.stamp != 0) {
        // Each side is stored in one byte, which sets the limit of 255. A stamp given with a zero
        // side is an error, not a request for no stamp.
        if (q.stamp_width == 0 || q.stamp_height == 0 || q.stamp_width > 255 || q.stamp_height > 255)
            return QLX_ERR_BAD_FIELDS;
        PixelKind kind = PixelKind::rgb24;
        if (pixel_kind_of(h, kind) != Status::ok) return QLX_ERR_UNSUPPORTED_PIXEL;
        // The stamp has the picture's pixel kind, so the caller's pixels must hold sw * sh * bpp
        // bytes in that kind, whatever row_format says.
        const uint32_t bpp = pixel_kind_bytes(kind), sw = q.stamp_width, sh = q.stamp_height;
        f.stamp.width = uint8_t(sw);
        f.stamp.height = uint8_t(sh);
        f.stamp.pixels.resize(size_t(sw) * sh * bpp);
        std::vector<uint8_t> line(size_t(sw) * bpp);
        for (uint32_t y = 0; y < sh; ++y) {
            const uint8_t* from = q.stamp_pixels + size_t(y) * sw * bpp;
            for (uint32_t x = 0; x < sw; ++x) {
                // The reverse of unpack_stamp: pixels are mirrored here and rows flipped below.
                // For a bottom-up picture with sh 3, the given row 0 is stored as row 2, so
                // reading brings it back to the top.
                const uint32_t to = right_to_left ? sw - 1 - x : x;
                std::memcpy(line.data() + size_t(to) * bpp, from + size_t(x) * bpp, bpp);
            }
            const uint32_t stored_row = bottom_up ? sh - 1 - y : y;
            row_to_stored(kind, line.data(), f.stamp.pixels.data() + size_t(stored_row) * sw * bpp, sw);
        }
    }
    return QLX_OK;
}

// Takes over w from the three open calls and deletes it on each failure, so they must not touch it
// afterwards. Deleting also closes a stream the writer owns and removes the temporary file. The
// caller's handle is set only at the very end.
int open_writer(qlx_writer** writer, qlx_writer* w, const qlx_write_options* options) {
    const qlx_write_options& o = *options;
    PictureFields fields;
    int code = QLX_OK;
    try {
        code = fields_for(o, fields);
    } catch (const std::bad_alloc&) {
        code = QLX_ERR_NO_MEMORY;
    }
    if (code == QLX_OK) {
        PixelKind kind = PixelKind::rgb24;
        // Asks the kind from the finished header instead of trusting o.kind, and then whether rows
        // in row_format can be turned into it. Both are settled before picture_writer_open gets
        // the stream.
        const Status ks = pixel_kind_of(fields.header, kind);
        if (ks != Status::ok)
            code = code_of_status(ks);
        else if (!format_writable(kind, o.row_format))
            code = QLX_ERR_CONVERSION;
    }
    if (code != QLX_OK) {
        delete w;
        return code;
    }
    PictureWriteOptions po;
    po.rle = o.run_length != 0;
    po.bottom_up = o.bottom_up != 0;
    po.right_to_left = o.right_to_left != 0;
    po.extended = o.format_2 != 0;
    po.stamp = o.stamp != 0;
    po.scan_line_table = o.scan_line_table != 0;
    w->row_format = o.row_format;
    // Kept for qlx_write_row, which tells the conversion whether the stored pixels have attribute
    // bits to fill.
    w->attribute_bits = attribute_bits_of(fields.header);
    const Status s = picture_writer_open(w->picture, w->out, fields, po);
    if (s != Status::ok) {
        // The handle is about to be deleted, so no message can be kept for the caller. Only the
        // code tells a failed callback from other errors.
        code = w->sink.failed ? QLX_ERR_WRITE : code_of_status(s);
        delete w;
        return code;
    }
    try {
        w->row.resize(size_t(w->picture.width) * pixel_kind_bytes(w->picture.kind));
    } catch (const std::bad_alloc&) {
        delete w;
        return QLX_ERR_NO_MEMORY;
    }
    *writer = w;
    return QLX_OK;
}

// Clears the caller's handle before looking at the options, so after a failed open it is null and
// can be passed to qlx_writer_free.
int check_open_args(qlx_writer** writer, const qlx_write_options* options) {
    if (writer == nullptr) return QLX_ERR_INVALID_ARGUMENT;
    *writer = nullptr;
    // Version 1.0's size is the least accepted (see fields_for).
    if (options == nullptr || options->struct_size < sizeof(qlx_write_options)) return QLX_ERR_INVALID_ARGUMENT;
    return QLX_OK;
}

}   // namespace

extern "C" {

int qlx_writer_open_path(qlx_writer** writer, const char* path, const qlx_write_options* options) {
    const int a = check_open_args(writer, options);
    if (a != QLX_OK) return a;
    if (path == nullptr || *path == '\0') return QLX_ERR_INVALID_ARGUMENT;
    qlx_writer* w = new (std::nothrow) qlx_writer;
    if (w == nullptr) return QLX_ERR_NO_MEMORY;
    bool direct = false;
    // The picture is normally written to a temporary file beside the target, which replaces it
    // only in qlx_writer_finish. In the direct case temp_name stays empty, and that is how the
    // finish tells the two apart.
    if (output_target(path, w->target, direct) == 0) {
        // an existing FIFO or device is written as it is
        const int fd = direct ? open_direct_output(path) : create_temporary_beside(w->target, w->temp_name);
        if (fd >= 0) {
            w->out = fdopen(fd, "wb");
            // Until fdopen succeeds no stream owns the descriptor, so it is closed by hand. The
            // temporary file, if one was made, goes with the delete below.
            if (w->out == nullptr) close(fd);
        }
    }
    if (w->out == nullptr) {
        delete w;
        return QLX_ERR_CANNOT_OPEN;
    }
    w->owns_out = true;
    return open_writer(writer, w, options);
}

int qlx_writer_open_file(qlx_writer** writer, FILE* file, const qlx_write_options* options) {
    const int a = check_open_args(writer, options);
    if (a != QLX_OK) return a;
    if (file == nullptr) return QLX_ERR_INVALID_ARGUMENT;
    qlx_writer* w = new (std::nothrow) qlx_writer;
    if (w == nullptr) return QLX_ERR_NO_MEMORY;
    // owns_out stays false: the caller's stream is flushed by the finish but never closed, neither
    // there nor when the writer is freed.
    w->out = file;
    return open_writer(writer, w, options);
}

int qlx_writer_open_callbacks(qlx_writer** writer, qlx_write_fn write, void* user, const qlx_write_options* options) {
    const int a = check_open_args(writer, options);
    if (a != QLX_OK) return a;
    if (write == nullptr) return QLX_ERR_INVALID_ARGUMENT;
    qlx_writer* w = new (std::nothrow) qlx_writer;
    if (w == nullptr) return QLX_ERR_NO_MEMORY;
    w->sink.write = write;
    w->sink.user = user;
    // Only a write function is given, so the output cannot seek and the callback receives the
    // bytes strictly in order. The sink is part of the heap object and keeps its address for the
    // stream's life.
    w->out = fopencookie(&w->sink, "wb", {nullptr, callback_write, nullptr, nullptr});
    if (w->out == nullptr) {
        delete w;
        return QLX_ERR_NO_MEMORY;
    }
    w->owns_out = true;
    return open_writer(writer, w, options);
}

int qlx_write_row(qlx_writer* writer, const void* row, size_t size) {
    if (writer == nullptr) return QLX_ERR_INVALID_ARGUMENT;
    if (writer->failed || writer->finished) return QLX_ERR_STATE;
    const PixelKind kind = writer->picture.kind;
    const uint32_t width = writer->picture.width;
    const size_t need = size_t(width) * writer_format_bytes(kind, writer->row_format);
    // This check goes through writer_fail, so a buffer that is too small ends the writer.
    // qlx_read_row is milder and allows another try.
    if (size < need || (row == nullptr && need > 0))
        return writer_fail(writer, QLX_ERR_INVALID_ARGUMENT, qlx_strerror(QLX_ERR_INVALID_ARGUMENT));
    const uint8_t* from = static_cast<const uint8_t*>(row);
    // The caller's row is never changed: a conversion writes into the writer's own buffer, which
    // open_writer sized for one row in the picture's kind.
    if (!writer_format_is_own(kind, writer->row_format)) {
        format_to_own(kind, writer->attribute_bits > 0, writer->row_format, from, writer->row.data(), width);
        from = writer->row.data();
    }
    const Status s = picture_write_row(writer->picture, from);
    return s == Status::ok ? QLX_OK : writer_fail(writer, s);
}

int qlx_write_image(qlx_writer* writer, const void* pixels, size_t size) {
    if (writer == nullptr) return QLX_ERR_INVALID_ARGUMENT;
    if (writer->failed || writer->finished) return QLX_ERR_STATE;
    const size_t row = size_t(writer->picture.width) * writer_format_bytes(writer->picture.kind, writer->row_format);
    // Counts only the rows still missing, so this call can complete a picture begun with
    // qlx_write_row. When none are missing it does nothing and succeeds.
    const uint32_t left = writer->picture.height - writer->picture.rows_written;
    if (uint64_t(row) * left > size || (pixels == nullptr && row > 0 && left > 0))
        return writer_fail(writer, QLX_ERR_INVALID_ARGUMENT, qlx_strerror(QLX_ERR_INVALID_ARGUMENT));
    const uint8_t* from = static_cast<const uint8_t*>(pixels);
    for (uint32_t y = 0; y < left; ++y, from += row) {
        // Going through qlx_write_row keeps conversion and error handling in one place. The first
        // failing row ends the loop, and the writer is already marked as failed by then.
        const int s = qlx_write_row(writer, from, row);
        if (s != QLX_OK) return s;
    }
    return QLX_OK;
}

int qlx_writer_finish(qlx_writer* writer) {
    if (writer == nullptr) return QLX_ERR_INVALID_ARGUMENT;
    if (writer->failed || writer->finished) return QLX_ERR_STATE;
    // Completes the picture on the stream before anything is flushed or renamed, so a picture that
    // cannot be completed never reaches the target's name.
    const Status s = picture_writer_finish(writer->picture);
    if (s != Status::ok) return writer_fail(writer, s);
    if (!writer->temp_name.empty()) {
        // the temporary file is removed when this fails
        const int c = commit_temporary(writer->out, -1, writer->temp_name, writer->target);
        // The stream and the temporary name are used up by the commit, whether it worked or not.
        // Clearing both before the result is tested keeps the destructor from closing or unlinking
        // them again.
        writer->out = nullptr;
        writer->temp_name.clear();
        if (c != 0) return writer_fail(writer, QLX_ERR_WRITE, status_message(Status::write_failed));
    } else {
        // stdio holds bytes back, so a full disk or a failing callback may show only at this
        // flush. ferror also catches an error from an earlier write.
        if (std::fflush(writer->out) != 0 || std::ferror(writer->out))
            return writer_fail(writer, QLX_ERR_WRITE, status_message(Status::write_failed));
        if (writer->owns_out) {
            const int c = std::fclose(writer->out);
            // fclose ends the stream even when it reports an error, so the pointer is cleared
            // first and the destructor does not close it a second time.
            writer->out = nullptr;
            if (c != 0) return writer_fail(writer, QLX_ERR_WRITE, status_message(Status::write_failed));
        }
    }
    writer->finished = true;
    return QLX_OK;
}

// Freeing is not finishing: without a successful qlx_writer_finish a path writer's temporary file
// is removed, and bytes still buffered for a callback are dropped.
void qlx_writer_free(qlx_writer* writer) { delete writer; }

const char* qlx_writer_message(const qlx_writer* writer) { return writer == nullptr ? "" : writer->message.c_str(); }

}   // extern "C"

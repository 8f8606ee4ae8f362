// The format-2.0 trailer: the footer test and every section's reader and writer.
#include "lib/trailer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "lib/field_io.h"
#include "platform/files.h"

// A missing signature is not a failure: the result is still ok, and only *format_2 tells the two
// formats apart.
Status read_file_footer(FILE* in, uint64_t file_size, FileFooter& footer, bool* format_2) {
    *format_2 = false;
    // The size is tested before the subtraction because both are unsigned: for a 10-byte file the
    // difference would wrap round to a huge position instead of going negative.
    if (file_size < FOOTER_SIZE || seek_within_file(in, file_size - FOOTER_SIZE) != 0) return Status::footer_seek;
    footer.extension_offset = read_u32(in);
    footer.developer_offset = read_u32(in);
    std::memset(footer.signature, 0, sizeof footer.signature);
    // fgets stops at a line end or after FOOTER_SIGNATURE_SIZE - 1 characters and terminates what
    // it stored, so strcmp can run on it. When nothing could be read the buffer is made an empty
    // string, which cannot match.
    if (std::fgets(footer.signature, int(FOOTER_SIGNATURE_SIZE), in) == nullptr) footer.signature[0] = 0;
    if (std::strcmp(footer.signature, FOOTER_SIGNATURE) == 0) {
        *format_2 = true;
        return Status::ok;
    }
    footer.extension_offset = 0;
    footer.developer_offset = 0;
    return Status::ok;
}

// A text field is read at its full width; its last byte is forced to zero
// so that a field stored without a terminator still ends inside its buffer.
static void read_text_field(FILE* in, char* buf, size_t width) {
    std::memset(buf, 0, width);
    read_text(in, buf, width);
    buf[width - 1] = 0;
}

// The reads follow one another without further seeks, so their order and widths are the stored
// layout and must stay in step with write_extension_area. The stored size is kept in
// extension_size but does not limit what is read. Only the seek is checked, so a file ending
// inside the area still gives ok.
Status read_extension_fields(FILE* in, uint32_t offset, ExtensionArea& e) {
    if (seek_within_file(in, offset) != 0) return Status::extension_seek;
    e.extension_size = read_u16(in);
    read_text_field(in, e.author_name, NAME_FIELD_SIZE);
    for (auto& line : e.author_comments) read_text_field(in, line, COMMENT_FIELD_SIZE);
    for (auto& v : e.date_time) v = read_u16(in);
    read_text_field(in, e.job_name, NAME_FIELD_SIZE);
    for (auto& v : e.job_time) v = read_u16(in);
    read_text_field(in, e.software_id, NAME_FIELD_SIZE);
    e.software_version = read_u16(in);
    e.version_letter = read_u8(in);
    e.key_color = read_u32(in);
    e.aspect_numerator = read_u16(in);
    e.aspect_denominator = read_u16(in);
    e.gamma_numerator = read_u16(in);
    e.gamma_denominator = read_u16(in);
    e.color_correction_offset = read_u32(in);
    e.postage_stamp_offset = read_u32(in);
    e.scan_line_offset = read_u32(in);
    e.alpha_attributes = read_u8(in);
    return Status::ok;
}

// The table is built aside and handed to out at the end, so a failed seek or allocation leaves out
// holding what it held before.
Status read_color_correction_table(FILE* in, uint32_t offset, std::shared_ptr<ColorCorrectionTable>& out) {
    if (seek_within_file(in, offset) != 0) return Status::color_correction_seek;
    auto table = std::shared_ptr<ColorCorrectionTable>(new (std::nothrow) ColorCorrectionTable());
    if (!table) return Status::color_correction_memory;
    // The values lie entry by entry, four to an entry, which makes 256 * 4 * 2 = 2048 bytes.
    for (auto& entry : table->entries)
        for (auto& v : entry) v = read_u16(in);
    out = std::move(table);
    return Status::ok;
}

namespace {

// Entries of entry_size bytes, of count declared, that begin inside the file
// from the stream's position on; a last one cut short counts (its missing
// bytes read as 0).
size_t entries_in_file(FILE* in, size_t count, uint32_t entry_size) {
    uint64_t size = 0;
    const off_t at = ftello(in);
    // An unknown position or size counts as no entries. A position at or past the end does too,
    // which also keeps the unsigned subtraction below from wrapping.
    if (at < 0 || stream_size(in, size) != 0 || size <= uint64_t(at)) return 0;
    const uint64_t left = size - uint64_t(at);
    // Rounding up is what counts a last entry cut short: with 10 bytes left and 4-byte entries,
    // (10 + 3) / 4 = 3. The declared count is the upper limit, so bytes that follow the table are
    // not taken for entries.
    return size_t(std::min<uint64_t>(count, (left + entry_size - 1) / entry_size));
}

}   // namespace

// The stored table carries no count of its own, so the caller supplies the image height as the
// number of lines.
Status read_scan_line_table(FILE* in, uint32_t offset, uint32_t height, std::shared_ptr<ScanLineTable>& out) {
    if (seek_within_file(in, offset) != 0) return Status::scan_table_seek;
    auto table = std::shared_ptr<ScanLineTable>(new (std::nothrow) ScanLineTable());
    if (!table) return Status::scan_table_memory;
    // count keeps the full height even when fewer offsets are held; ScanLineTable::offset answers
    // 0 for the difference.
    table->count = height;
    try {
        // Sizing by what the file holds keeps a large height in a short file from claiming memory
        // for offsets that are not there. resize reports lack of memory by throwing, unlike the
        // nothrow new above, so it needs its own catch.
        table->offsets.resize(entries_in_file(in, height, 4));
    } catch (const std::bad_alloc&) {
        return Status::scan_table_memory;
    }
    for (auto& v : table->offsets) v = read_u32(in);
    out = std::move(table);
    return Status::ok;
}

Status read_developer_directory(FILE* in, uint32_t offset, std::shared_ptr<DeveloperDirectory>& out) {
    if (seek_within_file(in, offset) != 0) return Status::developer_seek;
    // The count has to be read before entries_in_file is called, since that measures from the
    // stream's position, which must be the first entry.
    const uint16_t count = read_u16(in);
    auto directory = std::shared_ptr<DeveloperDirectory>(new (std::nothrow) DeveloperDirectory());
    if (!directory) return Status::developer_memory;
    directory->count = count;
    try {
        // Each entry is 2 + 4 + 4 = 10 bytes in the loop below. If 100 are declared and 25 bytes
        // remain, (25 + 9) / 10 = 3 are held, the third incomplete, while count stays 100.
        directory->tags.resize(entries_in_file(in, count, DEVELOPER_TAG_SIZE));
    } catch (const std::bad_alloc&) {
        return Status::developer_memory;
    }
    for (auto& t : directory->tags) {
        t.tag = read_u16(in);
        t.offset = read_u32(in);
        t.size = read_u32(in);
    }
    out = std::move(directory);
    return Status::ok;
}

// Only the two size bytes are set; stamp.pixels is left as it was.
Status read_stamp_size(FILE* in, uint32_t offset, PostageStamp& stamp) {
    if (seek_within_file(in, offset) != 0) return Status::stamp_seek;
    stamp.width = read_u8(in);
    stamp.height = read_u8(in);
    return Status::ok;
}

Status write_developer_directory(FILE* out, const DeveloperDirectory& directory) {
    if (write_u16(out, directory.count) != 0) return Status::write_failed;
    for (size_t i = 0; i < directory.count; ++i) {
        // entry() supplies rest beyond the held tags, so the output has as many entries as its
        // count says: count 5 with 2 tags held writes those 2 and then rest three times.
        const DeveloperTag& t = directory.entry(i);
        if (write_u16(out, t.tag) != 0 || write_u32(out, t.offset) != 0 || write_u32(out, t.size) != 0)
            return Status::write_failed;
    }
    return Status::ok;
}

// Values go out in the nested order that read_color_correction_table uses, with no count or header
// before them.
Status write_color_correction_table(FILE* out, const ColorCorrectionTable& table) {
    for (const auto& entry : table.entries) {
        for (uint16_t v : entry) {
            if (write_u16(out, v) != 0) return Status::write_failed;
        }
    }
    return Status::ok;
}

Status write_extension_area(FILE* out, const ExtensionArea& ext) {
    const uint8_t letter = ext.version_letter == 0 ? uint8_t(' ') : ext.version_letter;
    // From here on ok guards each write: after the first failure the && chains and the loop
    // condition skip all later fields, and the failure is reported once at the end.
    bool ok = write_u16(out, EXTENSION_AREA_SIZE) == 0 && write_text(out, ext.author_name, NAME_FIELD_SIZE) == 0;
    for (int i = 0; ok && i < COMMENT_LINES; ++i) ok = write_text(out, ext.author_comments[i], COMMENT_FIELD_SIZE) == 0;
    for (uint16_t v : ext.date_time) ok = ok && write_u16(out, v) == 0;
    ok = ok && write_text(out, ext.job_name, NAME_FIELD_SIZE) == 0;
    for (uint16_t v : ext.job_time) ok = ok && write_u16(out, v) == 0;
    ok = ok && write_text(out, ext.software_id, NAME_FIELD_SIZE) == 0 && write_u16(out, ext.software_version) == 0 &&
         write_u8(out, letter) == 0 && write_u32(out, ext.key_color) == 0 &&
         write_u16(out, ext.aspect_numerator) == 0 && write_u16(out, ext.aspect_denominator) == 0 &&
         write_u16(out, ext.gamma_numerator) == 0 && write_u16(out, ext.gamma_denominator) == 0 &&
         write_u32(out, ext.color_correction_offset) == 0 && write_u32(out, ext.postage_stamp_offset) == 0 &&
         write_u32(out, ext.scan_line_offset) == 0 && write_u8(out, ext.alpha_attributes) == 0;
    return ok ? Status::ok : Status::write_failed;
}

// This must be the last thing written to the file, because read_file_footer looks for the two
// offsets and the signature by counting back from the end.
Status write_file_footer(FILE* out, uint32_t extension_offset, uint32_t developer_offset) {
    if (write_u32(out, extension_offset) != 0 || write_u32(out, developer_offset) != 0 ||
        write_text(out, FOOTER_SIGNATURE, FOOTER_SIGNATURE_SIZE) != 0)
        return Status::write_failed;
    return Status::ok;
}

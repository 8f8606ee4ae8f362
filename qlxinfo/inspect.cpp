// The walk of one QLX file into its report: header, ID and colour map, the
// image data packet by packet, the trailer through the library's readers,
// then the checks of where every section lies.
#include "qlxinfo/inspect.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "lib/file_kind.h"
#include "lib/image_file.h"
#include "lib/scan_lines.h"
#include "lib/stamp.h"
#include "platform/files.h"
#include "qlxinfo/stamp_rgb.h"

namespace {

uint64_t bytes_after(uint64_t file_size, uint64_t offset) { return file_size > offset ? file_size - offset : 0; }

std::string hex_byte(uint8_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", v);
    return text;
}

// ---- header, ID and colour map ---------------------------------------------

void read_color_map_entries(FILE* in, uint64_t file_size, InspectReport& r) {
    const ImageHeader& h = r.header;
    const uint32_t bpe = bytes_per_entry(h);
    r.color_map.offset = IMAGE_HEADER_SIZE + h.id_length;
    r.color_map.size = color_map_bytes(h);
    if (bpe == 0 || h.color_map_length == 0) return;
    const uint32_t shown = std::min<uint32_t>(h.color_map_length, SHOWN_MAP_ENTRIES);
    if (seek_within_file(in, r.color_map.offset) != 0) return;
    for (uint32_t i = 0; i < shown; ++i) {
        if (r.color_map.offset + uint64_t(i + 1) * bpe > file_size) break;
        ColorMapEntry e;
        e.index = h.color_map_origin + i;
        e.bytes.resize(bpe);
        if (std::fread(e.bytes.data(), 1, bpe, in) != bpe) break;
        uint8_t rgb[3];
        e.has_rgb = stored_rgb(e.bytes.data(), bpe, rgb);
        e.red = rgb[0];
        e.green = rgb[1];
        e.blue = rgb[2];
        r.color_map.first_entries.push_back(std::move(e));
    }
}

void check_header(InspectReport& r) {
    const ImageHeader& h = r.header;
    if (h.color_map_type == code_of(ColorMapType::absent) && h.color_map_length != 0) {
        r.warnings.push_back({"color_map_type", "color_map_type is 0 (no color map), but " +
                                                    std::to_string(h.color_map_length) + " color map entries (" +
                                                    std::to_string(color_map_bytes(h)) +
                                                    " bytes) stand before the image data."});
    } else if (h.color_map_type == code_of(ColorMapType::present) && h.color_map_length == 0) {
        r.warnings.push_back({"color_map_type", "color_map_type is 1 (color map present), but color_map_length is 0."});
    } else if (h.color_map_type > code_of(ColorMapType::present)) {
        r.warnings.push_back(
            {"color_map_type", "color_map_type is " + std::to_string(h.color_map_type) + ", neither 0 nor 1."});
    }
    if (!is_defined_image_type(h.image_type))
        r.warnings.push_back(
            {"image_type", "image_type " + std::to_string(h.image_type) + " is not an image type of the format."});
}

// ---- image data --------------------------------------------------------------

// Compares scan-line table entry y with where line y starts (at_start: the
// line starts at a packet boundary, at byte start).
void check_table_entry(ScanTableReport* table, const ScanLineTable* entries, uint32_t y, bool at_start,
                       uint64_t start) {
    if (table == nullptr || entries == nullptr || y >= entries->count) return;
    ++table->lines_checked;
    const uint32_t entry = entries->offset(y);
    if (at_start && entry == start) return;
    if (table->mismatched++ == 0) {
        table->first_mismatch = y;
        table->first_mismatch_entry = entry;
    }
}

// Compares the entries of the first `lines` lines with lines starting at
// packet boundaries `line` bytes apart from byte start; only as many lines
// as the table has entries are looked at.
void check_table_entries(ScanTableReport* table, const ScanLineTable* entries, uint32_t lines, uint64_t start,
                         uint64_t line) {
    if (table == nullptr || entries == nullptr) return;
    const uint32_t checked = std::min(lines, entries->count);
    for (uint32_t y = 0; y < checked; ++y) check_table_entry(table, entries, y, true, start + y * line);
}

// The library's counting message for the packet a walk stopped in: a run
// packet's value or a raw packet's pixels cut short.  A header byte missing
// at the end reads as 0, a one-pixel raw packet; *started is false then.
Status cut_packet_status(FILE* in, uint64_t packet_offset, bool* started) {
    const int h = seek_within_file(in, packet_offset) == 0 ? std::getc(in) : EOF;
    *started = h != EOF;
    return h != EOF && (h & RLE_RUN_BIT) ? Status::counting_rle : Status::counting_raw;
}

// Counts the packets whose stretches one line's read hands over, and the
// bytes they take in the file.  Raw packets are read whole, so a raw packet
// cut by the end of the line has all its bytes read already.
struct PacketCounter {
    uint32_t bpp = 0;
    bool carried = false;   // the line starts inside a packet: its first stretch starts none
    uint64_t packets = 0;
    uint64_t bytes = 0;
    bool last_began_raw = false;   // the last stretch began a raw packet

    bool begins_packet() {
        if (!carried) return true;
        carried = false;
        return false;
    }
    void run(const uint8_t*, uint32_t) {
        last_began_raw = false;
        if (!begins_packet()) return;
        ++packets;
        bytes += 1 + bpp;
    }
    uint8_t* raw_destination() { return nullptr; }
    void raw(const uint8_t*, uint32_t count) {
        last_began_raw = begins_packet();
        if (!last_began_raw) return;
        ++packets;
        bytes += 1 + uint64_t(count) * bpp;
    }
};

// Walks the packets of the image data with the scan-line reader, a line at
// a time: packets are counted, the place where every line starts is known,
// and a packet still in progress at the end of a line crosses it.
void walk_packets(FILE* in, uint64_t file_size, const ImageHeader& h, ImageDataReport& d, ScanTableReport* table,
                  const ScanLineTable* entries, Warnings& warnings) {
    const uint32_t bpp = bytes_per_pixel(h);
    const uint32_t width = h.width;
    const uint32_t height = h.height;
    if (bpp == 0 && uint64_t(width) * height != 0) {
        warnings.push_back(status_warning(Status::no_pixel_size));
        return;
    }
    ScanOptions options;
    options.packed = true;
    options.cross_lines = true;
    options.buffer_raw = true;
    options.missing = MissingBytes::fail;
    auto reader = std::make_unique<ScanReader>();
    scan_reader_start(*reader, in, bpp, options);
    const PacketCarry& carry = reader->carry;

    PacketCounter counter;
    counter.bpp = bpp;
    Status failure = Status::ok;
    // Data that starts past the end of the file: its first header byte is missing.
    if (uint64_t(width) * height != 0 && seek_within_file(in, d.offset) != 0) failure = Status::counting_raw;
    if (width == 0) {
        // Lines without pixels read nothing: each starts where the data does.
        check_table_entries(table, entries, height, d.offset, 0);
        d.lines_walked = height;
    }
    for (uint32_t y = 0; width != 0 && y < height && failure == Status::ok; ++y) {
        check_table_entry(table, entries, y, carried_pixels(carry) == 0, d.offset + counter.bytes);
        counter.carried = carried_pixels(carry) != 0;
        counter.last_began_raw = false;
        if (read_spans(*reader, width, counter) != Status::ok) {
            bool started = false;
            failure = cut_packet_status(in, d.offset + counter.bytes, &started);
            if (started) ++counter.packets;
            break;
        }
        if (counter.last_began_raw && carries_raw(carry)) counter.bytes += uint64_t(carried_pixels(carry)) * bpp;
        ++d.lines_walked;
        if (carried_pixels(carry) != 0 && y + 1 < height) {
            if (d.lines_crossed++ == 0) d.first_crossing = y;
        }
    }
    d.packets = counter.packets;
    if (failure == Status::ok && carried_pixels(carry) != 0) {
        // The last packet covers pixels beyond the image; it is still part
        // of the data, the rest of a raw one included.
        d.pixels_past_image = carried_pixels(carry);
        warnings.push_back({"packet_past_image", "The last run-length packet covers " +
                                                     std::to_string(d.pixels_past_image) +
                                                     " pixels past the last pixel of the image."});
    }
    if (failure != Status::ok) {
        d.complete = false;
        d.present = bytes_after(file_size, d.offset);
        warnings.push_back(status_warning(failure));
        return;
    }
    d.length_known = true;
    d.length = counter.bytes;
    d.present = d.length;
    d.complete = true;
}

void inspect_image_data(FILE* in, uint64_t file_size, InspectReport& r, const ScanLineTable* entries) {
    const ImageHeader& h = r.header;
    ImageDataReport& d = r.data;
    d.offset = image_data_offset(h);
    ScanTableReport* table = r.scan_lines && r.scan_lines->loaded ? &*r.scan_lines : nullptr;
    if (h.image_type == code_of(ImageType::none)) {
        d.form = DataForm::none;
        d.length_known = true;
        d.complete = true;
    } else if (is_uncompressed_type(h.image_type)) {
        d.form = DataForm::raw;
        d.length_known = true;
        const uint64_t line = uint64_t(h.width) * bytes_per_pixel(h);
        d.length = line * h.height;
        d.present = std::min(d.length, bytes_after(file_size, d.offset));
        d.complete = d.present == d.length;
        if (!d.complete) r.warnings.push_back(status_warning(Status::short_data));
        check_table_entries(table, entries, h.height, d.offset, line);
    } else if (is_run_length_type(h.image_type)) {
        d.form = DataForm::run_length;
        walk_packets(in, file_size, h, d, table, entries, r.warnings);
    } else {
        d.form = DataForm::unknown;
    }

    // The section is what the data occupies in the file.
    Section s;
    s.kind = SectionKind::image_data;
    s.offset = d.offset;
    // Packets of no bytes cannot be walked, and other types cannot be measured.
    s.size_known = d.form != DataForm::unknown && (d.complete || bytes_per_pixel(h) != 0);
    s.size = d.complete ? d.length : d.present;
    if (d.form != DataForm::none) r.sections.push_back(s);

    if (!r.format_2) {
        if (d.form == DataForm::raw && d.offset + d.length != file_size)
            r.warnings.push_back(status_warning(Status::size_mismatch, d.offset + d.length));
        if (d.length_known && d.complete) r.trailing_bytes = bytes_after(file_size, d.offset + d.length);
    }
}

// ---- the format-2.0 trailer --------------------------------------------------

bool has_notice(const Notices& notices, Status status) {
    return std::any_of(notices.begin(), notices.end(), [&](const Notice& n) { return n.status == status; });
}

// A section its reader could not reach (seek_reported) has a size only when
// its layout fixes one (size_known).
void add_section(InspectReport& r, SectionKind kind, uint64_t offset, uint64_t size, bool seek_reported = false,
                 uint16_t tag = 0, bool size_known = true) {
    Section s;
    s.kind = kind;
    s.offset = offset;
    s.size = size;
    s.size_known = size_known;
    s.tag = tag;
    s.seek_reported = seek_reported;
    r.sections.push_back(s);
}

void read_extension(FILE* in, InspectReport& r, ImageFileInfo& info) {
    const uint32_t offset = r.footer.extension_offset;
    Notices notices;
    if (read_extension_area(in, info, notices) != Status::ok) {
        r.warnings.push_back(status_warning(Status::extension_seek, offset));
        add_section(r, SectionKind::extension_area, offset, EXTENSION_AREA_SIZE, true);
        return;
    }
    for (const Notice& n : notices) r.warnings.push_back(status_warning(n.status, n.detail));
    const ExtensionArea& e = info.ext;
    r.extension = e;
    add_section(r, SectionKind::extension_area, offset, EXTENSION_AREA_SIZE);

    if (e.color_correction_offset != 0) {
        r.color_correction_offset = e.color_correction_offset;
        add_section(r, SectionKind::color_correction_table, e.color_correction_offset, COLOR_CORRECTION_SIZE,
                    has_notice(notices, Status::color_correction_seek));
    }
    if (e.postage_stamp_offset != 0) {
        StampReport st;
        st.offset = e.postage_stamp_offset;
        st.reachable = !has_notice(notices, Status::stamp_seek);
        st.width = info.stamp.width;
        st.height = info.stamp.height;
        st.size = 2 + uint64_t(st.width) * st.height * bytes_per_pixel(r.header);
        r.stamp = st;
        add_section(r, SectionKind::postage_stamp, st.offset, st.size, !st.reachable, 0, st.reachable);
    }
    if (e.scan_line_offset != 0) {
        ScanTableReport t;
        t.offset = e.scan_line_offset;
        t.entries = r.header.height;
        t.loaded = info.scan_lines != nullptr;
        r.scan_lines = t;
        add_section(r, SectionKind::scan_line_table, t.offset, uint64_t(4) * t.entries,
                    has_notice(notices, Status::scan_table_seek));
    }

    if (e.extension_size != EXTENSION_AREA_SIZE)
        r.warnings.push_back({"extension_size", "The extension area's size field holds " +
                                                    std::to_string(e.extension_size) + ", not " +
                                                    std::to_string(EXTENSION_AREA_SIZE) + "."});
    const uint32_t attribute_bits = attribute_bits_of(r.header);
    if (e.alpha_attributes == code_of(AlphaAttributes::none) && attribute_bits != 0)
        r.warnings.push_back({"alpha_attributes",
                              "alpha_attributes is 0 (no alpha data), but the image descriptor "
                              "declares " +
                                  std::to_string(attribute_bits) + " attribute bits."});
}

void read_developer(FILE* in, uint64_t file_size, InspectReport& r, ImageFileInfo& info) {
    const uint32_t offset = r.footer.developer_offset;
    const Status s = read_developer_directory(in, info);
    if (s != Status::ok) {
        r.warnings.push_back(status_warning(s, offset));
        add_section(r, SectionKind::developer_directory, offset, 0, s == Status::developer_seek, 0, false);
        return;
    }
    DeveloperReport dev;
    dev.offset = offset;
    dev.count = info.developer->count;
    // Only whole entries inside the file are listed (the reader also keeps
    // one cut short by the end).
    const uint64_t room = bytes_after(file_size, uint64_t(offset) + 2) / DEVELOPER_TAG_SIZE;
    const size_t present = size_t(std::min<uint64_t>(info.developer->tags.size(), room));
    dev.tags.assign(info.developer->tags.begin(), info.developer->tags.begin() + present);
    add_section(r, SectionKind::developer_directory, offset, 2 + uint64_t(DEVELOPER_TAG_SIZE) * dev.count);
    for (const DeveloperTag& t : dev.tags) {
        if (t.size != 0) add_section(r, SectionKind::developer_block, t.offset, t.size, false, t.tag);
    }
    r.developer = std::move(dev);
}

// ---- the stamp as a picture --------------------------------------------------

// The colour map as RGB, for the stamp of a colour-mapped image.
void read_palette(FILE* in, uint64_t file_size, const InspectReport& r, Palette& palette) {
    const ImageHeader& h = r.header;
    const uint32_t bpe = bytes_per_entry(h);
    palette.origin = h.color_map_origin;
    if (bpe == 0 || bpe > 4 || h.color_map_length == 0 || seek_within_file(in, r.color_map.offset) != 0) return;
    const uint64_t in_file = bytes_after(file_size, r.color_map.offset) / bpe;
    const uint32_t entries = uint32_t(std::min<uint64_t>(h.color_map_length, in_file));
    palette.rgb.assign(size_t(entries) * 3, 0);
    uint8_t entry[4];
    for (uint32_t i = 0; i < entries; ++i) {
        if (std::fread(entry, 1, bpe, in) != bpe) break;
        stored_rgb(entry, bpe, &palette.rgb[size_t(i) * 3]);
    }
}

void read_stamp_picture(FILE* in, uint64_t file_size, InspectReport& r) {
    StampPicture& p = r.stamp_picture.emplace();
    if (!r.stamp) {
        p.problem = "No postage stamp.";
        return;
    }
    const StampReport& st = *r.stamp;
    if (!st.reachable) {
        p.problem = "The postage stamp cannot be reached.";
        return;
    }
    if (st.width == 0 || st.height == 0) {
        p.problem =
            "The postage stamp is empty (" + std::to_string(st.width) + " x " + std::to_string(st.height) + ").";
        return;
    }
    Palette palette;
    if (is_color_mapped_type(r.header.image_type)) read_palette(in, file_size, r, palette);
    const PixelDecoder decoder = pixel_decoder(r.header, &palette);
    if (!decodable(decoder)) {
        p.problem = "A postage stamp of " + std::to_string(decoder.bytes) + "-byte pixels cannot be drawn.";
        return;
    }
    if (seek_within_file(in, uint64_t(st.offset) + 2) != 0) {
        p.problem = "The postage stamp's pixels are not in the file.";
        return;
    }
    p.width = st.width;
    p.height = st.height;
    p.rgb.assign(size_t(p.width) * p.height * 3, 0);
    std::vector<uint8_t> row(size_t(p.width) * decoder.bytes);
    for (uint32_t y = 0; y < p.height; ++y) {
        read_stamp_row(in, row.data(), uint32_t(row.size()));   // a row cut short reads as zeros
        place_stamp_row(decoder, r.header, row.data(), y, p.width, p.height, p.rgb);
    }
}

}   // namespace

void inspect_file(FILE* in, uint64_t file_size, const InspectOptions& options, InspectReport& r) {
    r = InspectReport{};
    r.file_size = file_size;
    char id[IMAGE_ID_SIZE];
    QlxFileTest test;
    test_qlx_file(in, file_size, test, id);
    if (test.verdict == QlxFileVerdict::shorter_than_header) {
        r.not_qlx_reason = qlx_verdict_text(test);
        return;
    }
    r.header = test.header;
    const ImageHeader& h = r.header;
    const size_t id_present = size_t(std::min<uint64_t>(h.id_length, file_size - IMAGE_HEADER_SIZE));
    r.image_id.assign(reinterpret_cast<const uint8_t*>(id), reinterpret_cast<const uint8_t*>(id) + id_present);

    r.footer = test.footer;
    r.format_2 = test.format_2;
    // A file shorter than the footer is simply of the old format.
    if (test.footer_status != Status::ok && file_size >= FOOTER_SIZE)
        r.warnings.push_back(status_warning(test.footer_status));
    // Without the footer's signature nothing marks a file as QLX: a header
    // that no QLX writer makes says it is something else.
    if (test.verdict != QlxFileVerdict::qlx) {
        r.not_qlx_reason = qlx_verdict_text(test);
        return;
    }
    r.is_qlx = true;
    check_header(r);

    add_section(r, SectionKind::header, 0, IMAGE_HEADER_SIZE);
    if (h.id_length != 0) add_section(r, SectionKind::image_id, IMAGE_HEADER_SIZE, h.id_length);
    read_color_map_entries(in, file_size, r);
    if (r.color_map.size != 0) add_section(r, SectionKind::color_map, r.color_map.offset, r.color_map.size);

    // The trailer first: the image data walk checks the scan-line table.
    ImageFileInfo info;
    info.header = h;
    info.footer = r.footer;
    if (r.format_2) {
        r.footer_offset = file_size - FOOTER_SIZE;
        if (seek_within_file(in, file_size - 1) == 0) r.signature_end = uint8_t(std::getc(in));
        if (r.signature_end != 0)
            r.warnings.push_back({"signature_end", "The footer's signature is followed by " +
                                                       hex_byte(r.signature_end) + ", not by a zero byte."});
        if (r.footer.extension_offset != 0) read_extension(in, r, info);
        if (r.footer.developer_offset != 0) read_developer(in, file_size, r, info);
    }
    inspect_image_data(in, file_size, r, info.scan_lines.get());
    if (r.scan_lines && r.scan_lines->mismatched != 0) {
        const ScanTableReport& t = *r.scan_lines;
        r.warnings.push_back(
            {"scan_table_mismatch", std::to_string(t.mismatched) + " of " + std::to_string(t.entries) +
                                        " scan-line table entries do not point at the start of their scan line (the "
                                        "first at line " +
                                        std::to_string(t.first_mismatch) + ")."});
    }
    if (r.format_2) add_section(r, SectionKind::footer, r.footer_offset, FOOTER_SIZE);

    check_sections(r.sections, file_size, r.warnings);
    if (options.stamp_picture) read_stamp_picture(in, file_size, r);
}

// The text report: header fields with their meaning, ID, colour map, image
// data, sections in file order, developer directory, extension area, footer,
// warnings, and the stamp drawn in the terminal.
#include "qlxinfo/report_text.h"

#include <cinttypes>

#include "apps/terminal_image.h"

namespace {

// Adds the quotes and nothing else; callers pass text that escape_text or escape_bytes has already
// been through.
std::string quoted(const std::string& escaped) { return "\"" + escaped + "\""; }

// One row of the report: the name in a column of 24, the value, then the meaning if there is one.
// An empty meaning ends the row at the value, so no trailing spaces are written.
void field(FILE* out, const char* name, const std::string& value, const std::string& meaning = "") {
    if (meaning.empty()) {
        std::fprintf(out, "  %-24s %s\n", name, value.c_str());
        return;
    }
    // Meanings line up 13 characters after the start of the value: "24" gets 11 spaces, a value of
    // 10 characters gets 3. Longer values get 2 spaces and push the meaning right. The size test
    // also keeps the unsigned subtraction from wrapping, and printf wants an int for the width.
    const int pad = value.size() < 11 ? int(13 - value.size()) : 2;
    std::fprintf(out, "  %-24s %s%*s%s\n", name, value.c_str(), pad, "", meaning.c_str());
}

std::string num(uint64_t v) { return std::to_string(v); }

// digits is a minimum and does not count the "0x": hex(5, 2) gives "0x05". The longest result, 16
// digits with the prefix and the final zero, takes 19 of the 24 bytes.
std::string hex(uint64_t v, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*" PRIx64, digits, v);
    return text;
}

// Zero takes the plural form, as in "0 bytes".
std::string plural(uint64_t n, const char* one, const char* many) { return num(n) + " " + (n == 1 ? one : many); }

void print_header(FILE* out, const InspectReport& r) {
    const ImageHeader& h = r.header;
    const uint8_t d = h.image_descriptor;
    std::fprintf(out, "Header\n");
    field(out, "id_length", num(h.id_length));
    field(out, "color_map_type", num(h.color_map_type), color_map_type_words(h.color_map_type));
    field(out, "image_type", num(h.image_type), image_type_words(h.image_type));
    field(out, "color_map_origin", num(h.color_map_origin));
    field(out, "color_map_length", num(h.color_map_length));
    field(out, "color_map_entry_size", num(h.color_map_entry_size));
    field(out, "x_origin", num(h.x_origin));
    field(out, "y_origin", num(h.y_origin));
    field(out, "width", num(h.width));
    field(out, "height", num(h.height));
    field(out, "pixel_depth", num(h.pixel_depth),
          plural(bytes_per_pixel(h), "byte", "bytes") + " per pixel: " + pixel_layout_words(h));
    const bool top = stored_top_down(h), right = stored_right_to_left(h);
    // The descriptor packs several settings into one byte, so it is shown in hex and the meaning
    // spells out each: attribute bits, the corner of the first pixel with the row and column order
    // that follow from it, and the interleave.
    field(out, "image_descriptor", hex(d, 2),
          plural(attribute_bits_of(h), "attribute bit", "attribute bits") + ", first pixel " + corner_words(d) +
              " (rows " + (top ? "top to bottom" : "bottom to top") + ", " +
              (right ? "right to left" : "left to right") + "), interleave " + interleave_words(d));
}

// Both halves go by the lengths the header declares, then say how much of that was really found.
void print_id_and_map(FILE* out, const InspectReport& r) {
    const ImageHeader& h = r.header;
    if (h.id_length == 0) {
        std::fprintf(out, "Image ID: none\n");
    } else {
        std::fprintf(out, "Image ID: %s %s", plural(h.id_length, "byte", "bytes").c_str(),
                     quoted(escape_bytes(r.image_id.data(), r.image_id.size(), EscapeStyle::quoted_ascii)).c_str());
        // An ID declared as 20 bytes in a file that ends after 12 of them prints as 20 bytes, the
        // 12 that exist, and "(only 12 in the file)".
        if (r.image_id.size() < h.id_length) std::fprintf(out, " (only %zu in the file)", r.image_id.size());
        std::fprintf(out, "\n");
    }
    const ColorMapReport& m = r.color_map;
    if (h.color_map_length == 0) {
        std::fprintf(out, "Color map: none\n");
        return;
    }
    std::fprintf(out, "Color map: %s of %u bits (%s) from index %u, %s at offset %" PRIu64 "\n",
                 plural(h.color_map_length, "entry", "entries").c_str(), h.color_map_entry_size,
                 plural(bytes_per_entry(h), "byte", "bytes").c_str(), h.color_map_origin,
                 plural(m.size, "byte", "bytes").c_str(), m.offset);
    for (const ColorMapEntry& e : m.first_entries) {
        std::string bytes;
        // hex gives "0x1f" and substr(2) drops the prefix, so bytes 1F 00 FF print as "1f 00 ff".
        // Four bytes make 11 characters, which fits the column of 12 below.
        for (uint8_t b : e.bytes) bytes += (bytes.empty() ? "" : " ") + hex(b, 2).substr(2);
        std::fprintf(out, "  %5u: %-12s", e.index, bytes.c_str());
        // Entries with no RGB reading keep their stored bytes alone, as their zero colour fields
        // would look like black.
        if (e.has_rgb) std::fprintf(out, " red %3u green %3u blue %3u", e.red, e.green, e.blue);
        std::fprintf(out, "\n");
    }
    // Counts both the entries beyond the display limit and those the file is too short to hold:
    // 256 declared and 8 kept gives 248. The condition guarantees that the subtraction does not go
    // below zero.
    if (m.first_entries.size() < h.color_map_length) {
        const uint64_t shown = m.first_entries.size();
        std::fprintf(out, "  (%s not shown)\n", plural(h.color_map_length - shown, "entry", "entries").c_str());
    }
}

// The run-length case builds its line in two steps: the first print ends with a comma and a space,
// and the part about crossings finishes the line. A change to one has to keep the other in step.
void print_image_data(FILE* out, const InspectReport& r) {
    const ImageDataReport& d = r.data;
    const uint64_t at = d.offset;
    switch (d.form) {
        case DataForm::none:
            std::fprintf(out, "Image data: none (image type 0)\n");
            break;
        case DataForm::unknown:
            std::fprintf(out, "Image data: at offset %" PRIu64 ", its length not known for image type %u\n", at,
                         r.header.image_type);
            break;
        case DataForm::raw:
            std::fprintf(out, "Image data: raw, %s at offset %" PRIu64, plural(d.length, "byte", "bytes").c_str(), at);
            // The declared length has been printed already, so a short file only adds how much of
            // it is there.
            if (!d.complete) std::fprintf(out, ", only %" PRIu64 " in the file", d.present);
            std::fprintf(out, "\n");
            break;
        case DataForm::run_length:
            // Complete data is described by its length. When it ends early, the bytes present and
            // the number of whole lines are given in its place, which shows how much of the
            // picture can be recovered.
            if (d.complete) {
                std::fprintf(out, "Image data: run-length, %s at offset %" PRIu64 ", %s, ",
                             plural(d.length, "byte", "bytes").c_str(), at,
                             plural(d.packets, "packet", "packets").c_str());
            } else {
                std::fprintf(out,
                             "Image data: run-length at offset %" PRIu64
                             ", ends early: %s in the file, %u of %u lines complete, %s, ",
                             at, plural(d.present, "byte", "bytes").c_str(), d.lines_walked, r.header.height,
                             plural(d.packets, "packet", "packets").c_str());
            }
            // Speaks of the packets that were walked; if the data ends early, nothing is said
            // about the lines after that point.
            if (d.lines_crossed == 0) {
                std::fprintf(out, "no packet crosses a scan line\n");
            } else {
                // first_crossing is printed without a test, so the walk must set it whenever it
                // counts a crossing.
                std::fprintf(out, "packets cross %s (the first after line %" PRId64 ")\n",
                             plural(d.lines_crossed, "scan-line end", "scan-line ends").c_str(), d.first_crossing);
            }
            break;
    }
    // In format 2.0 other sections may follow the image, so leftover bytes are mentioned for old
    // files only.
    if (!r.format_2 && r.trailing_bytes != 0)
        std::fprintf(out, "  followed by %s that belong to no section\n",
                     plural(r.trailing_bytes, "byte", "bytes").c_str());
}

// The result is appended to a section's name, hence the leading comma. The tests run from the
// strongest finding down: not read, wrong entries, all right, nothing compared, partly compared.
std::string scan_table_words(const ScanTableReport& t) {
    std::string text = ", " + plural(t.entries, "entry", "entries");
    if (!t.loaded) return text + ", not read";
    if (t.mismatched != 0)
        return text + ", " + num(t.mismatched) +
               (t.mismatched == 1 ? " not at its line's start" : " not at their line's start") +
               " (the first at line " + num(uint64_t(t.first_mismatch)) + ")";
    // Comes before the test for zero, so a loaded table with no entries counts as all at line
    // starts, the same answer that the JSON report gives.
    if (t.lines_checked == t.entries) return text + ", all at line starts";
    if (t.lines_checked == 0) return text + ", not checked against the image data";
    // The wording takes it that the compared entries are the table's first ones without gaps;
    // checking lines in another order would make it untrue.
    return text + ", the first " + num(t.lines_checked) + " at line starts, the rest not checked";
}

// Returns text to put after the section's name, either empty or starting with a comma. A section
// can be listed although its contents could not be read, so the optional parts are tested before
// use.
std::string section_details(const InspectReport& r, const Section& s) {
    switch (s.kind) {
        case SectionKind::developer_directory:
            if (!r.developer) return ", cannot be read";
            // A directory that declares 10 entries with 6 inside the file reads "10 entries (6 in
            // the file)".
            if (r.developer->tags.size() < r.developer->count)
                return ", " + plural(r.developer->count, "entry", "entries") + " (" + num(r.developer->tags.size()) +
                       " in the file)";
            return ", " + plural(r.developer->count, "entry", "entries");
        case SectionKind::scan_line_table:
            return r.scan_lines ? scan_table_words(*r.scan_lines) : "";
        case SectionKind::postage_stamp:
            // r.stamp is tested first because the second half reads through it. An unreachable
            // stamp has no width and height worth printing.
            if (!r.stamp || !r.stamp->reachable) return ", cannot be reached";
            return ", " + num(r.stamp->width) + " x " + num(r.stamp->height);
        default:
            return "";
    }
}

void print_sections(FILE* out, const InspectReport& r) {
    std::fprintf(out, "Sections (file order)\n");
    std::fprintf(out, "  %10s %10s  %s\n", "offset", "size", "section");
    for (const Section& s : r.sections) {
        // An unknown size prints as "?", so that it is not taken for an empty section.
        const std::string size = s.size_known ? num(s.size) : "?";
        std::string text = section_name(s) + section_details(r, s);
        // beyond_end only chooses between two wordings and is not looked at unless past_end is
        // set.
        if (s.past_end) text += s.beyond_end ? " - beyond the end of the file" : " - past the end of the file";
        std::fprintf(out, "  %10" PRIu64 " %10s  %s\n", s.offset, size.c_str(), text.c_str());
    }
}

// The heading gives the declared count, while the rows are the entries found in the file, so there
// may be fewer rows than the heading says.
void print_developer(FILE* out, const DeveloperReport& dev) {
    std::fprintf(out, "Developer directory: %s at offset %u\n", plural(dev.count, "entry", "entries").c_str(),
                 dev.offset);
    for (const DeveloperTag& t : dev.tags)
        std::fprintf(out, "  tag %5u  offset %10u  size %10u\n", t.tag, t.offset, t.size);
}

// Two digits is a minimum: 7 becomes "07" but 123 stays "123". Odd values from a file are
// therefore shown as they are, not cut.
std::string two_digits(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u", v);
    return text;
}

// Returns none for a zero denominator, which would otherwise be a division by zero. The cast to
// double makes 4 over 3 come out as "1.33" and not as a whole number.
std::string ratio(uint32_t numerator, uint32_t denominator, const char* none) {
    if (denominator == 0) return none;
    char text[40];
    std::snprintf(text, sizeof text, "%.2f", double(numerator) / denominator);
    return text;
}

void print_extension(FILE* out, const ExtensionArea& e, uint32_t offset) {
    std::fprintf(out, "Extension area at offset %u\n", offset);
    field(out, "extension_size", num(e.extension_size));
    field(out, "author_name", quoted(escape_text(e.author_name)));
    for (int i = 0; i < COMMENT_LINES; ++i) {
        const std::string name = "author_comments[" + num(i) + "]";
        field(out, name.c_str(), quoted(escape_text(e.author_comments[i])));
    }
    const uint16_t* t = e.date_time;
    // Stored as month, day, year, hour, minute, second and put in year-first order: 3 9 1998 7 5 0
    // reads "1998-03-09 07:05:00". A month of 0 means no date, and the six stored numbers are
    // printed either way.
    const std::string date = t[0] == 0 ? "no date"
                                       : num(t[2]) + "-" + two_digits(t[0]) + "-" + two_digits(t[1]) + " " +
                                             two_digits(t[3]) + ":" + two_digits(t[4]) + ":" + two_digits(t[5]);
    field(out, "date_time",
          num(t[0]) + " " + num(t[1]) + " " + num(t[2]) + " " + num(t[3]) + " " + num(t[4]) + " " + num(t[5]), date);
    field(out, "job_name", quoted(escape_text(e.job_name)));
    // Hours are a running total and not a time of day, so they are not padded or wrapped: 130 4 9
    // reads "130:04:09".
    const uint16_t* j = e.job_time;
    field(out, "job_time", num(j[0]) + " " + num(j[1]) + " " + num(j[2]),
          num(j[0]) + ":" + two_digits(j[1]) + ":" + two_digits(j[2]));
    field(out, "software_id", quoted(escape_text(e.software_id)));
    // The version is stored as a hundredfold whole number, so 215 reads "version 2.15".
    field(out, "software_version", num(e.software_version), "version " + ratio(e.software_version, 100, ""));
    const uint8_t letter = e.version_letter;
    field(out, "version_letter", "'" + escape_bytes(&letter, 1, EscapeStyle::quoted_ascii) + "'",
          letter == ' ' ? "none" : "");
    // Eight hex digits show the bytes in the order alpha, red, green, blue; the shifts take them
    // out from the top down.
    const uint32_t k = e.key_color;
    field(out, "key_color", hex(k, 8),
          "alpha " + num(k >> 24) + ", red " + num((k >> 16) & 0xFF) + ", green " + num((k >> 8) & 0xFF) + ", blue " +
              num(k & 0xFF));
    field(out, "aspect_numerator", num(e.aspect_numerator));
    // The ratio needs both numbers, so it stands in the second row. Zero is handled here with its
    // own words, which leaves the empty last argument of ratio unused; gamma works the same way.
    field(out, "aspect_denominator", num(e.aspect_denominator),
          e.aspect_denominator == 0 ? "no aspect ratio"
                                    : "pixel aspect ratio " + ratio(e.aspect_numerator, e.aspect_denominator, ""));
    field(out, "gamma_numerator", num(e.gamma_numerator));
    field(out, "gamma_denominator", num(e.gamma_denominator),
          e.gamma_denominator == 0 ? "no gamma" : "gamma " + ratio(e.gamma_numerator, e.gamma_denominator, ""));
    field(out, "color_correction_offset", num(e.color_correction_offset));
    field(out, "postage_stamp_offset", num(e.postage_stamp_offset));
    field(out, "scan_line_offset", num(e.scan_line_offset));
    field(out, "alpha_attributes", num(e.alpha_attributes), alpha_attributes_words(e.alpha_attributes));
}

void print_footer(FILE* out, const InspectReport& r) {
    std::fprintf(out, "Footer at offset %" PRIu64 "\n", r.footer_offset);
    field(out, "extension_offset", num(r.footer.extension_offset));
    field(out, "developer_offset", num(r.footer.developer_offset));
    // The byte after the signature is mentioned only when it is not zero; an empty meaning makes
    // field leave that column out.
    field(out, "signature", quoted(escape_text(r.footer.signature)),
          r.signature_end == 0 ? "" : "followed by " + hex(r.signature_end, 2));
}

// Reads r.stamp_picture without a test: print_text_report checks it first. A picture that could
// not be made prints its reason in place of the drawing.
void draw_stamp(FILE* out, const InspectReport& r, const TextOptions& o) {
    const StampPicture& p = *r.stamp_picture;
    if (p.rgb.empty()) {
        std::fprintf(out, "%s\n", p.problem.c_str());
        return;
    }
    std::fprintf(out, "Postage stamp (%u x %u)\n", p.width, p.height);
    // A limit of 0 means that none is set, and the picture's own size is used. Lines are counted
    // at two pixel rows each, rounded up so that an odd last row is kept: a height of 63 needs 32
    // lines.
    const uint32_t columns = o.max_columns != 0 ? o.max_columns : p.width;
    const uint32_t lines = o.max_lines != 0 ? o.max_lines : (p.height + 1) / 2;
    draw_rgb_image(out, p.rgb, p.width, p.height, columns, lines);
}

}   // namespace

// Meant for records with is_qlx true, since it does not look at that flag; report_files turns
// other files away before this call.
void print_text_report(FILE* out, const std::string& name, const InspectReport& r, const TextOptions& options) {
    std::fprintf(out, "%s: %s, QLX %s\n", shown_name(name).c_str(), plural(r.file_size, "byte", "bytes").c_str(),
                 r.format_2 ? "format 2.0" : "old format");
    print_header(out, r);
    print_id_and_map(out, r);
    print_image_data(out, r);
    print_sections(out, r);
    // These tests protect the dereferences. A directory or extension area that is not in the
    // record is left out without a word here.
    if (r.developer) print_developer(out, *r.developer);
    if (r.extension) print_extension(out, *r.extension, r.footer.extension_offset);
    if (r.format_2) print_footer(out, r);
    if (r.warnings.empty()) std::fprintf(out, "Warnings: none\n");
    for (const Warning& w : r.warnings) std::fprintf(out, "warning: %s\n", w.text.c_str());
    // The stamp comes last, after the warnings, so that it ends up just above the prompt;
    // report_files has already taken one line off max_lines for that.
    if (options.draw_stamp && r.stamp_picture) draw_stamp(out, r, options);
}

// The JSON report: every part of the report record under its key.
#include "qlxinfo/report_json.h"

namespace {

// Writes two lower-case digits per byte, the high half first and nothing between bytes, so 0x0A
// 0xFF becomes "0aff". With n zero the pointer is not read, so the data() of an empty vector may
// be passed.
std::string hex_bytes(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        text += digits[p[i] >> 4];
        text += digits[p[i] & 15];
    }
    return text;
}

// A fixed-length text field: the escaped text up to its zero.
Json text_field(const char* text) { return escape_text(text); }

// The header's numbers as stored, with no interpretation. meaning_json derives its words from the
// same header, so a reader can check one against the other.
Json header_json(const ImageHeader& h) {
    return Json{{"id_length", h.id_length},
                {"color_map_type", h.color_map_type},
                {"image_type", h.image_type},
                {"color_map_origin", h.color_map_origin},
                {"color_map_length", h.color_map_length},
                {"color_map_entry_size", h.color_map_entry_size},
                {"x_origin", h.x_origin},
                {"y_origin", h.y_origin},
                {"width", h.width},
                {"height", h.height},
                {"pixel_depth", h.pixel_depth},
                {"image_descriptor", h.image_descriptor}};
}

// Everything here is worked out from the header alone. A field that gains a new meaning needs its
// change in the word functions, which the text report calls as well.
Json meaning_json(const ImageHeader& h) {
    const uint8_t d = h.image_descriptor;
    return Json{{"image_type", image_type_words(h.image_type)},
                {"color_map_type", color_map_type_words(h.color_map_type)},
                {"bytes_per_pixel", bytes_per_pixel(h)},
                {"pixel_layout", pixel_layout_words(h)},
                {"attribute_bits", attribute_bits_of(h)},
                {"first_pixel", corner_words(d)},
                {"rows", stored_top_down(h) ? "top_to_bottom" : "bottom_to_top"},
                {"columns", stored_right_to_left(h) ? "right_to_left" : "left_to_right"},
                {"interleave", descriptor_interleave(d)},
                {"interleave_words", interleave_words(d)}};
}

// "length" is what the header declares and "present" what the file really held. A file cut off
// inside its ID has present below length, and "text" and "hex" then cover only the bytes present.
Json image_id_json(const InspectReport& r) {
    return Json{{"offset", IMAGE_HEADER_SIZE},
                {"length", r.header.id_length},
                {"present", r.image_id.size()},
                {"text", escape_bytes(r.image_id.data(), r.image_id.size(), EscapeStyle::quoted_ascii)},
                {"hex", hex_bytes(r.image_id.data(), r.image_id.size())}};
}

// "length" and "size" describe the whole map, while first_entries holds only the few that the walk
// kept. Unlike the text report, this object is written for a map of length 0 too, with the
// header's values still in it.
Json color_map_json(const InspectReport& r) {
    const ImageHeader& h = r.header;
    Json entries = Json::array();
    for (const ColorMapEntry& e : r.color_map.first_entries) {
        Json entry{{"index", e.index}, {"hex", hex_bytes(e.bytes.data(), e.bytes.size())}};
        // An entry without a known colour gets null in all three keys: a 0 would read as black.
        // Both arms are wrapped in Json because the conditional operator needs one common type.
        entry["red"] = e.has_rgb ? Json(e.red) : Json(nullptr);
        entry["green"] = e.has_rgb ? Json(e.green) : Json(nullptr);
        entry["blue"] = e.has_rgb ? Json(e.blue) : Json(nullptr);
        entries.push_back(std::move(entry));
    }
    return Json{{"offset", r.color_map.offset},          {"origin", h.color_map_origin},
                {"length", h.color_map_length},          {"entry_size", h.color_map_entry_size},
                {"bytes_per_entry", bytes_per_entry(h)}, {"size", r.color_map.size},
                {"first_entries", std::move(entries)}};
}

// The value is converted before known is tested, so a caller may pass a cast -1: it becomes 2^64 -
// 1 and is then dropped for null.
Json or_null(bool known, uint64_t value) { return known ? Json(value) : Json(nullptr); }

Json image_data_json(const InspectReport& r) {
    const ImageDataReport& d = r.data;
    // The packet counters are filled for run-length data only. For other forms they go out as
    // null, since a 0 would claim that packets had been looked for and none found.
    const bool packed = d.form == DataForm::run_length;
    Json j{{"offset", d.offset},
           {"form", data_form_key(d.form)},
           {"length", or_null(d.length_known, d.length)},
           {"present", d.present},
           {"complete", d.complete}};
    j["packets"] = or_null(packed, d.packets);
    j["lines_walked"] = or_null(packed, d.lines_walked);
    j["lines_crossed"] = or_null(packed, d.lines_crossed);
    j["first_crossing_line"] = or_null(d.first_crossing >= 0, uint64_t(d.first_crossing));
    j["pixels_past_image"] = or_null(packed, d.pixels_past_image);
    j["trailing_bytes"] = r.trailing_bytes;
    return j;
}

// Called only for format 2.0, where the footer was found. signature_end is the byte that follows
// the signature text, given as a number.
Json footer_json(const InspectReport& r) {
    return Json{{"offset", r.footer_offset},
                {"extension_offset", r.footer.extension_offset},
                {"developer_offset", r.footer.developer_offset},
                {"signature", text_field(r.footer.signature)},
                {"signature_end", r.signature_end}};
}

// The offset is passed in because the footer is what records where the area starts.
Json extension_json(const ExtensionArea& e, uint32_t offset) {
    Json comments = Json::array();
    // Empty comment lines are kept, so an element's place in the array is its line number in the
    // area.
    for (const auto& line : e.author_comments) comments.push_back(text_field(line));
    // Packed as alpha, red, green, blue from the top byte down: 0x80FF4000 gives alpha 128, red
    // 255, green 64, blue 0.
    const uint32_t k = e.key_color;
    // A single letter has no terminating zero, so it goes through escape_bytes with length 1 and
    // not through text_field. The copy gives it a uint8_t address to pass.
    const uint8_t letter = e.version_letter;
    return Json{{"offset", offset},
                {"extension_size", e.extension_size},
                {"author_name", text_field(e.author_name)},
                {"author_comments", std::move(comments)},
                {"date_time",
                 {{"month", e.date_time[0]},
                  {"day", e.date_time[1]},
                  {"year", e.date_time[2]},
                  {"hour", e.date_time[3]},
                  {"minute", e.date_time[4]},
                  {"second", e.date_time[5]}}},
                {"job_name", text_field(e.job_name)},
                {"job_time", {{"hours", e.job_time[0]}, {"minutes", e.job_time[1]}, {"seconds", e.job_time[2]}}},
                {"software_id", text_field(e.software_id)},
                {"software_version", e.software_version},
                {"version_letter", escape_bytes(&letter, 1, EscapeStyle::quoted_ascii)},
                {"key_color", k},
                {"key_color_argb",
                 {{"alpha", k >> 24}, {"red", (k >> 16) & 0xFF}, {"green", (k >> 8) & 0xFF}, {"blue", k & 0xFF}}},
                {"aspect_numerator", e.aspect_numerator},
                {"aspect_denominator", e.aspect_denominator},
                {"gamma_numerator", e.gamma_numerator},
                {"gamma_denominator", e.gamma_denominator},
                {"color_correction_offset", e.color_correction_offset},
                {"postage_stamp_offset", e.postage_stamp_offset},
                {"scan_line_offset", e.scan_line_offset},
                {"alpha_attributes", e.alpha_attributes},
                {"alpha_attributes_words", alpha_attributes_words(e.alpha_attributes)}};
}

// "count" is the directory's own claim and "entries" what could be read; fewer entries than count
// means that the directory runs out of the file.
Json developer_json(const DeveloperReport& dev) {
    Json tags = Json::array();
    for (const DeveloperTag& t : dev.tags) tags.push_back(Json{{"tag", t.tag}, {"offset", t.offset}, {"size", t.size}});
    return Json{{"offset", dev.offset}, {"count", dev.count}, {"entries", std::move(tags)}};
}

Json scan_table_json(const ScanTableReport& t) {
    // Three answers: false, true, or null for not known. With 100 entries of which 40 were
    // compared and all matched, the answer stays null; one mismatch among those 40 makes it false.
    Json at_starts = nullptr;
    // Tested first because one wrong entry settles the question, however many were left unchecked.
    if (t.mismatched != 0) {
        at_starts = false;
    } else if (t.loaded && t.lines_checked == t.entries) {
        at_starts = true;
    }
    return Json{{"offset", t.offset},
                {"entries", t.entries},
                {"loaded", t.loaded},
                {"lines_checked", t.lines_checked},
                {"mismatched", t.mismatched},
                {"at_line_starts", at_starts},
                {"first_mismatch_line", or_null(t.first_mismatch >= 0, uint64_t(t.first_mismatch))},
                {"first_mismatch_entry", or_null(t.first_mismatch >= 0, t.first_mismatch_entry)}};
}

// Reads r.stamp without a test, so the caller must have checked that it is set.
Json stamp_json(const InspectReport& r) {
    const StampReport& st = *r.stamp;
    Json j{{"offset", st.offset},
           {"reachable", st.reachable},
           {"width", st.width},
           {"height", st.height},
           {"size", or_null(st.reachable, st.size)}};
    // Present only when the picture was asked for. An empty rgb means that it could not be drawn,
    // so the object gets either picture_problem or rgb, not both.
    if (r.stamp_picture) {
        const StampPicture& p = *r.stamp_picture;
        if (p.rgb.empty()) {
            j["picture_problem"] = p.problem;
        } else {
            Json rows = Json::array();
            // Three bytes per pixel: a stamp 64 wide has rows of 192 bytes, each written as a
            // string of 384 digits. The size_t also keeps y * row from being computed in 32 bits.
            const size_t row = size_t(p.width) * 3;
            for (uint32_t y = 0; y < p.height; ++y) rows.push_back(hex_bytes(p.rgb.data() + y * row, row));
            j["rgb"] = std::move(rows);
        }
    }
    return j;
}

Json sections_json(const InspectReport& r) {
    Json list = Json::array();
    for (const Section& s : r.sections) {
        Json j{{"kind", section_key(s.kind)}, {"offset", s.offset}, {"size", or_null(s.size_known, s.size)}};
        // Only developer blocks carry a tag; for other kinds the key is left out, not set to null.
        if (s.kind == SectionKind::developer_block) j["tag"] = s.tag;
        j["past_end"] = s.past_end;
        list.push_back(std::move(j));
    }
    return list;
}

}   // namespace

// For a QLX file the top-level keys are the same whatever it contains: a part that is absent is
// null, not missing. Scripts can rely on that, so a new optional part should follow it.
Json report_json(const std::string& name, const InspectReport& r) {
    Json j{{"file", name}, {"file_size", r.file_size}, {"qlx", r.is_qlx}};
    // The rest of the record describes a QLX file, so the object ends here with the reason.
    // file_size is still a number, because the file was opened, where error_json has null.
    if (!r.is_qlx) {
        j["error"] =
            Json{{"key", "not_qlx"}, {"message", shown_name(name) + " is not a QLX file: " + r.not_qlx_reason + "."}};
        return j;
    }
    j["format"] = r.format_2 ? "2.0" : "old";
    j["header"] = header_json(r.header);
    j["header_meaning"] = meaning_json(r.header);
    j["image_id"] = image_id_json(r);
    j["color_map"] = color_map_json(r);
    j["image_data"] = image_data_json(r);
    // The optional parts are tested here, before the helpers take them apart; the helpers
    // themselves do not check.
    j["footer"] = r.format_2 ? footer_json(r) : Json(nullptr);
    j["extension_area"] = r.extension ? extension_json(*r.extension, r.footer.extension_offset) : Json(nullptr);
    j["developer_directory"] = r.developer ? developer_json(*r.developer) : Json(nullptr);
    j["scan_line_table"] = r.scan_lines ? scan_table_json(*r.scan_lines) : Json(nullptr);
    j["postage_stamp"] = r.stamp ? stamp_json(r) : Json(nullptr);
    // Offset 0 means that there is no table. Only its place and fixed size are reported, not its
    // contents.
    j["color_correction_table"] = r.color_correction_offset != 0
                                      ? Json{{"offset", r.color_correction_offset}, {"size", COLOR_CORRECTION_SIZE}}
                                      : Json(nullptr);
    j["sections"] = sections_json(r);
    Json warnings = Json::array();
    for (const Warning& w : r.warnings) warnings.push_back(Json{{"key", w.key}, {"message", w.text}});
    j["warnings"] = std::move(warnings);
    return j;
}

// nlohmann-json turns a braced list into an object when each element is a pair that starts with a
// string, which is why the inner braces of "error" make an object and not an array.
Json error_json(const std::string& name, const std::string& key, const std::string& message) {
    return Json{
        {"file", name}, {"file_size", nullptr}, {"qlx", false}, {"error", {{"key", key}, {"message", message}}}};
}

void print_json(FILE* out, const Json& value) {
    const std::string text = value.dump(2, ' ', true, Json::error_handler_t::replace);
    std::fprintf(out, "%s\n", text.c_str());
}

// Must come before any json_array_add on the same printer, as it sets the stream and the state of
// the comma.
void json_array_begin(JsonArrayPrinter& p, FILE* out) {
    p.out = out;
    p.first = true;
    std::fputs("[\n", out);
}

void json_array_add(JsonArrayPrinter& p, const Json& value) {
    // The comma goes before each element except the first, since at the time of writing it is not
    // known whether another will follow. No line end is written after an element, so the comma
    // lands right behind it.
    if (!p.first) std::fputs(",\n", p.out);
    p.first = false;
    std::fputs(value.dump(2, ' ', true, Json::error_handler_t::replace).c_str(), p.out);
}

// With no element added the line is still at its start and "]" is enough; otherwise the last
// element's line has to be ended first.
void json_array_end(JsonArrayPrinter& p) { std::fputs(p.first ? "]\n" : "\n]\n", p.out); }

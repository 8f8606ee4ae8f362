// Section names, file order, overlaps and sections past the end of the file.
#include "qlxinfo/sections.h"

#include <algorithm>

// Turns section kinds into text and checks where the sections of a file lie. check_sections sorts
// the caller's vector in place, sets past_end and beyond_end in each section, and appends its
// findings to the caller's warnings. Its messages are built from section_name through placed and
// capitalised, while section_key gives the fixed keys for scripts. Both name functions end in a
// fallback return, so a kind outside the enum still yields text.
const char* section_key(SectionKind kind) {
    switch (kind) {
        case SectionKind::header:
            return "header";
        case SectionKind::image_id:
            return "image_id";
        case SectionKind::color_map:
            return "color_map";
        case SectionKind::image_data:
            return "image_data";
        case SectionKind::developer_block:
            return "developer_block";
        case SectionKind::developer_directory:
            return "developer_directory";
        case SectionKind::scan_line_table:
            return "scan_line_table";
        case SectionKind::postage_stamp:
            return "postage_stamp";
        case SectionKind::color_correction_table:
            return "color_correction_table";
        case SectionKind::extension_area:
            return "extension_area";
        case SectionKind::footer:
            return "footer";
    }
    return "unknown";
}

std::string section_name(const Section& s) {
    switch (s.kind) {
        case SectionKind::header:
            return "header";
        case SectionKind::image_id:
            return "image ID";
        case SectionKind::color_map:
            return "color map";
        case SectionKind::image_data:
            return "image data";
        case SectionKind::developer_block:
            return "developer block " + std::to_string(s.tag);
        case SectionKind::developer_directory:
            return "developer directory";
        case SectionKind::scan_line_table:
            return "scan-line table";
        case SectionKind::postage_stamp:
            return "postage stamp";
        case SectionKind::color_correction_table:
            return "color correction table";
        case SectionKind::extension_area:
            return "extension area";
        case SectionKind::footer:
            return "footer";
    }
    return "section";
}

namespace {

// Gives the name with its position, as in "color map (offset 18, 768 bytes)"; a size of 1 takes
// the singular.
std::string placed(const Section& s) {
    return section_name(s) + " (offset " + std::to_string(s.offset) + ", " + std::to_string(s.size) +
           (s.size == 1 ? " byte)" : " bytes)");
}

// Changes only a leading ASCII a to z, so the result does not depend on the locale; empty text is
// returned as it is.
std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

uint64_t end_of(const Section& s) { return s.offset + s.size; }

}   // namespace

void check_sections(std::vector<Section>& sections, uint64_t file_size, Warnings& warnings) {
    // The overlap test below relies on this order: with offsets ascending, comparing a section's
    // start with one earlier end is enough.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Section& a, const Section& b) { return a.offset < b.offset; });
    const std::string file = " the end of the file (" + std::to_string(file_size) + " bytes).";
    // The earlier section that reaches furthest: any later one that starts
    // before its end overlaps it.
    const Section* furthest = nullptr;
    for (Section& s : sections) {
        // In a 100-byte file, a section at offset 100 is beyond the end if it has 1 byte, but not
        // if it has none.
        s.beyond_end = s.offset > file_size || (s.offset == file_size && s.size > 0);
        s.past_end = s.beyond_end || (s.size_known && end_of(s) > file_size);
        if (!s.size_known) continue;
        if (s.beyond_end) {
            if (!s.seek_reported)
                warnings.push_back({"section_past_end", capitalised(placed(s)) + " lies beyond" + file});
            // past_end is also set here, so going on would add a second warning for the same
            // section.
            continue;
        }
        if (s.past_end) warnings.push_back({"section_past_end", capitalised(placed(s)) + " runs past" + file});
        if (s.size == 0) continue;
        if (furthest && s.offset < end_of(*furthest))
            warnings.push_back(
                {"section_overlap", capitalised(placed(s)) + " overlaps the " + placed(*furthest) + "."});
        // With sections at 0-100, 10-20 and 50-60, the third is compared with the first, not with
        // its neighbour, which ends too early to show the overlap. The pointer stays valid because
        // the loop never resizes the vector.
        if (!furthest || end_of(s) > end_of(*furthest)) furthest = &s;
    }
}

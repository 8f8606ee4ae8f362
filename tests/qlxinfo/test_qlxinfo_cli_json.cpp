// qlxinfo -json end to end: every image type and both generations compared
// field by field with the fixture builder's own record, hostile files, and
// valid JSON for any bytes at all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <random>

#include "tests/qlxinfo/qlxinfo_test_util.h"

using namespace infotest;

namespace {

// Checks the JSON printed by qlxinfo against images whose contents are known in advance. For the
// sweep over image types, fixture::build returns the file bytes and fills a Layout with the
// offsets it used; expected_sections turns image and Layout into a section list, and
// expect_matches compares that list and the other fields with the parsed report. The damage tests
// either change the image before building or use Layout offsets to patch the finished bytes, so a
// Layout is valid just for the bytes it was built with. Most then compare the warning keys as an
// ordered list, so an added or reordered warning fails them too.
std::string hex(const Bytes& b) {
    std::string s;
    char two[3];
    for (uint8_t v : b) {
        std::snprintf(two, sizeof two, "%02x", v);
        s += two;
    }
    return s;
}

struct ExpectedSection {
    std::string kind;
    uint64_t offset;
    // Held as json rather than an integer so that it can be null, which is what the report gives
    // for image data of unknown length.
    json size;
    // Minus one means that the section has no tag; expect_matches then leaves the tag out of the
    // comparison. Developer blocks carry their tag here.
    int tag = -1;
};

// The sections the fixture builder placed, in file order.
std::vector<ExpectedSection> expected_sections(const fixture::Image& img, const fixture::Layout& lay) {
    // The header is the one section always present and sits at offset 0. That is why an offset of
    // 0 in the Layout can stand for a section that was not placed in the tests on the optional
    // sections below.
    std::vector<ExpectedSection> s = {{"header", 0, 18}};
    const uint32_t id = uint32_t(img.id.size());
    if (id) s.push_back({"image_id", 18, id});
    if (!img.color_map.empty()) s.push_back({"color_map", 18 + id, img.color_map.size()});
    const uint8_t t = img.header.image_type;
    // For types 1 to 3 and 9 to 11 the end of the pixel data can be worked out from the file. Any
    // other nonzero type still gets an image_data section, but with a null size: type 200 is
    // listed at its offset with no length.
    const bool measured = (t >= 1 && t <= 3) || (t >= 9 && t <= 11);
    if (t != 0)
        s.push_back({"image_data", lay.image_data_offset,
                     measured ? json(lay.image_data_end - lay.image_data_offset) : json(nullptr)});
    if (img.trailer) {
        const fixture::Trailer& tr = *img.trailer;
        // Blocks without data take no room in the file and are expected to be absent from the
        // section list. They still count as directory entries, so the directory size below uses
        // the full number of blocks.
        for (size_t i = 0; i < tr.developer_blocks.size(); ++i)
            if (!tr.developer_blocks[i].data.empty())
                s.push_back({"developer_block", lay.developer_block_offsets[i], tr.developer_blocks[i].data.size(),
                             tr.developer_blocks[i].tag});
        // A directory is a 2-byte count followed by 10 bytes an entry (2 for the tag, 4 for the
        // offset, 4 for the size), so two blocks give 2 + 10 * 2 = 22 bytes.
        if (lay.developer_directory)
            s.push_back({"developer_directory", lay.developer_directory, 2 + 10 * tr.developer_blocks.size()});
        if (lay.scan_lines) s.push_back({"scan_line_table", lay.scan_lines, 4 * tr.scan_lines->size()});
        if (lay.stamp) s.push_back({"postage_stamp", lay.stamp, 2 + tr.stamp->pixels.size()});
        if (lay.color_correction) s.push_back({"color_correction_table", lay.color_correction, 2048});
        if (lay.extension) s.push_back({"extension_area", lay.extension, 495});
        s.push_back({"footer", lay.footer, 26});
    }
    // The pushes above follow the kinds of section, not their places in the file, while
    // expect_matches compares index by index. Sorting by offset gives file order, and the stable
    // sort keeps the push order where two offsets are equal.
    std::stable_sort(s.begin(), s.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    return s;
}

// Every field of the report against what the fixture builder wrote.
void expect_matches(const json& j, const fixture::Image& img, const fixture::Layout& lay, size_t file_size) {
    const fixture::Header& h = img.header;
    EXPECT_EQ(j.at("file"), "pic.qlx");
    EXPECT_EQ(j.at("file_size"), file_size);
    EXPECT_EQ(j.at("qlx"), true);
    EXPECT_EQ(j.at("format"), img.trailer ? "2.0" : "old");

    const json& jh = j.at("header");
    EXPECT_EQ(jh.at("id_length"), img.id.size());
    EXPECT_EQ(jh.at("color_map_type"), h.color_map_type);
    EXPECT_EQ(jh.at("image_type"), h.image_type);
    EXPECT_EQ(jh.at("color_map_origin"), h.color_map_origin);
    EXPECT_EQ(jh.at("color_map_length"), h.color_map_length);
    EXPECT_EQ(jh.at("color_map_entry_size"), h.color_map_entry_size);
    EXPECT_EQ(jh.at("x_origin"), h.x_origin);
    EXPECT_EQ(jh.at("y_origin"), h.y_origin);
    EXPECT_EQ(jh.at("width"), h.width);
    EXPECT_EQ(jh.at("height"), h.height);
    EXPECT_EQ(jh.at("pixel_depth"), h.pixel_depth);
    EXPECT_EQ(jh.at("image_descriptor"), h.image_descriptor);
    // Bits are rounded up to whole bytes: a depth of 15 gives (15 + 7) / 8 = 2, and 24 gives 3.
    EXPECT_EQ(j.at("header_meaning").at("bytes_per_pixel"), (h.pixel_depth + 7) / 8);
    EXPECT_EQ(j.at("header_meaning").at("attribute_bits"), h.image_descriptor & 15);

    EXPECT_EQ(j.at("image_id").at("length"), img.id.size());
    EXPECT_EQ(j.at("image_id").at("present"), img.id.size());
    EXPECT_EQ(j.at("image_id").at("hex"), hex(img.id));

    const json& map = j.at("color_map");
    EXPECT_EQ(map.at("offset"), 18 + img.id.size());
    EXPECT_EQ(map.at("size"), img.color_map.size());
    const uint32_t bpe = (h.color_map_entry_size + 7) / 8;
    const size_t shown = std::min<size_t>(h.color_map_length, 8);
    // The report shows at most the first 8 map entries, and none when the entry size is 0 bits.
    // The assertion has to stop here on a wrong count, since the loop below takes its bound from
    // the report and slices the fixture's map with it.
    ASSERT_EQ(map.at("first_entries").size(), bpe ? shown : 0);
    for (size_t i = 0; i < map.at("first_entries").size(); ++i) {
        const json& e = map.at("first_entries").at(i);
        // Entries are numbered from the map's origin, not from 0: with an origin of 16, the first
        // entry shown would have index 16.
        EXPECT_EQ(e.at("index"), h.color_map_origin + i);
        EXPECT_EQ(e.at("hex"), hex(Bytes(img.color_map.begin() + i * bpe, img.color_map.begin() + (i + 1) * bpe)));
        // Three-byte entries are stored blue, green, red, so the red value is the last byte of the
        // entry, at i * 3 + 2.
        if (bpe == 3) {
            EXPECT_EQ(e.at("blue"), img.color_map[i * 3]);
            EXPECT_EQ(e.at("red"), img.color_map[i * 3 + 2]);
        }
    }

    const json& d = j.at("image_data");
    const uint8_t t = h.image_type;
    EXPECT_EQ(d.at("offset"), lay.image_data_offset);
    // Type 0 is dealt with first, so t <= 3 covers just types 1 to 3. Types such as 32 and 200
    // fall through to "unknown", for which no length or completeness is checked below.
    const char* form = t == 0 ? "none" : (t <= 3 ? "raw" : (t >= 9 && t <= 11 ? "run_length" : "unknown"));
    EXPECT_EQ(d.at("form"), form);
    if (t != 0 && std::string(form) != "unknown") {
        EXPECT_EQ(d.at("length"), lay.image_data_end - lay.image_data_offset);
        EXPECT_EQ(d.at("complete"), true);
    }
    if (std::string(form) == "run_length") {
        EXPECT_EQ(d.at("lines_walked"), h.height);
        // This relies on make_image ending its packets at line ends; pixel data with packets that
        // cross lines would need another expected value.
        EXPECT_EQ(d.at("lines_crossed"), 0);
        EXPECT_GT(d.at("packets").get<uint64_t>(), 0u);
    } else {
        EXPECT_TRUE(d.at("packets").is_null());
    }

    const auto sections = expected_sections(img, lay);
    const json& js = j.at("sections");
    // The two lists must be of equal length before they are walked together, otherwise an index
    // could run past the shorter one. The dump shows which section is extra or absent.
    ASSERT_EQ(js.size(), sections.size()) << js.dump();
    for (size_t i = 0; i < sections.size(); ++i) {
        SCOPED_TRACE(sections[i].kind);
        EXPECT_EQ(js[i].at("kind"), sections[i].kind);
        EXPECT_EQ(js[i].at("offset"), sections[i].offset);
        EXPECT_EQ(js[i].at("size"), sections[i].size);
        EXPECT_EQ(js[i].at("past_end"), false);
        if (sections[i].tag >= 0) {
            EXPECT_EQ(js[i].at("tag"), sections[i].tag);
        }
    }

    // An old-format file must report each trailer part as null rather than leave the key out: at()
    // throws on an absent key, so both cases are told apart.
    if (!img.trailer) {
        for (const char* key : {"footer", "extension_area", "developer_directory", "scan_line_table", "postage_stamp",
                                "color_correction_table"})
            EXPECT_TRUE(j.at(key).is_null()) << key;
        return;
    }
    const fixture::Trailer& tr = *img.trailer;
    const json& f = j.at("footer");
    EXPECT_EQ(f.at("offset"), lay.footer);
    EXPECT_EQ(f.at("extension_offset"), lay.extension);
    EXPECT_EQ(f.at("developer_offset"), lay.developer_directory);
    EXPECT_EQ(f.at("signature"), "KESTRALUME-XFILE.");
    EXPECT_EQ(f.at("signature_end"), 0);

    const fixture::Extension& x = *tr.extension;
    const json& e = j.at("extension_area");
    EXPECT_EQ(e.at("offset"), lay.extension);
    EXPECT_EQ(e.at("extension_size"), x.extension_size);
    EXPECT_EQ(e.at("author_name"), x.author_name);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(e.at("author_comments").at(i), x.author_comments[i]);
    const char* date_keys[] = {"month", "day", "year", "hour", "minute", "second"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e.at("date_time").at(date_keys[i]), x.date_time[i]);
    EXPECT_EQ(e.at("job_name"), x.job_name);
    EXPECT_EQ(e.at("job_time").at("hours"), x.job_time[0]);
    EXPECT_EQ(e.at("job_time").at("minutes"), x.job_time[1]);
    EXPECT_EQ(e.at("job_time").at("seconds"), x.job_time[2]);
    EXPECT_EQ(e.at("software_id"), x.software_id);
    EXPECT_EQ(e.at("software_version"), x.software_version);
    EXPECT_EQ(e.at("version_letter"), std::string(1, char(x.version_letter)));
    EXPECT_EQ(e.at("key_color"), x.key_color);
    // The packed colour holds alpha in its top byte and blue in its lowest: 0x11223344 would give
    // alpha 0x11 and blue 0x44.
    EXPECT_EQ(e.at("key_color_argb").at("alpha"), x.key_color >> 24);
    EXPECT_EQ(e.at("key_color_argb").at("blue"), x.key_color & 0xFF);
    EXPECT_EQ(e.at("aspect_numerator"), x.aspect_numerator);
    EXPECT_EQ(e.at("aspect_denominator"), x.aspect_denominator);
    EXPECT_EQ(e.at("gamma_numerator"), x.gamma_numerator);
    EXPECT_EQ(e.at("gamma_denominator"), x.gamma_denominator);
    EXPECT_EQ(e.at("color_correction_offset"), lay.color_correction);
    EXPECT_EQ(e.at("postage_stamp_offset"), lay.stamp);
    EXPECT_EQ(e.at("scan_line_offset"), lay.scan_lines);
    EXPECT_EQ(e.at("alpha_attributes"), x.alpha_attributes);

    const json& dev = j.at("developer_directory");
    EXPECT_EQ(dev.at("offset"), lay.developer_directory);
    ASSERT_EQ(dev.at("count"), tr.developer_blocks.size());
    ASSERT_EQ(dev.at("entries").size(), tr.developer_blocks.size());
    for (size_t i = 0; i < tr.developer_blocks.size(); ++i) {
        EXPECT_EQ(dev.at("entries")[i].at("tag"), tr.developer_blocks[i].tag);
        EXPECT_EQ(dev.at("entries")[i].at("offset"), lay.developer_block_offsets[i]);
        EXPECT_EQ(dev.at("entries")[i].at("size"), tr.developer_blocks[i].data.size());
    }

    const json& scan = j.at("scan_line_table");
    EXPECT_EQ(scan.at("offset"), lay.scan_lines);
    EXPECT_EQ(scan.at("entries"), h.height);
    // Entries can be compared with line starts only where the position of each line can be found.
    // For the forms "none" and "unknown" the answer is null, meaning not checked, which differs
    // from false.
    if (std::string(form) == "raw" || std::string(form) == "run_length") {
        EXPECT_EQ(scan.at("at_line_starts"), true);
        EXPECT_EQ(scan.at("lines_checked"), h.height);
    } else {
        EXPECT_TRUE(scan.at("at_line_starts").is_null());
    }

    const json& st = j.at("postage_stamp");
    EXPECT_EQ(st.at("offset"), lay.stamp);
    EXPECT_EQ(st.at("reachable"), true);
    EXPECT_EQ(st.at("width"), tr.stamp->width);
    EXPECT_EQ(st.at("height"), tr.stamp->height);
    // The two extra bytes are the stamp's width and height, one byte each, stored ahead of its
    // pixels.
    EXPECT_EQ(st.at("size"), 2 + tr.stamp->pixels.size());

    EXPECT_EQ(j.at("color_correction_table").at("offset"), lay.color_correction);
    EXPECT_EQ(j.at("color_correction_table").at("size"), 2048);
}

struct TypeCase {
    std::string name;
    uint8_t type;
    uint8_t depth;
    bool format_2;
};
// GoogleTest finds this overload through the namespace of TypeCase and prints the case name in its
// messages; without it a failed case would be shown as the raw bytes of the struct.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class InfoEveryType : public testing::TestWithParam<TypeCase> {};

}   // namespace

TEST_P(InfoEveryType, MatchesTheFixtureRecord) {
    const TypeCase& c = GetParam();
    fixture::Image img = fixture::make_image(c.type, c.depth, 37, 21, 5);
    img.id = {'P', 'i', 'c', ' ', '7'};
    // 300 does not fit in one byte (it is 0x012C), so a report that dropped the high byte would
    // show 44 and fail.
    img.header.x_origin = 300;
    img.header.y_origin = 7;
    // The bit is added with an OR so that the attribute bits set by make_image stay in the low
    // four bits; the warning check at the end of the test depends on them.
    img.header.image_descriptor |= 0x20;
    if (c.type == 0) img.image_data.clear();
    // The trailer is derived from the image, so the ID, the header changes and the cleared pixel
    // data must be in place before this call.
    if (c.format_2) img.trailer = fixture::full_trailer(img);
    fixture::Layout lay;
    const Bytes file = fixture::build(img, &lay);
    int status = -1;
    const json j = json_of(file, {}, &status);
    EXPECT_EQ(status, 0);
    expect_matches(j, img, lay, file.size());
    // The one inconsistency these pictures have: 16-bit pixels declare an
    // attribute bit that the fixture's extension area calls absent.
    const bool alpha_mismatch = c.format_2 && (img.header.image_descriptor & 15) != 0 && c.depth != 32;
    EXPECT_EQ(json_warning_keys(j),
              alpha_mismatch ? std::vector<std::string>{"alpha_attributes"} : std::vector<std::string>{})
        << j.at("warnings").dump();
}

// The lambda is called on the spot to build the list: 15 kinds in two formats, less the old-format
// files of types 32 and 200, make 28 cases. Their names, such as type2_24_v2, become test names,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Types, InfoEveryType, testing::ValuesIn([] {
                             std::vector<TypeCase> cases;
                             const std::pair<uint8_t, uint8_t> kinds[] = {
                                 {0, 8},   {1, 8},   {2, 15},  {2, 16},  {2, 24}, {2, 32}, {3, 8},   {9, 8},
                                 {10, 15}, {10, 16}, {10, 24}, {10, 32}, {11, 8}, {32, 8}, {200, 24}};
                             for (auto [type, depth] : kinds) {
                                 for (bool v2 : {false, true}) {
                                     if (!v2 && (type == 32 || type == 200))
                                         continue;   // unknown lengths need the footer to be placed
                                     cases.push_back({"type" + std::to_string(type) + "_" + std::to_string(depth) +
                                                          (v2 ? "_v2" : "_old"),
                                                      type, depth, v2});
                                 }
                             }
                             return cases;
                         }()),
                         [](const testing::TestParamInfo<TypeCase>& p) { return p.param.name; });

// Each case takes a fresh copy of one good file and breaks a single offset in it. The program must
// still exit with 0, give exactly one warning, and list the section at the bad offset marked as
// past the end. A lost extension area also hides the tables it points to, and these must add no
// warnings of their own.
TEST(InfoJsonHostile, TrailerSectionsThatCannotBeReached) {
    fixture::Image img = full_image(2, 24, 12, 5);
    fixture::Layout lay;
    const Bytes good = fixture::build(img, &lay);

    struct Case {
        std::string name;
        size_t field;   // where the offset is patched
        uint32_t value;
        std::vector<std::string> keys;
        const char* section;
    };
    // The extension area's own offset is in the first 4 bytes of the footer and the developer
    // directory's in the next 4, hence lay.footer and lay.footer + 4. The other fields lie inside
    // the extension area.
    const Case cases[] = {
        {"stamp", lay.extension + EXT_STAMP, 0xFFFFFF00u, {"stamp_seek"}, "postage_stamp"},
        {"scan-line table", lay.extension + EXT_SCAN_LINES, 0x7FFFFFFFu, {"scan_table_seek"}, "scan_line_table"},
        {"color correction",
         lay.extension + EXT_COLOR_CORRECTION,
         uint32_t(good.size() + 1),
         {"color_correction_seek"},
         "color_correction_table"},
        {"developer directory", lay.footer + 4, 0xFFFFFFFFu, {"developer_seek"}, "developer_directory"},
        {"extension area", lay.footer, 0x10000000u, {"extension_seek"}, "extension_area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        put_u32_at(file, c.field, c.value);
        int status = -1;
        const json j = json_of(file, {}, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(json_warning_keys(j), c.keys);
        char message[120];
        // The first key of the case picks the wording, with the extension area as the last choice;
        // a new case with another key needs its own branch here. %08x pads to eight digits, so
        // 0x10000000 is printed in full and a small offset gets leading zeros.
        const char* format = std::string(c.keys[0]) == "stamp_seek" ? "Error seeking to Postage Stamp, offset = 0x%08x"
                             : c.keys[0] == "scan_table_seek" ? "Error seeking to Scan Line Table, offset = 0x%08x"
                             : c.keys[0] == "color_correction_seek"
                                 ? "Error seeking to Color Correction Table, offset = 0x%08x"
                             : c.keys[0] == "developer_seek" ? "Error seeking to Developer Area at offset 0x%08x"
                                                             : "Error seeking to Extended QLX Area, offset = 0x%08x";
        std::snprintf(message, sizeof message, format, c.value);
        EXPECT_EQ(j.at("warnings")[0].at("message"), message);
        // Without this flag the test would pass when the section was absent from the list, because
        // the checks in the loop would never run.
        bool listed = false;
        for (const json& s : j.at("sections")) {
            if (s.at("kind") != c.section) continue;
            listed = true;
            EXPECT_EQ(s.at("offset"), c.value);
            EXPECT_EQ(s.at("past_end"), true);
        }
        EXPECT_TRUE(listed);
    }
}

TEST(InfoJsonHostile, OverlapsAndSectionsPastTheEnd) {
    fixture::Image img = full_image(10, 24, 16, 8);
    fixture::Layout lay;
    const Bytes good = fixture::build(img, &lay);

    // The stamp pointed into the image data.
    Bytes file = good;
    put_u32_at(file, lay.extension + EXT_STAMP, lay.image_data_offset + 4);
    json j = json_of(file);
    ASSERT_EQ(json_warning_keys(j), std::vector<std::string>{"section_overlap"});
    EXPECT_NE(j.at("warnings")[0].at("message").get<std::string>().find("Postage stamp (offset " +
                                                                        std::to_string(lay.image_data_offset + 4)),
              std::string::npos);

    // A developer block running one byte into the directory, and one far beyond the end.
    file = good;
    // The position skips the 2-byte count, then the tag and offset of the first entry (2 + 4 = 6
    // bytes), and lands on its size. The new size is 308, one more than the 307 bytes between the
    // block's start and the directory.
    put_u32_at(file, lay.developer_directory + 2 + 6, 7 + 300 + 1);
    // The second entry starts at 2 + 10 = 12, and its offset field follows the 2-byte tag.
    put_u32_at(file, lay.developer_directory + 12 + 2, 0xF0000000u);
    j = json_of(file);
    EXPECT_EQ(json_warning_keys(j), (std::vector<std::string>{"section_overlap", "section_past_end"}))
        << j.at("warnings").dump();
    EXPECT_EQ(j.at("developer_directory").at("entries")[1].at("offset"), 0xF0000000u);

    // A directory that declares 65535 entries where two fit.
    file = good;
    put_u16_at(file, lay.developer_directory, 65535);
    j = json_of(file);
    EXPECT_EQ(j.at("developer_directory").at("count"), 65535);
    // Only whole 10-byte entries that fit between the count and the end of the file can be read.
    // Beyond the two real ones they are made of whatever bytes follow the directory, so the exact
    // warnings are not fixed and the test looks for one key only.
    const size_t room = (file.size() - lay.developer_directory - 2) / 10;
    EXPECT_EQ(j.at("developer_directory").at("entries").size(), room);
    const auto keys = json_warning_keys(j);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "section_past_end"), keys.end());
}

TEST(InfoJsonHostile, HugeCounts) {
    // 65535 x 65535 pixels of 4 bytes in a few packets, a scan-line table of
    // 65535 entries and a 255 x 255 stamp where a few bytes are left, and a
    // developer directory of 65535 entries.
    fixture::Image img = fixture::make_image(10, 32, 2, 2);
    img.header.width = img.header.height = 65535;
    // Each packet is a run of 128 pixels (0xFF is the run bit plus 127), so the image data proper
    // covers 256 of over four thousand million pixels.
    img.image_data = {0xFF, 1, 2, 3, 4, 0xFF, 5, 6, 7, 8};
    img.trailer = fixture::Trailer{};
    img.trailer->extension = fixture::Extension{};
    img.trailer->extension->alpha_attributes = 3;
    // The table is built with 3 entries while the header declares 65535 lines. The report must
    // give the number from the header, which makes the table 262140 bytes long and takes it past
    // the end of the file.
    img.trailer->scan_lines = std::vector<uint32_t>(3, 18);
    img.trailer->stamp = fixture::Stamp{255, 255, Bytes(16, 9)};
    img.trailer->developer_directory = true;
    fixture::Layout lay;
    Bytes file = fixture::build(img, &lay);
    put_u16_at(file, lay.developer_directory, 65535);
    int status = -1;
    const json j = json_of(file, {"-stamp"}, &status);
    EXPECT_EQ(status, 0);
    const json& d = j.at("image_data");
    EXPECT_EQ(d.at("complete"), false);
    EXPECT_GE(d.at("packets").get<uint64_t>(), 2u);   // and then the trailer's bytes, read as packets
    // With no ID and no colour map the image data starts right after the 18-byte header, and as
    // the pixels never run out, everything up to the end of the file counts as present.
    EXPECT_EQ(d.at("present"), file.size() - 18);
    EXPECT_EQ(j.at("scan_line_table").at("entries"), 65535);
    EXPECT_EQ(j.at("postage_stamp").at("width"), 255);
    EXPECT_EQ(j.at("postage_stamp").at("size"), 2 + 255 * 255 * 4);
    EXPECT_EQ(j.at("postage_stamp").at("rgb").size(), 255u);   // drawn with the missing pixels black
    EXPECT_EQ(j.at("developer_directory").at("count"), 65535);
    // The declared count is reported as it stands, but the list of entries is bounded by the
    // file's size, so a false count cannot make the output grow.
    EXPECT_LT(j.at("developer_directory").at("entries").size(), 100u);
    int past_end = 0;
    for (const json& s : j.at("sections"))   // blocks: the trailer's bytes read as directory entries
        if (s.at("kind") != "developer_block") past_end += s.at("past_end").get<bool>();
    EXPECT_EQ(past_end, 3);   // the table, the stamp, the directory
}

TEST(InfoJsonHostile, FieldsThatDisagree) {
    struct Case {
        std::string name;
        // Applied to the image before it is built, so the offsets in the file stay consistent and
        // the changed field is the only thing wrong.
        std::function<void(fixture::Image&)> change;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"extension size 400",
         [](fixture::Image& i) { i.trailer->extension->extension_size = 400; },
         {"extension_size"}},
        {"signature not ended by zero", [](fixture::Image& i) { i.trailer->signature_end = 'A'; }, {"signature_end"}},
        {"alpha bits without alpha data",
         [](fixture::Image& i) { i.header.image_descriptor = 0x28; },
         {"alpha_attributes"}},
        {"color map type 0 with a map", [](fixture::Image& i) { i.header.color_map_type = 0; }, {"color_map_type"}},
        {"color map type 7", [](fixture::Image& i) { i.header.color_map_type = 7; }, {"color_map_type"}},
        {"unknown image type", [](fixture::Image& i) { i.header.image_type = 77; }, {"image_type"}},
    };
    // The base picture is colour-mapped, which the two colour map cases need. The descriptor 0x28
    // in the alpha case declares 0x28 & 15 = 8 attribute bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Image img = full_image(1, 8, 10, 4);
        c.change(img);
        int status = -1;
        const json j = json_of(fixture::build(img), {}, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(json_warning_keys(j), c.keys) << j.at("warnings").dump();
    }
}

TEST(InfoJsonHostile, OldFormatSizes) {
    fixture::Image img = fixture::make_image(2, 24, 10, 4);
    Bytes file = fixture::build(img);
    // The right size is 18 + 10 * 4 * 3 = 138 bytes, so this makes 139 and leaves one trailing
    // byte.
    file.push_back(0);   // one byte too many
    json j = json_of(file);
    ASSERT_EQ(json_warning_keys(j), std::vector<std::string>{"size_mismatch"});
    EXPECT_EQ(j.at("warnings")[0].at("message"),
              "Image File Format Error.  Uncompressed File Size Should Be 138 Bytes");
    EXPECT_EQ(j.at("image_data").at("trailing_bytes"), 1);

    // Of the 100 bytes left, 18 are the header, which leaves 82 of the 120 pixel bytes. Both
    // warnings are due, the short data first.
    file.resize(100);   // cut inside the image data
    j = json_of(file);
    EXPECT_EQ(json_warning_keys(j), (std::vector<std::string>{"short_data", "size_mismatch"}));
    EXPECT_EQ(j.at("warnings")[0].at("message"), "Data ends early.");
    EXPECT_EQ(j.at("image_data").at("present"), 82);
    EXPECT_EQ(j.at("image_data").at("complete"), false);

    // A footer signature in lower case is no footer: the trailer is extra bytes.
    img.trailer = fixture::full_trailer(img);
    img.trailer->signature = "kestralume-xfile.";
    j = json_of(fixture::build(img));
    EXPECT_EQ(j.at("format"), "old");
    EXPECT_EQ(json_warning_keys(j), std::vector<std::string>{"size_mismatch"});
    EXPECT_TRUE(j.at("footer").is_null());
}

TEST(InfoJsonHostile, TextsOfAnyBytesStayValidJson) {
    fixture::Image img = full_image(3, 8, 8, 8);
    // 0xC3 opens a two-byte UTF-8 character but 0x28 cannot continue it, so the first is shown as
    // \xc3 and the second stays a plain bracket. Quotes and backslashes get a backslash in the
    // text, and the hex field keeps the bytes exactly.
    img.id = {'a', 0, 0x1B, '"', '\\', 0xC3, 0x28, 0xFF, 'z'};
    img.trailer->extension->author_name = std::string("\xF0\x28\x8C\x28 name", 9);
    img.trailer->extension->job_name = std::string("tab\there\x7F");
    const json j = json_of(fixture::build(img));
    EXPECT_EQ(j.at("image_id").at("text"), "a\\x00\\x1b\\\"\\\\\\xc3(\\xffz");
    EXPECT_EQ(j.at("image_id").at("hex"), "61001b225cc328ff7a");
    EXPECT_EQ(j.at("extension_area").at("author_name"), "\\xf0(\\x8c( name");
    EXPECT_EQ(j.at("extension_area").at("job_name"), "tab\\x09here\\x7f");
}

// File names are JSON strings: the output is ASCII (controls, DEL and
// UTF-8 as \u escapes), a byte of no UTF-8 character reads as U+FFFD, and
// the messages hold the name as the error output shows it.
TEST(InfoJsonHostile, FileNamesOfAnyBytes) {
    const std::string name = "p\x1b[31m\n\x7f\\\xc3\xa9\xff";
    testrun::ScratchDir dir;
    // The digit is added at run time: written straight after \xff in the literal, it would be read
    // as part of the hex escape. The four names stand for a good picture, a file shorter than a
    // header, a folder and a file that does not exist.
    dir.write(name + "1", fixture::build(full_image(1, 8, 8, 8)));
    dir.write(name + "2", {'a', 'b', 'c'});
    ASSERT_EQ(mkdir(dir.file(name + "3").c_str(), 0755), 0);
    const testrun::Result r = qlxinfo(dir, {"-json", name + "1", name + "2", name + "3", name + "4"});
    // One file that fails makes the exit status 1, yet the files after it are still handled and
    // each has its place in the array.
    EXPECT_EQ(r.status, 1);
    for (const char c : r.out) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << r.out;
    const json j = parsed(r.out);
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 4u);
    // The parsed name keeps valid characters and replaces the lone 0xFF by U+FFFD (ef bf bd),
    // while the messages write it as \xff. Only the message form therefore tells apart names that
    // differ in such bytes.
    const std::string decoded = "p\x1b[31m\n\x7f\\\xc3\xa9\xef\xbf\xbd";
    const std::string shown = "p\\x1b[31m\\x0a\\x7f\\\\\xc3\xa9\\xff";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(j[i].at("file"), decoded + std::to_string(i + 1));
    EXPECT_EQ(j[0].at("qlx"), true);
    EXPECT_EQ(j[1].at("error").at("message"), shown + "2 is not a QLX file: it is shorter than the 18-byte header.");
    EXPECT_EQ(j[2].at("error").at("message"), "Unable to read image file " + shown + "3");
    EXPECT_EQ(j[3].at("error").at("message"), "Unable to open image file " + shown + "4");
}

TEST(InfoJsonHostile, AnyBytesGiveValidJson) {
    // Random files, half of them ending in a footer that points anywhere.
    std::mt19937 rng(20261221);
    testrun::ScratchDir dir;
    std::vector<std::string> args = {"-json", "-stamp"};
    for (int i = 0; i < 150; ++i) {
        Bytes b(rng() % 700);
        for (auto& v : b) v = uint8_t(rng());
        if (b.size() > 1) b[1] = uint8_t(b[1] & 1);   // a header a QLX writer could make
        if (b.size() > 2) b[2] = std::array<uint8_t, 6>{1, 2, 3, 9, 10, 11}[rng() % 6];
        if (i % 2) {
            // Eight bytes for the two offsets, 17 for the signature and a closing zero make up the
            // 26-byte footer. The offsets are random, so most of what they lead to is nonsense
            // that must still end as valid JSON.
            for (int k = 0; k < 8; ++k) b.push_back(uint8_t(rng() % (b.size() + 40)));
            const std::string sig = "KESTRALUME-XFILE.";
            b.insert(b.end(), sig.begin(), sig.end());
            b.push_back(0);
        }
        const std::string name = "r" + std::to_string(i) + ".qlx";
        dir.write(name, b);
        args.push_back(name);
    }
    const testrun::Result r = qlxinfo(dir, args);
    const json j = parsed(r.out);
    ASSERT_TRUE(j.is_array());
    EXPECT_EQ(j.size(), 150u);
    // Files without a footer can be shorter than the 18-byte header and are then no QLX files. The
    // expected exit status is thus worked out from the report itself instead of being fixed.
    bool every_read = true;
    for (const json& one : j) every_read = every_read && one.at("qlx") == true;
    EXPECT_EQ(r.status, every_read ? 0 : 1);
}

TEST(InfoJsonStamp, PixelsAsRgbRowsTopFirst) {
    // A 2 x 2 stamp of a bottom-up 24-bit image: stored rows are bottom first.
    fixture::Image img = full_image(2, 24, 4, 4);
    img.header.image_descriptor = 0;
    img.trailer->stamp = fixture::Stamp{2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    const json j = json_of(fixture::build(img), {"-stamp"});
    // The second stored row, 7 to 12, is the top one and comes first; each pixel turns from blue,
    // green, red into red, green, blue, so 7, 8, 9 reads 090807. The outer brackets keep the comma
    // in the braces from splitting the macro's arguments.
    EXPECT_EQ(j.at("postage_stamp").at("rgb"), (json{"0908070c0b0a", "030201060504"}));

    // A colour-mapped stamp is looked up in the map (entries blue, green, red).
    fixture::Image mapped = full_image(1, 8, 4, 4);
    mapped.trailer->stamp = fixture::Stamp{1, 1, {2}};
    const json m = json_of(fixture::build(mapped), {"-stamp"});
    // Index 2 selects the map entry stored as 06, fd, 02, which reads 02fd06 as red, green, blue.
    // The braces make a list of one row, not a bare string.
    EXPECT_EQ(m.at("postage_stamp").at("rgb"), (json{"02fd06"}));

    fixture::Image empty = full_image(2, 24, 4, 4);
    // A width of 0 leaves no pixels whatever the height, and the report must then give a reason in
    // picture_problem.
    empty.trailer->stamp = fixture::Stamp{0, 64, {}};
    const json e = json_of(fixture::build(empty), {"-stamp"});
    EXPECT_EQ(e.at("postage_stamp").at("picture_problem"), "The postage stamp is empty (0 x 64).");
}

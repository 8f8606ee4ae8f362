// Section checks: file order, overlaps, and sections past the end of the file.
#include <gtest/gtest.h>

#include "qlxinfo/sections.h"

namespace {

// Sets four fields and leaves the others, such as past_end and size_known, at their defaults in
// Section. The tag matters for developer blocks, whose number appears in the warning text.
Section at(SectionKind kind, uint64_t offset, uint64_t size, uint16_t tag = 0) {
    Section s;
    s.kind = kind;
    s.offset = offset;
    s.size = size;
    s.tag = tag;
    return s;
}

// Joins key and text so that one comparison covers the number, order and wording of the warnings,
// and a failed check prints them readably.
std::vector<std::string> texts(const Warnings& w) {
    std::vector<std::string> t;
    for (const Warning& x : w) t.push_back(x.key + ": " + x.text);
    return t;
}

}   // namespace

TEST(InfoSections, FileOrderKeepsTheOrderOfSectionsAtOneOffset) {
    // Listed out of order on purpose. The extension area ends at 405 + 495 = 900, where the footer
    // starts, and the footer ends at 900 + 26 = 926, the file size, so neither an overlap nor a
    // section past the end is due.
    std::vector<Section> s = {at(SectionKind::header, 0, 18), at(SectionKind::footer, 900, 26),
                              at(SectionKind::extension_area, 405, 495), at(SectionKind::image_data, 18, 0),
                              at(SectionKind::developer_block, 18, 0, 7)};
    Warnings w;
    // The vector is sorted in place, so the indexes below follow the file order, not the order of
    // the list above.
    check_sections(s, 926, w);
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].kind, SectionKind::header);
    // Both sections start at 18 and are empty, so only their order in the list can decide. A sort
    // that is not stable could swap them.
    EXPECT_EQ(s[1].kind, SectionKind::image_data);
    EXPECT_EQ(s[2].kind, SectionKind::developer_block);
    EXPECT_EQ(s[3].kind, SectionKind::extension_area);
    EXPECT_EQ(s[4].kind, SectionKind::footer);
    EXPECT_TRUE(w.empty()) << testing::PrintToString(texts(w));
}

TEST(InfoSections, Overlaps) {
    // Each overlapping section is reported once, against the earlier section
    // that reaches furthest.
    std::vector<Section> s = {at(SectionKind::header, 0, 18),
                              at(SectionKind::image_data, 18, 1000),
                              at(SectionKind::postage_stamp, 500, 100),
                              at(SectionKind::scan_line_table, 1010, 40),
                              at(SectionKind::developer_block, 1050, 10, 1001),
                              at(SectionKind::developer_block, 1059, 1, 1002)};
    Warnings w;
    // The image data covers 18 up to 1018, so the stamp and the scan-line table both start inside
    // it. The stamp ends at 600 and therefore does not take over as the section reaching furthest.
    // The table ends at 1050, just where block 1001 starts, and that block runs to 1060, so block
    // 1002 at 1059 shares one byte with it.
    check_sections(s, 2000, w);
    EXPECT_EQ(texts(w),
              (std::vector<std::string>{
                  "section_overlap: Postage stamp (offset 500, 100 bytes) overlaps the image data (offset 18, 1000 "
                  "bytes).",
                  "section_overlap: Scan-line table (offset 1010, 40 bytes) overlaps the image data (offset 18, 1000 "
                  "bytes).",
                  "section_overlap: Developer block 1002 (offset 1059, 1 byte) overlaps the developer block 1001 "
                  "(offset 1050, 10 bytes)."}));
    // The last section ends at 1060, well inside the 2000 bytes: an overlap alone must not set the
    // flag.
    for (const Section& x : s) EXPECT_FALSE(x.past_end);
}

TEST(InfoSections, TouchingSectionsAndEmptyOnesDoNotOverlap) {
    // The image ID covers 18 up to 23. The empty block at 20 lies inside it but holds no byte to
    // share, and the image data runs from 23 exactly to the file size of 100.
    std::vector<Section> s = {at(SectionKind::header, 0, 18), at(SectionKind::image_id, 18, 5),
                              at(SectionKind::developer_block, 20, 0, 3), at(SectionKind::image_data, 23, 77)};
    Warnings w;
    check_sections(s, 100, w);
    EXPECT_TRUE(w.empty()) << testing::PrintToString(texts(w));
}

TEST(InfoSections, PastTheEnd) {
    std::vector<Section> s = {at(SectionKind::header, 0, 18), at(SectionKind::color_map, 18, 768),
                              at(SectionKind::postage_stamp, 5000, 12290),
                              at(SectionKind::developer_block, 6000, 1, 9)};
    // Must be set before the check sorts the list: the stamp is at index 2 here and at index 3
    // afterwards, behind the image data at 786.
    s[2].seek_reported = true;   // its reader said so already
    // The offset is the end of the colour map, 18 + 768 = 786. It is past the 100 bytes of the
    // file, yet no warning is expected for a section of unknown size.
    Section data = at(SectionKind::image_data, 786, 0);
    data.size_known = false;   // placed, not measured
    s.push_back(data);
    Warnings w;
    check_sections(s, 100, w);
    // The wording depends on the start: 18 is inside the file, so the map "runs past" the end,
    // while 6000 is not, so the block "lies beyond" it.
    EXPECT_EQ(texts(w), (std::vector<std::string>{
                            "section_past_end: Color map (offset 18, 768 bytes) runs past the end of the file (100 "
                            "bytes).",
                            "section_past_end: Developer block 9 (offset 6000, 1 byte) lies beyond the end of the "
                            "file (100 bytes)."}));
    EXPECT_FALSE(s[0].past_end);
    EXPECT_TRUE(s[1].past_end);
    EXPECT_TRUE(s[3].past_end);   // the stamp: flagged, not reported twice
    EXPECT_TRUE(s[4].past_end);
}

TEST(InfoSections, ASectionStartingAtTheEndLiesBeyondIt) {
    // The header fills all 18 bytes and is fine. The stamp's offset equals the file size, so not
    // one of its bytes is there.
    std::vector<Section> s = {at(SectionKind::header, 0, 18), at(SectionKind::postage_stamp, 18, 2)};
    Warnings w;
    check_sections(s, 18, w);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].text, "Postage stamp (offset 18, 2 bytes) lies beyond the end of the file (18 bytes).");
}

TEST(InfoSections, SectionsBeyondTheEndOverlapNothing) {
    std::vector<Section> s = {at(SectionKind::header, 0, 18), at(SectionKind::postage_stamp, 900, 10),
                              at(SectionKind::scan_line_table, 905, 10)};
    // Silences the past-end warnings, so an empty list proves that the shared bytes 905 to 909
    // were not reported either.
    s[1].seek_reported = s[2].seek_reported = true;
    Warnings w;
    check_sections(s, 50, w);
    EXPECT_TRUE(w.empty()) << testing::PrintToString(texts(w));
}

TEST(InfoSections, ManySectionsAtOneOffsetTakeOneWarningEach) {
    std::vector<Section> s = {at(SectionKind::header, 0, 18)};
    // The first block overlaps nothing, since the header ends at 18. The other 19999 each get one
    // warning, not one for every earlier block they cover, which would be nearly 200 million.
    for (uint16_t i = 0; i < 20000; ++i) s.push_back(at(SectionKind::developer_block, 100, 50, i));
    Warnings w;
    check_sections(s, 1000, w);
    EXPECT_EQ(w.size(), 19999u);
}

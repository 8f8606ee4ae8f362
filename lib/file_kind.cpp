// The test that a file is a QLX file.
#include "lib/file_kind.h"

namespace {

// Decides whether input is a QLX file from its size, its header codes and, for a seekable file,
// the footer signature. Both tests reset the result, reject input under 18 bytes, then share this
// check, which names a bad colour map type before a bad image type.
QlxFileVerdict header_verdict(const ImageHeader& h) {
    if (h.color_map_type > code_of(ColorMapType::present)) return QlxFileVerdict::undefined_color_map_type;
    if (!is_defined_image_type(h.image_type)) return QlxFileVerdict::undefined_image_type;
    return QlxFileVerdict::qlx;
}

}   // namespace

void test_qlx_file(FILE* in, uint64_t file_size, QlxFileTest& test, char* image_id) {
    test = QlxFileTest{};
    if (file_size < IMAGE_HEADER_SIZE) {
        test.verdict = QlxFileVerdict::shorter_than_header;
        test.footer_status = Status::footer_seek;
        return;
    }
    // The caller may have left the stream anywhere, and the header must come from offset 0.
    std::rewind(in);
    char id[IMAGE_ID_SIZE];
    read_image_header(in, test.header, image_id != nullptr ? image_id : id);
    test.footer_status = read_file_footer(in, file_size, test.footer, &test.format_2);
    // A signature outweighs odd header codes: with it, image type 78 still leaves the verdict at
    // qlx from the reset above.
    if (!test.format_2) test.verdict = header_verdict(test.header);
}

void test_qlx_start(const uint8_t* bytes, size_t n, QlxFileTest& test) {
    test = QlxFileTest{};
    if (n < IMAGE_HEADER_SIZE) {
        test.verdict = QlxFileVerdict::shorter_than_header;
        test.footer_status = Status::footer_seek;
        return;
    }
    // No footer is looked for here, so format_2 stays false and footer_status stays ok.
    decode_image_header(bytes, test.header);
    test.verdict = header_verdict(test.header);
}

std::string qlx_verdict_text(const QlxFileTest& test) {
    switch (test.verdict) {
        case QlxFileVerdict::qlx:
            return "";
        case QlxFileVerdict::shorter_than_header:
            return "it is shorter than the " + std::to_string(IMAGE_HEADER_SIZE) + "-byte header";
        case QlxFileVerdict::undefined_color_map_type:
            return "its color map type is " + std::to_string(test.header.color_map_type) + ", not 0 or 1";
        case QlxFileVerdict::undefined_image_type:
            return "its image type " + std::to_string(test.header.image_type) + " is not one of the format's";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

// Whether a file is a QLX file at all: the one test that qlxinfo and the
// converters make before they read one, so that a PNG or a netpbm file
// given by mistake is called what it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lib/header.h"
#include "lib/trailer.h"

// The test's outcome.  Nothing marks an old-format file as QLX, so a file
// is taken for one unless it is shorter than the header or, without the
// format-2.0 signature, its header holds a code that no QLX writer makes.
enum class QlxFileVerdict : uint8_t {
    qlx,
    shorter_than_header,        // fewer bytes than the 18-byte header
    undefined_color_map_type,   // no signature, and a colour map type other than 0 and 1
    undefined_image_type,       // no signature, and an image type the format does not define
};

struct QlxFileTest {
    QlxFileVerdict verdict = QlxFileVerdict::qlx;
    ImageHeader header;                  // as read (all zero for a file shorter than it)
    bool format_2 = false;               // the footer's signature is there
    FileFooter footer;                   // as read_file_footer gives it
    Status footer_status = Status::ok;   // read_file_footer's result (footer_seek for a short file)
};

// Image types the format defines: none, raw and run-length, the obsolete
// compressed ones and the application-specific range.
constexpr bool is_defined_image_type(uint8_t t) {
    return t == code_of(ImageType::none) || is_uncompressed_type(t) || is_run_length_type(t) || is_obsolete_type(t) ||
           is_application_type(t);
}

// Tests the open file of file_size bytes (the size the file system
// reports): the header from the start of the file (with its ID into
// image_id, IMAGE_ID_SIZE bytes, when given), then the footer.  A file
// shorter than the header is not read.  The stream is left anywhere.
void test_qlx_file(FILE* in, uint64_t file_size, QlxFileTest& test, char* image_id = nullptr);

// The same test on the first n bytes of a stream whose end cannot be
// reached (a pipe): the header alone decides, as for a file without the
// signature.
void test_qlx_start(const uint8_t* bytes, size_t n, QlxFileTest& test);

// Why the file is no QLX file, as a clause ("its image type 78 is not one
// of the format's"); empty for a QLX file.
std::string qlx_verdict_text(const QlxFileTest& test);

// Helpers for the ZelTiff tests: pictures in temporary streams.
#pragma once

#include <cstdio>
#include <vector>

#include "files.h"
#include "picture_input.h"
#include "qlx_fixture.h"

// An anonymous temporary file holding bytes, positioned at its start.
inline FILE* stream_of(const std::vector<uint8_t>& bytes) {
    FILE* f = std::tmpfile();
    if (!f) return nullptr;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// A picture opened and checked, ready for its first row.
struct OpenPicture {
    FileHolder file;
    PictureSource in;
    PictureHeader header;
    GreyMap grey_map{};
    PixelStream pixels;
    SampleKind kind = KIND_NONE;
    int header_status = -1;

    OpenPicture(const std::vector<uint8_t>& bytes, const ToneSettings& tone = {}) : file(stream_of(bytes)) {
        source_attach(in, file.get());
        header_status = read_picture_header(in, header);
        kind = check_picture(in, header, tone, grey_map, pixels);
        reset_pixel_stream(pixels);
    }
};

// Helpers for the picture input tests: pictures in temporary streams,
// opened and checked the way the converters open them.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "convert/picture_input.h"
#include "tests/support/qlx_fixture.h"
#include "convert/tone.h"

// An anonymous temporary file holding bytes, positioned at its start.
inline FILE* stream_of(const std::vector<uint8_t>& bytes) {
    FILE* f = std::tmpfile();
    if (!f) return nullptr;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// A picture opened and checked, its rows started at the image data (not
// started, rows of no bytes, when the check refused it).
struct OpenPicture {
    FileHolder file;
    ImageHeader header;
    GreyMap grey_map{};
    PixelKind kind = PixelKind::grey;              // the kind, when the check accepted
    PictureFailure failure = PictureFailure::ok;   // what the check found
    PictureFailure header_status = PictureFailure::short_header;
    uint64_t data_start = 0;   // where the check left the stream
    PixelRows rows;

    OpenPicture(const std::vector<uint8_t>& bytes, const ToneSettings& tone = {}) : file(stream_of(bytes)) {
        header_status = read_picture_header(file.get(), header);
        failure = check_picture(file.get(), header, tone.brightness, grey_map, kind);
        data_start = uint64_t(ftello(file.get()));
        if (accepted()) start_pixel_rows(rows, file.get(), header, kind);
    }

    bool accepted() const { return failure == PictureFailure::ok; }
    // The kind when the check accepted, none when it refused.
    std::optional<PixelKind> checked() const { return accepted() ? std::optional(kind) : std::nullopt; }

    uint64_t position() { return uint64_t(ftello(file.get())); }

    // Back to the start of the image data for another pass.
    void restart() {
        fseeko(file.get(), off_t(data_start), SEEK_SET);
        if (accepted()) start_pixel_rows(rows, file.get(), header, kind);
    }
};

// qlxtopam's job: the picture's kind to a PAM tuple, row by row.
#include "qlxtopam/pam_from_picture.h"

#include <cstring>
#include <vector>

#include "convert/netpbm_writer.h"

namespace {

// Turns a picture into a PAM one row at a time: convert_qlx_to_pam opens it, picks a tuple with
// pam_tuple_for, writes the header, then reads, converts and writes each row. That one tuple goes
// into the header, sizes the sample buffer and steers picture_row_to_pam, so all three must use
// the same value. Five-bit channels are widened by repeating their top bits at the bottom, which
// maps 0 to 0, 16 to 132 and 31 to 255.
uint8_t widen5(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }

}   // namespace

// An alpha channel is kept only when the picture's info says it is used; otherwise the tuple is
// plain rgb and the row conversion drops the alpha.
NetpbmTuple pam_tuple_for(const PictureInfo& info) {
    switch (info.kind) {
        case PixelKind::grey:
            return NetpbmTuple::grey;
        case PixelKind::mapped:
            return info.palette_has_alpha ? NetpbmTuple::rgb_alpha : NetpbmTuple::rgb;
        case PixelKind::rgba32:
        case PixelKind::rgb555:
            return info.alpha_used ? NetpbmTuple::rgb_alpha : NetpbmTuple::rgb;
        case PixelKind::rgb24:
            return NetpbmTuple::rgb;
    }
    return NetpbmTuple::rgb;
}

// tuple must come from pam_tuple_for for the same info, and out must hold one row of such tuples.
// The grey and rgb24 cases copy the row without looking at tuple.
void picture_row_to_pam(const PictureInfo& info, NetpbmTuple tuple, const uint8_t* row, uint8_t* out) {
    const uint32_t width = info.width;
    switch (info.kind) {
        case PixelKind::grey:
            std::memcpy(out, row, width);
            return;
        case PixelKind::rgb24:
            std::memcpy(out, row, size_t(width) * 3);
            return;
        case PixelKind::mapped:
            for (uint32_t x = 0; x < width; ++x) {
                const PaletteColor& c = info.palette[row[x]];
                *out++ = c.red;
                *out++ = c.green;
                *out++ = c.blue;
                if (tuple == NetpbmTuple::rgb_alpha) *out++ = c.alpha;
            }
            return;
        case PixelKind::rgb555:
            for (uint32_t x = 0; x < width; ++x) {
                // The low byte comes first: bytes 0x00 0x7C give 0x7C00, so red is 31 (written as
                // 255), green and blue are 0, and the clear top bit gives alpha 0.
                const uint32_t w = uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
                *out++ = widen5((w >> 10) & 31);
                *out++ = widen5((w >> 5) & 31);
                *out++ = widen5(w & 31);
                if (tuple == NetpbmTuple::rgb_alpha) *out++ = (w & 0x8000) != 0 ? 255 : 0;
            }
            return;
        case PixelKind::rgba32:
            if (tuple == NetpbmTuple::rgb_alpha) {
                std::memcpy(out, row, size_t(width) * 4);
                return;
            }
            for (uint32_t x = 0; x < width; ++x) {
                *out++ = row[4 * x];
                *out++ = row[4 * x + 1];
                *out++ = row[4 * x + 2];
            }
            return;
    }
}

QlxToPamFailure convert_qlx_to_pam(FILE* in, FILE* out, JobReport& report) {
    PictureReader reader;
    PictureReadLimits limits;
    limits.stamp_pixels = false;   // the stamp is not converted
    const Status opened = picture_open(reader, in, limits);
    if (opened != Status::ok) {
        report.details = {status_message(opened, reader.fields.header.image_type)};
        return QlxToPamFailure::unreadable_picture;
    }
    const PictureInfo& info = reader.info;
    const NetpbmTuple tuple = pam_tuple_for(info);
    std::vector<uint8_t> row(info.row_bytes);
    // The tuple's numeric value serves as the number of samples in a pixel.
    std::vector<uint8_t> samples(size_t(info.width) * unsigned(tuple));
    // Written only after the picture has opened, so an unreadable picture puts nothing into out; a
    // row that fails later leaves the header and the earlier rows already written.
    if (pam_write_header(out, info.width, info.height, tuple) != 0) return QlxToPamFailure::cannot_write;
    for (uint32_t y = 0; y < info.height; ++y) {
        const Status read = picture_read_row(reader, row.data());
        if (read != Status::ok) {
            // Rows are counted from 1 in the message, so a failure at y = 0 names row 1.
            report.details = {status_message(read), std::to_string(y + 1), std::to_string(info.height)};
            return QlxToPamFailure::unreadable_row;
        }
        picture_row_to_pam(info, tuple, row.data(), samples.data());
        if (pam_write_row(out, samples.data(), samples.size()) != 0) return QlxToPamFailure::cannot_write;
    }
    // Notices are passed on only after the last row, so a failed conversion reports its failure
    // without them.
    for (const Notice& n : reader.notices) report.notices.push_back(status_message(n.status, n.detail));
    return QlxToPamFailure::ok;
}

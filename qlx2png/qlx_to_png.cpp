// qlx2png's job: reads the picture's rows top-down with the picture reader,
// turns each into a PNG row of the matching colour type and writes the PNG
// with the fields as chunks (and the chunks png2qlx kept in its developer
// block), under a temporary name until it is complete.
#include "qlx2png/qlx_to_png.h"

#include <vector>

#include "convert/png_fields.h"
#include "lib/format.h"
#include "lib/picture_reader.h"
#include "lib/pixel_kind.h"

namespace {

// How the picture's pixels become PNG pixels.
struct PixelMapping {
    PngInfo png;
    PixelKind kind = PixelKind::rgb24;
    bool alpha = false;   // rgb555 and rgba32: keep the attribute bit or byte as alpha
};

// Each kind maps to a PNG colour type with 8 bits a sample, so 5-bit channels have to be widened
// by to_png_row. The size set here is the full picture's; qlx_to_png replaces it when the stamp is
// written.
PixelMapping mapping_for(const PictureInfo& info) {
    PixelMapping m;
    m.kind = info.kind;
    m.png.width = info.width;
    m.png.height = info.height;
    m.png.bit_depth = 8;
    m.alpha = info.alpha_used;
    switch (info.kind) {
        case PixelKind::mapped:
            // Every index a pixel can hold has an entry, so every index is kept.
            m.png.color = PngColor::palette;
            for (const PaletteColor& c : info.palette) m.png.palette.push_back({c.red, c.green, c.blue, c.alpha});
            // A mapped picture that comes without palette entries gets 256 opaque black ones, so
            // that each possible 8-bit index still refers to an entry.
            if (m.png.palette.empty()) m.png.palette.resize(256, {0, 0, 0, 255});
            break;
        case PixelKind::grey:
            m.png.color = PngColor::grey;
            break;
        case PixelKind::rgb555:
            m.png.color = m.alpha ? PngColor::rgba : PngColor::rgb;
            break;
        case PixelKind::rgb24:
            m.png.color = PngColor::rgb;
            break;
        case PixelKind::rgba32:
            m.png.color = m.alpha ? PngColor::rgba : PngColor::rgb;
            break;
    }
    return m;
}

// One row of the picture's kind to the PNG's row.
void to_png_row(const PixelMapping& m, const uint8_t* in, uint8_t* out, uint32_t width) {
    // The output layout must agree with the colour type mapping_for chose: four bytes a pixel when
    // alpha is kept, three for colour without it, one for an index or grey value.
    switch (m.kind) {
        case PixelKind::mapped:
        case PixelKind::grey:
        case PixelKind::rgb24:
            std::copy(in, in + size_t(width) * pixel_kind_bytes(m.kind), out);
            break;
        case PixelKind::rgba32:
            if (m.alpha) {
                std::copy(in, in + size_t(width) * 4, out);
            } else {
                // Without alpha the PNG is plain RGB, so the input advances four bytes a pixel and
                // the output three, leaving the fourth byte behind.
                for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                }
            }
            break;
        case PixelKind::rgb555:
            for (uint32_t x = 0; x < width; ++x, in += 2) {
                const uint32_t word = get_le16(in);
                const Rgb555 c = split_rgb555(word);
                *out++ = widen5_to_8(c.red);
                *out++ = widen5_to_8(c.green);
                *out++ = widen5_to_8(c.blue);
                // The top bit becomes a full alpha sample: a word of 0x8000 gives 255, 0x7FFF
                // gives 0.
                if (m.alpha) *out++ = (word & 0x8000) != 0 ? 255 : 0;
            }
            break;
    }
}

// The stamp's rows in the picture's row layout, top-down: the stored rows
// and columns put in order.
QlxToPngFailure stamp_rows(const PictureReader& reader, std::vector<uint8_t>& rows) {
    const PictureStamp& stamp = reader.fields.stamp;
    // Two pixel sizes are in play: bpp is that of the stored stamp, kind_bytes that of the
    // converted row. Offsets into stamp.pixels use the first, offsets into line and rows the
    // second.
    const uint32_t bpp = bytes_per_pixel(reader.fields.header);
    const uint32_t kind_bytes = pixel_kind_bytes(reader.info.kind);
    if (!reader.fields.had_stamp || stamp.width == 0 || stamp.height == 0) return QlxToPngFailure::no_stamp;
    // The loops below index by the stamp's width and height alone, so the data must have exactly
    // that size: 64 x 48 pixels of 2 bytes need 6144 bytes.
    if (stamp.pixels.size() != size_t(stamp.width) * stamp.height * bpp) return QlxToPngFailure::unreadable_stamp;
    rows.resize(size_t(stamp.width) * stamp.height * kind_bytes);
    std::vector<uint8_t> line(size_t(stamp.width) * kind_bytes);
    for (uint32_t y = 0; y < stamp.height; ++y) {
        // In a stamp of 48 rows stored bottom first, output row 0 comes from stored row 47.
        const uint32_t stored_row = reader.info.top_down ? y : stamp.height - 1 - y;
        // The line is converted in stored column order first; the copy below then moves whole
        // converted pixels, which keeps the bytes within a pixel in order.
        stored_to_row(reader.info.kind, stamp.pixels.data() + size_t(stored_row) * stamp.width * bpp, line.data(),
                      stamp.width);
        uint8_t* out = rows.data() + size_t(y) * stamp.width * kind_bytes;
        for (uint32_t x = 0; x < stamp.width; ++x) {
            const uint32_t from = reader.info.right_to_left ? stamp.width - 1 - x : x;
            std::copy(line.data() + size_t(from) * kind_bytes, line.data() + size_t(from + 1) * kind_bytes,
                      out + size_t(x) * kind_bytes);
        }
    }
    return QlxToPngFailure::ok;
}

// The PNG writer's failure: its text, with its details, is the detail of
// png_failed.
QlxToPngFailure write_failure(const PngWriter& writer, JobReport& report) {
    report.details = {failure_text({png_write_strerror(writer.error), Channel::err}, writer.details)};
    return QlxToPngFailure::png_failed;
}

}   // namespace

QlxToPngFailure qlx_to_png(FILE* in, FILE* out, const QlxToPngOptions& options, JobReport& report) {
    PictureReader reader;
    const Status opened = picture_open(reader, in);
    if (opened != Status::ok) {
        // The image type accompanies the message only when the file is not a picture; other
        // failures pass 0.
        const uint64_t type = opened == Status::not_a_picture ? reader.fields.header.image_type : 0;
        report.details = {status_message(opened, type)};
        return QlxToPngFailure::unreadable_picture;
    }
    for (const Notice& n : reader.notices) report.notices.push_back(status_message(n.status, n.detail));
    const PictureInfo& info = reader.info;
    std::vector<uint8_t> stamp;
    // The stamp is unpacked before the PNG writer is opened, so a missing or unreadable one fails
    // before any PNG output.
    if (options.stamp) {
        const QlxToPngFailure f = stamp_rows(reader, stamp);
        if (f != QlxToPngFailure::ok) return f;
    }
    PixelMapping m = mapping_for(info);
    // The stamp shares the picture's kind, palette and alpha choice; only the size differs. It
    // must be set before the metadata, the writer and the row loop use m.png.
    if (options.stamp) {
        m.png.width = reader.fields.stamp.width;
        m.png.height = reader.fields.stamp.height;
    }
    // PNG does not permit a width or height of zero.
    if (m.png.width == 0 || m.png.height == 0) return QlxToPngFailure::no_pixels;
    PngMetadata meta;
    png_chunks_from_fields(reader.fields, m.png, meta);
    // The samples are widened to 8 bits, so the metadata records that only 5 of them carry
    // information, and 1 for an alpha made from a single bit.
    if (info.kind == PixelKind::rgb555)
        meta.significant_bits = std::array<uint8_t, 4>{5, 5, 5, m.alpha ? uint8_t(1) : uint8_t(0)};
    // the PNG chunks png2qlx kept in a developer block of their own
    for (const PictureDeveloperBlock& b : reader.fields.developer_blocks)
        if (b.tag == PNG_CHUNKS_DEVELOPER_TAG) png_chunks_from_block(b.data, reader.fields, m.png, meta);
    // The serialized fields accompany the full picture only. If they cannot be serialized, the
    // conversion still goes on and the user gets a notice.
    if (!options.stamp) {
        std::vector<uint8_t> record;
        const Status serialized = fields_to_bytes(reader.fields, record);
        if (serialized == Status::ok)
            meta.private_data = std::move(record);
        else
            report.notices.push_back("the fields are too large to carry along: " + status_message(serialized));
    }

    PngWriter writer;
    // The writer receives the image description and metadata here, so both must be complete by
    // this point.
    if (png_writer_open(writer, out, m.png, meta, options.png) != PngWriteError::ok)
        return write_failure(writer, report);
    // Four bytes a pixel is the widest row to_png_row produces, so the buffer fits each colour
    // type: 100 pixels get 400 bytes, of which RGB uses 300.
    std::vector<uint8_t> row(info.row_bytes), png_row(size_t(m.png.width) * 4);
    const uint32_t kind_bytes = pixel_kind_bytes(info.kind);
    bool ok = true;
    // A writer failure clears ok and ends the loop, to be reported at the bottom; a read failure
    // returns at once with its own details.
    for (uint32_t y = 0; ok && y < m.png.height; ++y) {
        const uint8_t* source = nullptr;
        if (options.stamp) {
            source = stamp.data() + size_t(y) * m.png.width * kind_bytes;
        } else {
            // The reader takes no row number: each call delivers the next row, so the calls must
            // follow the PNG's row order.
            const Status read = picture_read_row(reader, row.data());
            if (read != Status::ok) {
                report.details = {status_message(read)};
                return QlxToPngFailure::unreadable_row;
            }
            source = row.data();
        }
        to_png_row(m, source, png_row.data(), m.png.width);
        ok = png_writer_row(writer, png_row.data()) == PngWriteError::ok;
    }
    if (ok) ok = png_writer_finish(writer) == PngWriteError::ok;
    if (ok) return QlxToPngFailure::ok;
    return write_failure(writer, report);
}

namespace {

void print_usage(FILE* out) {
    std::fputs(
        "usage: qlx2png [-o OUT] [-stamp] file...\n"
        "  Converts each QLX picture to NAME.png, losslessly, its fields kept as PNG chunks.\n"
        "  -o OUT   name the output exactly (one input file only)\n"
        "  -stamp   write the file's postage stamp instead of the picture\n",
        out);
}

}   // namespace

// The flag entry holds the address of options.stamp, so options must outlive the returned program.
// main's conversion callback reads the same object, which is how the switch reaches qlx_to_png.
InterchangeProgram qlx2png_program(QlxToPngOptions& options) {
    return InterchangeProgram{
        .name = "qlx2png",
        .print_usage = print_usage,
        .flags = {{"stamp", &options.stamp}},
        .inputs = InterchangeInputs::named_files,
        .extension = ".png",
    };
}

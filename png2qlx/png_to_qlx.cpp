// png2qlx's job: reads the PNG's rows with the PNG reader in the row format
// that matches the QLX pixel kind chosen for it, and writes them with the
// picture writer.  The fields come from the private chunk when it describes
// these pixels, with the standard chunks laid over them; the ancillary
// chunks no field holds go into a developer block of their own.
#include "png2qlx/png_to_qlx.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "convert/png_fields.h"
#include "convert/png_reader.h"
#include "lib/format.h"
#include "lib/picture_reader.h"
#include "lib/picture_writer.h"
#include "lib/pixel_kind.h"

namespace {

// The decoded colour of one stored colour-map entry, as a PNG palette
// entry (red, green, blue, alpha).
std::array<uint8_t, 4> map_entry(const PictureFields& f, uint32_t i) {
    const PaletteColor c =
        decode_map_entry(f.color_map.data() + size_t(i) * bytes_per_entry(f.header), f.header.color_map_entry_size);
    return {c.red, c.green, c.blue, c.alpha};
}

// sBIT says 5,5,5 (and 1 alpha bit where the pixels carry alpha).
bool significant_555(const PngMetadata& meta, bool alpha) {
    if (!meta.significant_bits) return false;
    const auto& b = *meta.significant_bits;
    return b[0] == 5 && b[1] == 5 && b[2] == 5 && (alpha ? b[3] == 1 : true);
}

// Whether every pixel has the form qlx2png gives 5-5-5 pixels: each
// component a widened 5-bit value, alpha 0 or 255.  A second pass over the
// rows from the start of the file (the chunks skipped), the stream then put
// back where it stood; false for a stream that cannot seek.
bool samples_are_555(FILE* in, const PngInfo& png, const PngLimits& limits) {
    const off_t back = ftello(in);
    if (back < 0 || fseeko(in, 0, SEEK_SET) != 0) return false;
    const PngRowFormat format = png_natural_format(png);
    bool five = format == PngRowFormat::rgb8 || format == PngRowFormat::rgba8;
    if (five) {
        PngReader pass;
        PngLimits rows_only = limits;
        rows_only.rows_only = true;
        five = png_reader_open(pass, in, rows_only) == PngReadError::ok &&
               png_reader_start(pass, format) == PngReadError::ok;
        const uint32_t bytes = png_row_format_bytes(format);
        std::vector<uint8_t> row(size_t(png.width) * bytes);
        for (uint32_t y = 0; five && y < png.height; ++y) {
            five = png_reader_row(pass, row.data()) == PngReadError::ok;
            for (size_t i = 0; five && i < row.size(); i += bytes) {
                for (size_t c = 0; c < 3; ++c) five = five && widen5_to_8(uint32_t(row[i + c]) >> 3) == row[i + c];
                if (bytes == 4) five = five && (row[i + 3] == 0 || row[i + 3] == 255);
            }
        }
    }
    return fseeko(in, back, SEEK_SET) == 0 && five;
}

// Whether the record's colour map is exactly the PNG's palette: each
// PLTE entry (with its tRNS alpha) the colour the record gives its index
// (black where the map has none), and no map entries past it.
bool map_is_palette(const PictureFields& f, const PngInfo& png) {
    const uint32_t length = f.header.color_map_length, origin = f.header.color_map_origin;
    if (f.color_map.size() != size_t(length) * bytes_per_entry(f.header)) return false;
    if (uint32_t(origin) + length > 65536 || png.palette.empty() || png.palette.size() > 256) return false;
    const uint32_t entries = uint32_t(png.palette.size());
    for (uint32_t i = 0; i < 256; ++i) {   // the indices a pixel can hold
        const bool present = i >= origin && i < origin + length;
        if (i >= entries) {
            if (present) return false;
            continue;
        }
        const std::array<uint8_t, 4> colour = present ? map_entry(f, i - origin) : std::array<uint8_t, 4>{0, 0, 0, 255};
        if (colour != png.palette[i]) return false;
    }
    return true;
}

// Whether the record's header describes these pixels, so that its kind,
// depth, map and layout can be written again.  five_bit: the pixels are
// 5-5-5 ones (sBIT and every sample say so).
bool header_fits(const PictureFields& f, const PngInfo& png, bool five_bit, PixelKind& kind) {
    if (f.header.width != png.width || f.header.height != png.height) return false;
    if (pixel_kind_of(f.header, kind) != Status::ok) return false;
    const PngRowFormat natural = png_natural_format(png);
    const bool alpha_used = picture_alpha_used(f);
    switch (kind) {
        case PixelKind::mapped:
            return png.color == PngColor::palette && map_is_palette(f, png);
        case PixelKind::grey:
            return natural == PngRowFormat::grey8;
        case PixelKind::rgb24:
            return natural == PngRowFormat::rgb8;
        case PixelKind::rgba32:
            return natural == (alpha_used ? PngRowFormat::rgba8 : PngRowFormat::rgb8);
        case PixelKind::rgb555:
            return five_bit && natural == (alpha_used ? PngRowFormat::rgba8 : PngRowFormat::rgb8);
    }
    return false;
}

// A header of its own for pixels the record does not describe.
void fresh_header(PictureFields& f, const PngInfo& png, bool five_bit, PixelKind& kind) {
    ImageHeader h;
    h.width = uint16_t(png.width);
    h.height = uint16_t(png.height);
    const PngRowFormat natural = png_natural_format(png);
    f.color_map.clear();
    if (natural == PngRowFormat::index8) {
        kind = PixelKind::mapped;
        bool alpha = false;
        for (const auto& e : png.palette) alpha = alpha || e[3] != 255;
        h.image_type = code_of(ImageType::mapped);
        h.pixel_depth = 8;
        h.color_map_type = code_of(ColorMapType::present);
        h.color_map_length = uint16_t(png.palette.size());
        h.color_map_entry_size = alpha ? 32 : 24;
        for (const auto& e : png.palette) {
            f.color_map.insert(f.color_map.end(), {e[2], e[1], e[0]});
            if (alpha) f.color_map.push_back(e[3]);
        }
    } else if (natural == PngRowFormat::grey8) {
        kind = PixelKind::grey;
        h.image_type = code_of(ImageType::grey);
        h.pixel_depth = 8;
    } else if (five_bit) {
        kind = PixelKind::rgb555;
        h.image_type = code_of(ImageType::true_color);
        const bool alpha = natural == PngRowFormat::rgba8;
        h.pixel_depth = alpha ? 16 : 15;
        h.image_descriptor = alpha ? RGB555_ATTRIBUTE_BITS : 0;
    } else if (natural == PngRowFormat::rgb8) {
        kind = PixelKind::rgb24;
        h.image_type = code_of(ImageType::true_color);
        h.pixel_depth = 24;
    } else {
        kind = PixelKind::rgba32;
        h.image_type = code_of(ImageType::true_color);
        h.pixel_depth = 32;
        h.image_descriptor = RGBA32_ATTRIBUTE_BITS;
    }
    f.header = h;
    f.stamp = PictureStamp{};   // the record's stamp shows other pixels
}

// The alpha attributes field for a fresh header: useful alpha when the
// pixels carry it (and the field said the bits held none), none when they
// carry no alpha.
void set_alpha_attributes(PictureFields& f, PixelKind kind) {
    if (kind == PixelKind::rgba32 || kind == PixelKind::rgb555) {
        if (f.ext.alpha_attributes <= code_of(AlphaAttributes::undefined_retained))
            f.ext.alpha_attributes = code_of(AlphaAttributes::useful);
    } else if (f.ext.alpha_attributes == code_of(AlphaAttributes::useful) ||
               f.ext.alpha_attributes == code_of(AlphaAttributes::premultiplied)) {
        f.ext.alpha_attributes = code_of(AlphaAttributes::none);
    }
}

// For the first three kinds the format follows from the kind. The 16-bit and 32-bit kinds occur
// with and without alpha in the PNG, so there the PNG decides.
PngRowFormat row_format_for(PixelKind kind, const PngInfo& png) {
    switch (kind) {
        case PixelKind::mapped:
            return PngRowFormat::index8;
        case PixelKind::grey:
            return PngRowFormat::grey8;
        case PixelKind::rgb24:
            return PngRowFormat::rgb8;
        default:
            return png_natural_format(png) == PngRowFormat::rgba8 ? PngRowFormat::rgba8 : PngRowFormat::rgb8;
    }
}

// One PNG row to the picture's row layout.
void to_picture_row(PixelKind kind, PngRowFormat format, const uint8_t* in, uint8_t* out, uint32_t width) {
    const uint32_t in_bytes = png_row_format_bytes(format);
    if (kind == PixelKind::rgb555) {
        for (uint32_t x = 0; x < width; ++x, in += in_bytes) {
            put_le16(out, join_rgb555(in[0], in[1], in[2], format == PngRowFormat::rgba8 && in[3] >= 128));
            out += 2;
        }
    } else if (kind == PixelKind::rgba32 && format == PngRowFormat::rgb8) {
        for (uint32_t x = 0; x < width; ++x, in += 3) {
            *out++ = in[0];
            *out++ = in[1];
            *out++ = in[2];
            *out++ = 0;
        }
    } else {
        std::copy(in, in + size_t(width) * in_bytes, out);
    }
}

// The developer blocks of the fields with the PNG's own block (of
// PNG_CHUNKS_DEVELOPER_TAG) put in place of the one the record had.
void put_chunks_block(PictureFields& f, std::vector<uint8_t>&& block) {
    auto& blocks = f.developer_blocks;
    auto at = std::find_if(blocks.begin(), blocks.end(),
                           [](const PictureDeveloperBlock& b) { return b.tag == PNG_CHUNKS_DEVELOPER_TAG; });
    const size_t place = size_t(at - blocks.begin());
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                [](const PictureDeveloperBlock& b) { return b.tag == PNG_CHUNKS_DEVELOPER_TAG; }),
                 blocks.end());
    if (block.empty()) return;
    PictureDeveloperBlock b;
    b.tag = PNG_CHUNKS_DEVELOPER_TAG;
    b.data = std::move(block);
    blocks.insert(blocks.begin() + long(std::min(place, blocks.size())), std::move(b));
}

// The reader's failure as the job's: the same value, its details.
PngToQlxFailure read_failure(const PngReader& png, JobReport& report) {
    static_assert(size_t(PngToQlxFailure::cannot_write) == size_t(PngReadError::rows_left) + 1,
                  "the reader's failures begin the job's list");
    report.details = png.details;
    return PngToQlxFailure(png.error);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

}   // namespace

PngToQlxFailure png_to_qlx(FILE* in, FILE* out, const PngToQlxOptions& options, JobReport& report) {
    PngReader png;
    if (png_reader_open(png, in, options.limits) != PngReadError::ok) return read_failure(png, report);
    PictureFields fields;
    bool have_record = false;
    if (png.meta.private_data) {
        const auto& data = *png.meta.private_data;
        have_record = fields_from_bytes(data.data(), data.size(), fields) == Status::ok;
        if (!have_record) {
            report.notices.push_back("the QLX record in the PNG is damaged; left out");
            fields = PictureFields{};
        }
        png.meta.private_data.reset();   // the record is held once, as fields
    }
    const bool natural_alpha = png_natural_format(png.info) == PngRowFormat::rgba8;
    const bool five_bit = significant_555(png.meta, natural_alpha) && png.info.bit_depth == 8 &&
                          samples_are_555(in, png.info, options.limits);
    PixelKind kind = PixelKind::rgb24;
    const bool same_layout = have_record && header_fits(fields, png.info, five_bit, kind);
    PictureWriteOptions write;
    if (same_layout) {
        write = picture_write_options_for(fields);
    } else {
        fresh_header(fields, png.info, five_bit, kind);
        fields.had_stamp = true;
        fields.had_scan_line_table = true;
    }
    if (options.rle) write.rle = true;
    if (options.bottom_up) write.bottom_up = true;
    if (options.no_extend) write.extended = false;
    if (options.no_stamp) write.stamp = false;
    std::vector<std::string> cut;
    png_chunks_to_fields(png.meta, png.info, fields, &cut);
    if (!same_layout) set_alpha_attributes(fields, kind);

    const PngRowFormat format = row_format_for(kind, png.info);
    if (png_reader_start(png, format) != PngReadError::ok) return read_failure(png, report);
    if (!png.lost.empty()) report.notices.push_back(png.lost);

    PictureWriter writer;
    Status status = picture_writer_open(writer, out, fields, write);
    fields = PictureFields{};   // the writer holds its own copy
    std::vector<uint8_t> png_row(size_t(png.info.width) * png_row_format_bytes(format));
    std::vector<uint8_t> row(size_t(png.info.width) * pixel_kind_bytes(kind));
    for (uint32_t y = 0; status == Status::ok && y < png.info.height; ++y) {
        if (png_reader_row(png, png_row.data()) != PngReadError::ok) return read_failure(png, report);
        to_picture_row(kind, format, png_row.data(), row.data(), png.info.width);
        status = picture_write_row(writer, row.data());
    }
    if (status == Status::ok) {
        if (png_reader_finish(png) != PngReadError::ok) return read_failure(png, report);
        // Chunks behind the image data reach the trailer; the ID is written
        // already, so a Title there is not cut for it (the developer block
        // takes it whole).
        const std::vector<uint8_t> id = writer.fields.image_id;
        std::vector<std::string> late_cut;
        png_chunks_to_fields(png.meta, png.info, writer.fields, &late_cut);
        writer.fields.image_id = id;
        for (const std::string& c : late_cut)
            if (c.rfind("text \"Title\"", 0) != 0 && std::find(cut.begin(), cut.end(), c) == cut.end())
                cut.push_back(c);
        for (const std::string& c : cut) report.notices.push_back(c);
        if (!png.left_out.empty())
            report.notices.push_back("chunks that describe the PNG's stored pixels left out: " + joined(png.left_out));
        // The chunks no field holds: a developer block, or one notice without a trailer.
        uint64_t room = FIELDS_MAX_DEVELOPER_BYTES;
        for (const auto& b : writer.fields.developer_blocks)
            if (b.tag != PNG_CHUNKS_DEVELOPER_TAG) room -= std::min<uint64_t>(room, b.data.size());
        std::vector<std::string> kept, too_large, bad_keyword;
        std::vector<uint8_t> block = png_chunks_block(png.meta, png.info, writer.fields, kind == PixelKind::rgb555,
                                                      room, write.extended, kept, too_large, bad_keyword);
        if (!bad_keyword.empty())
            report.notices.push_back("texts whose keyword PNG does not allow left out: " + joined(bad_keyword));
        if (!write.extended) {
            if (!kept.empty())
                report.notices.push_back("no developer area in the old format: left out " + joined(kept));
        } else {
            if (!too_large.empty())
                report.notices.push_back("too large for the developer area: left out " + joined(too_large));
            put_chunks_block(writer.fields, std::move(block));
        }
        status = picture_writer_finish(writer);
    }
    if (status != Status::ok) {
        report.details = {status_message(status)};
        return PngToQlxFailure::cannot_write;
    }
    return PngToQlxFailure::ok;
}

namespace {

void print_usage(FILE* out) {
    std::fputs(
        "usage: png2qlx [-rle] [-bottomup] [-noextend] [-nostamp] [-o OUT] file...\n"
        "  Converts each PNG file to NAME.qlx, format 2.0 with a postage stamp.\n"
        "  -rle       run-length encoded image data\n"
        "  -bottomup  store the bottom line first\n"
        "  -noextend  the old format, without the trailer\n"
        "  -nostamp   no postage stamp\n"
        "  -o OUT     name the output exactly (one input file only)\n",
        out);
}

}   // namespace

InterchangeProgram png2qlx_program(PngToQlxOptions& options) {
    return InterchangeProgram{
        .name = "png2qlx",
        .print_usage = print_usage,
        .flags = {{"rle", &options.rle},
                  {"bottomup", &options.bottom_up},
                  {"noextend", &options.no_extend},
                  {"nostamp", &options.no_stamp}},
        .inputs = InterchangeInputs::named_files,
        .extension = ".qlx",
        .input = InputKind::png,
    };
}

// pamtoqlx's job: the netpbm tuple to a QLX pixel kind, row by row.
#include "pamtoqlx/qlx_from_netpbm.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace {

bool has_alpha(NetpbmTuple tuple) { return tuple == NetpbmTuple::grey_alpha || tuple == NetpbmTuple::rgb_alpha; }

// Clearing the whole field and copying at most size - 1 characters leaves a terminator even when
// text is too long, and zeros after a short one. size must be at least 1.
void set_text(char* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
}

// The reader's failure as the job's: the same value, its details.
PamToQlxFailure read_failure(const NetpbmReader& reader, JobReport& report) {
    // The cast below carries the numeric value across, so both enums must list the reader's errors
    // in the same order. This checks that the job's own failures start right after the reader's
    // last one; it does not compare the entries before that.
    static_assert(size_t(PamToQlxFailure::cannot_write) == size_t(NetpbmReadError::all_rows_read) + 1,
                  "the reader's failures begin the job's list");
    report.details = reader.details;
    return PamToQlxFailure(reader.error);
}

}   // namespace

// Apart from the clock, the result depends on the header and options alone. It has to agree with
// the rows delivered later: depth 8, 24 or 32 here means 1, 3 or 4 bytes a pixel there.
PictureFields qlx_fields_for(const NetpbmHeader& header, const PamToQlxOptions& options) {
    PictureFields fields;
    ImageHeader& h = fields.header;
    h.width = uint16_t(header.width);
    h.height = uint16_t(header.height);
    // Only plain grey stays a grey image. Grey with alpha falls into the other branch and becomes
    // 32-bit true colour, which is why its rows are widened before they are written.
    if (header.tuple == NetpbmTuple::grey) {
        h.image_type = code_of(ImageType::grey);
        h.pixel_depth = 8;
    } else {
        h.image_type = code_of(ImageType::true_color);
        h.pixel_depth = has_alpha(header.tuple) ? 32 : 24;
    }
    // Two independent parts are combined: the attribute bits say that the fourth byte is in use,
    // and the top-down flag is set unless the bottom line is to be stored first.
    h.image_descriptor =
        uint8_t((has_alpha(header.tuple) ? RGBA32_ATTRIBUTE_BITS : 0) | (options.bottom_up ? 0 : DESCRIPTOR_TOP_DOWN));
    // With noextend these fields keep their initial values, and the write options in
    // convert_netpbm_to_qlx switch off the matching sections.
    if (!options.noextend) {
        fields.format_2 = true;
        fields.has_extension = true;
        ExtensionArea& ext = fields.ext;
        ext.extension_size = EXTENSION_AREA_SIZE;
        set_text(ext.software_id, sizeof ext.software_id, "pamtoqlx");
        ext.software_version = 100;
        ext.version_letter = ' ';
        ext.alpha_attributes = code_of(has_alpha(header.tuple) ? AlphaAttributes::useful : AlphaAttributes::none);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // If the local time cannot be had, date_time stays all zeros. tm_mon counts from 0 and
        // tm_year from 1900, so January 2024 arrives as 0 and 124 and is stored as 1 and 2024.
        if (localtime_r(&now, &local) != nullptr) {
            ext.date_time[0] = uint16_t(local.tm_mon + 1);
            ext.date_time[1] = uint16_t(local.tm_mday);
            ext.date_time[2] = uint16_t(local.tm_year + 1900);
            ext.date_time[3] = uint16_t(local.tm_hour);
            ext.date_time[4] = uint16_t(local.tm_min);
            ext.date_time[5] = uint16_t(local.tm_sec);
        }
    }
    return fields;
}

void netpbm_row_to_picture(const NetpbmHeader& header, const uint8_t* samples, uint8_t* row) {
    const uint32_t width = header.width;
    if (header.tuple != NetpbmTuple::grey_alpha) {
        // The tuple's enum value serves as its number of samples a pixel, so those values cannot
        // be renumbered freely.
        std::memcpy(row, samples, size_t(width) * unsigned(header.tuple));
        return;
    }
    // Each pair becomes four bytes, the grey value repeated for the three colours: 10, 200 gives
    // 10, 10, 10, 200. row must therefore have room for width * 4 bytes, twice the input.
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t grey = samples[2 * x];
        *row++ = grey;
        *row++ = grey;
        *row++ = grey;
        *row++ = samples[2 * x + 1];
    }
}

// The reader is opened first because its header determines the fields, the writer's setup and the
// buffer sizes. Reader errors keep their own value through read_failure; writer errors all become
// cannot_write, with the status text as the detail. A failure during the rows comes after the
// writer was opened on out, so the caller has to deal with partial output.
PamToQlxFailure convert_netpbm_to_qlx(FILE* in, FILE* out, const PamToQlxOptions& options, JobReport& report) {
    NetpbmReader reader;
    if (netpbm_open(reader, in) != NetpbmReadError::ok) return read_failure(reader, report);
    const NetpbmHeader& header = reader.header;
    if (netpbm_reduces_samples(header))
        report.notices.push_back("samples of maxval " + std::to_string(header.maxval) + " reduced to 8 bits");

    PictureWriteOptions write_options;
    write_options.rle = options.rle;
    write_options.bottom_up = options.bottom_up;
    write_options.extended = !options.noextend;
    // The stamp and the scan-line table are reached through offsets in the extension area, so
    // noextend rules out both whatever nostamp says.
    write_options.stamp = !options.noextend && !options.nostamp;
    write_options.scan_line_table = !options.noextend;
    const PictureFields fields = qlx_fields_for(header, options);
    PictureWriter writer;
    const Status opened = picture_writer_open(writer, out, fields, write_options);
    if (opened != Status::ok) {
        report.details = {status_message(opened)};
        return PamToQlxFailure::cannot_write;
    }
    // One byte a sample is enough because larger samples are reduced to 8 bits: a 100-pixel RGB
    // row takes 100 * 3 = 300 bytes.
    std::vector<uint8_t> samples(size_t(header.width) * header.depth);
    // only grey with alpha needs a row of its own: it widens to 4 bytes a pixel
    std::vector<uint8_t> row(header.tuple == NetpbmTuple::grey_alpha ? size_t(header.width) * 4 : 0);
    // Rows are handed over in the order they are read, for bottom_up too; the writer was given
    // that option when it was opened.
    for (uint32_t y = 0; y < header.height; ++y) {
        if (netpbm_read_row(reader, samples.data()) != NetpbmReadError::ok) return read_failure(reader, report);
        const uint8_t* pixels = samples.data();
        if (header.tuple == NetpbmTuple::grey_alpha) {
            netpbm_row_to_picture(header, samples.data(), row.data());
            pixels = row.data();
        }
        const Status written = picture_write_row(writer, pixels);
        if (written != Status::ok) {
            report.details = {status_message(written)};
            return PamToQlxFailure::cannot_write;
        }
    }
    // Finishing belongs after the last row, since the writer has a status for a picture ended too
    // early. Its result counts like that of any row, so ok is not returned before it succeeds.
    const Status finished = picture_writer_finish(writer);
    if (finished != Status::ok) {
        report.details = {status_message(finished)};
        return PamToQlxFailure::cannot_write;
    }
    // This is asked only after the last row has been read, and it adds a notice without changing
    // the outcome.
    if (netpbm_more_images(reader))
        report.notices.push_back("the stream holds more pictures; only the first is converted");
    return PamToQlxFailure::ok;
}

namespace {

void print_usage(FILE* out) {
    std::fputs(
        "Usage: pamtoqlx [-rle] [-bottomup] [-noextend] [-nostamp] [-o OUT] [file]\n"
        "  Writes the PBM, PGM, PPM or PAM picture in file (or on the standard input)\n"
        "  as a QLX file on the standard output, or in OUT with -o.\n"
        "    -rle\t\trun-length packets\n"
        "    -bottomup\t\tthe bottom line stored first (default: the top line)\n"
        "    -noextend\t\tthe old format: no extension area, stamp or scan-line table\n"
        "    -nostamp\t\tformat 2.0 without a postage stamp\n"
        "    -o OUT\t\twrite the QLX file into OUT, complete or not at all\n"
        "    --help\t\tprint this text\n"
        "    --version\t\treport version number\n",
        out);
}

}   // namespace

// The flags hold the addresses of members of options, so options must outlive the returned
// program. The caller's job has to use that same object to see what the command line set, as main
// does by capturing it by reference.
InterchangeProgram pamtoqlx_program(PamToQlxOptions& options) {
    return InterchangeProgram{
        .name = "pamtoqlx",
        .print_usage = print_usage,
        .flags = {{"rle", &options.rle},
                  {"bottomup", &options.bottom_up},
                  {"noextend", &options.noextend},
                  {"nostamp", &options.nostamp}},
        .inputs = InterchangeInputs::one_or_standard,
        .input = InputKind::netpbm,
    };
}

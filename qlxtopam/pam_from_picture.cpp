// qlxtopam's job: the picture's kind to a PAM tuple, row by row through
// the public reader.
#include "qlxtopam/pam_from_picture.h"

#include <memory>
#include <string>
#include <vector>

#include "convert/netpbm_writer.h"

namespace {

// Lets the unique_ptr below release the reader through the C API, so each early return of the
// conversion frees it.
struct ReaderFree {
    void operator()(qlx_reader* r) const { qlx_reader_free(r); }
};
using Reader = std::unique_ptr<qlx_reader, ReaderFree>;

}   // namespace

// The two alpha flags are not interchangeable: a mapped picture is judged by its palette, the
// direct-colour kinds by alpha_used. Kinds without a case, 24-bit among them, become plain RGB.
NetpbmTuple pam_tuple_for(const qlx_info& info) {
    switch (info.kind) {
        case QLX_KIND_GREY:
            return NetpbmTuple::grey;
        case QLX_KIND_MAPPED:
            return info.palette_has_alpha ? NetpbmTuple::rgb_alpha : NetpbmTuple::rgb;
        case QLX_KIND_RGBA32:
        case QLX_KIND_RGB555:
            return info.alpha_used ? NetpbmTuple::rgb_alpha : NetpbmTuple::rgb;
        default:
            return NetpbmTuple::rgb;
    }
}

// Must stay in step with pam_tuple_for: the header announces the tuple while the rows are read in
// this format, so a mismatch would give rows of the wrong sample count.
int pam_row_format(NetpbmTuple tuple) {
    switch (tuple) {
        case NetpbmTuple::grey:
            return QLX_GREY8;
        case NetpbmTuple::rgb_alpha:
            return QLX_RGBA8;
        default:
            return QLX_RGB8;
    }
}

QlxToPamFailure convert_qlx_to_pam(FILE* in, FILE* out, JobReport& report) {
    qlx_reader* made = nullptr;
    if (qlx_reader_new(&made) != QLX_OK) {
        // There is no reader yet to ask for a message, so the text comes from the error code.
        report.details = {qlx_strerror(QLX_ERR_NO_MEMORY)};
        return QlxToPamFailure::unreadable_picture;
    }
    const Reader reader(made);
    qlx_limits limits;
    qlx_limits_init(&limits);
    limits.stamp_pixels = 0;   // the stamp is not converted
    qlx_set_limits(reader.get(), &limits);
    const qlx_info* info = nullptr;
    if (qlx_reader_open_file(reader.get(), in) != QLX_OK || qlx_reader_info(reader.get(), &info) != QLX_OK) {
        report.details = {qlx_reader_message(reader.get())};
        return QlxToPamFailure::unreadable_picture;
    }
    // Checked before the header is written, so a refused picture leaves nothing on out.
    if (info->width == 0 || info->height == 0) return QlxToPamFailure::no_pixels;
    const NetpbmTuple tuple = pam_tuple_for(*info);
    const int format = pam_row_format(tuple);
    size_t row_size = 0;
    // The size is asked for the same format the rows are read in; the whole buffer is then written
    // as one PAM row, 1920 samples for 640 RGB pixels.
    qlx_row_size(reader.get(), format, &row_size);
    std::vector<uint8_t> samples(row_size);
    if (pam_write_header(out, info->width, info->height, tuple) != NetpbmWriteError::ok)
        return QlxToPamFailure::cannot_write;
    for (uint32_t y = 0; y < info->height; ++y) {
        if (qlx_read_row(reader.get(), format, samples.data(), samples.size()) != QLX_OK) {
            // The order matches the placeholders of unreadable_row, and rows count from 1: a
            // failure at y = 0 of 480 reads "(row 1 of 480)". The header and the y earlier rows
            // have already gone to out by then.
            report.details = {qlx_reader_message(reader.get()), std::to_string(y + 1), std::to_string(info->height)};
            return QlxToPamFailure::unreadable_row;
        }
        if (pam_write_row(out, samples.data(), samples.size()) != NetpbmWriteError::ok)
            return QlxToPamFailure::cannot_write;
    }
    // Gathered after the last row, so notices raised while reading rows are included; a conversion
    // that fails returns earlier and reports none.
    size_t notices = 0;
    qlx_reader_notice_count(reader.get(), &notices);
    for (size_t i = 0; i < notices; ++i) {
        const char* text = nullptr;
        if (qlx_reader_notice(reader.get(), i, nullptr, &text) == QLX_OK) report.notices.push_back(text);
    }
    return QlxToPamFailure::ok;
}

namespace {

void print_usage(FILE* out) {
    std::fputs(
        "Usage: qlxtopam [-o OUT] [file]\n"
        "  Writes the QLX picture in file (or on the standard input) as a PAM on the\n"
        "  standard output, or in OUT with -o.\n"
        "    -o OUT\t\twrite the PAM into OUT, complete or not at all\n"
        "    --help\t\tprint this text\n"
        "    --version\t\treport version number\n",
        out);
}

}   // namespace

// Members not named here keep their default values.
InterchangeProgram qlxtopam_program() {
    return InterchangeProgram{
        .name = "qlxtopam",
        .print_usage = print_usage,
        .inputs = InterchangeInputs::one_or_standard,
    };
}

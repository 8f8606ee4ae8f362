// One document per pass: head, image data rows, copies, then the file committed.
#include "zelps/ps_passes.h"

#include <sys/stat.h>

#include <vector>

#include "apps/output_file.h"
#include "apps/stream_buffer.h"
#include "convert/picture_file.h"
#include "platform/escape.h"
#include "zelps/ps_document.h"
#include "zelps/ps_image_data.h"

namespace {

// Where a pass is written: its own file, or the standard output.
struct PassOutput {
    OutputFile file;
    FILE* stream = nullptr;
    bool to_standard_output = false;
};

void open_pass_output(PassOutput& out, const std::string& name) {
    // an existing folder of that name cannot become the document
    if (output_create(out.file, name) == OutputFailure::ok) {
        out.stream = output_stream(out.file, STREAM_BUFFER_SIZE);
        if (out.stream) return;
        // the file goes before the document goes elsewhere
        output_discard(out.file);
    }
    print_failure(failure_row(PS_TEXTS, PsFailure::output_fallback), {shown_name(name)});
    out.stream = stdout;
    out.to_standard_output = true;
}

// The image data of one pass, read afresh from the start of the picture's
// image data.  write_failed when the input could not be positioned or a
// write fell short.
PsFailure write_pass_rows(PsPicture& picture, const PsSettings& settings, int pass, FILE* out) {
    if (fseeko(picture.in, off_t(picture.data_start), SEEK_SET) != 0) return PsFailure::write_failed;
    const uint32_t width = picture.header.width;
    const PassSampler sampler = make_pass_sampler(pass_tone(settings), pass);
    PixelRows pixels;
    start_pixel_rows(pixels, picture.in, picture.header, picture.kind);
    std::vector<uint8_t> row(width);
    std::string text;
    for (uint32_t y = 0; y < picture.header.height; ++y) {
        read_pass_row(pixels, sampler, picture.kind, picture.grey_map, row.data());
        if (write_image_row(out, row.data(), width, settings.compressed, text) != PsFailure::ok)
            return PsFailure::write_failed;
    }
    return PsFailure::ok;
}

}   // namespace

PsFailure check_ps_picture(PsPicture& picture, PsSettings& settings) {
    (void)read_picture_header(picture.in, picture.header);
    if (const PictureFailure f =
            check_picture(picture.in, picture.header, settings.brightness, picture.grey_map, picture.kind);
        f != PictureFailure::ok)
        return ps_failure(f);
    picture.data_start = uint64_t(ftello(picture.in));
    return derive_page_size(settings, picture.header.width, picture.header.height);
}

PsFailure write_pass(PsPicture& picture, const PsSettings& settings, const std::string& name, int pass,
                     const std::tm& time) {
    PassOutput out;
    open_pass_output(out, name);

    HeadPicture head;
    head.width = picture.header.width;
    head.height = picture.header.height;
    head.top_down = stored_top_down(picture.header);
    head.input_name = picture.input_name;
    write_document_head(out.stream, settings, head, pass, time);
    std::fputs("doZelImage\n", out.stream);
    const bool ok = write_pass_rows(picture, settings, pass, out.stream) == PsFailure::ok;
    if (ok && !settings.eps) {
        for (int i = 0; i < settings.copies; ++i) std::fputs("\n copypage\n", out.stream);
        std::fputs("erasepage\n", out.stream);
    }

    if (out.to_standard_output) {
        // the standard output stays open for any later pass
        if (std::fflush(stdout) != 0 || std::ferror(stdout) || !ok) return PsFailure::standard_output;
        return PsFailure::ok;
    }
    return ok && output_commit(out.file) == OutputFailure::ok ? PsFailure::ok : PsFailure::write_failed;
}

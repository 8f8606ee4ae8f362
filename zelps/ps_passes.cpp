// One document per pass: head, image data rows, copies, then the file committed.
#include "zelps/ps_passes.h"

#include <sys/stat.h>

#include <vector>

#include "apps/output_file.h"
#include "platform/escape.h"
#include "zelps/ps_document.h"
#include "zelps/ps_image_data.h"

namespace {

constexpr size_t OUTPUT_BUFFER = 64 * 1024;

// Where a pass is written: its own file, or the standard output.
struct PassOutput {
    OutputFile file;
    FILE* stream = nullptr;
    bool to_standard_output = false;
};

void open_pass_output(PassOutput& out, const std::string& name) {
    // an existing folder of that name cannot become the document
    if (output_create(out.file, name) == 0) {
        out.stream = output_stream(out.file, OUTPUT_BUFFER);
        if (out.stream) return;
        output_discard(out.file);
    }
    std::fprintf(stderr, "Bad output file name: %s\n", shown_name(name).c_str());
    std::fputs("Using standard output\n", stderr);
    out.stream = stdout;
    out.to_standard_output = true;
}

// The image data of one pass, read afresh from the start of the picture's
// image data.  0, or -1 when the input could not be positioned or a write
// fell short.
int write_pass_rows(PsPicture& picture, const PsSettings& settings, int pass, FILE* out) {
    if (fseeko(picture.in, off_t(picture.data_start), SEEK_SET) != 0) return -1;
    const uint32_t width = picture.header.width;
    const PassSampler sampler = make_pass_sampler(pass_tone(settings), pass);
    PixelRows pixels;
    start_pixel_rows(pixels, picture.in, picture.header, picture.kind);
    std::vector<uint8_t> row(width);
    std::string text;
    for (uint32_t y = 0; y < picture.header.height; ++y) {
        read_pass_row(pixels, sampler, picture.kind, picture.grey_map, row.data());
        if (write_image_row(out, row.data(), width, settings.compressed, text) != 0) return -1;
    }
    return 0;
}

int write_pass(PsPicture& picture, const PsSettings& settings, const std::string& base_name, int pass,
               const std::tm& time) {
    const std::string name = base_name + pass_extension(settings, pass);
    PassOutput out;
    open_pass_output(out, name);

    HeadPicture head;
    head.width = picture.header.width;
    head.height = picture.header.height;
    head.top_down = stored_top_down(picture.header);
    head.input_name = picture.input_name;
    write_document_head(out.stream, settings, head, pass, time);
    std::fputs("doZelImage\n", out.stream);
    bool ok = write_pass_rows(picture, settings, pass, out.stream) == 0;
    if (ok && !settings.eps) {
        for (int i = 0; i < settings.copies; ++i) std::fputs("\n copypage\n", out.stream);
        std::fputs("erasepage\n", out.stream);
    }

    if (out.to_standard_output) {
        // the standard output stays open for any later pass
        if (std::fflush(stdout) != 0 || std::ferror(stdout) || !ok) {
            std::fputs("Error writing standard output\n", stderr);
            return 1;
        }
        return 0;
    }
    if (!ok) {
        output_discard(out.file);
    } else if (output_commit(out.file) == 0) {
        return 0;
    }
    std::fprintf(stderr, "Error writing output file: %s\n", shown_name(name).c_str());
    return 1;
}

}   // namespace

int write_pass_documents(PsPicture& picture, const PsSettings& settings, const std::string& base_name,
                         const std::tm& time) {
    for (int pass = 0; pass < settings.passes; ++pass) {
        if (write_pass(picture, settings, base_name, pass, time) != 0) return 1;
    }
    return 0;
}

// libFuzzer target of the converters past the picture input: any bytes as a
// picture, written as ZelTiff's grey strip through the TIFF writer (to a
// memory file, either byte order) or as ZelPs's pass documents (head and
// rows to /dev/null: one pass or each colour pass, hexadecimal or
// compressed).  The last three bytes choose the settings, so a plain
// picture file is a seed as it is.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "convert/picture_input.h"
#include "zelps/ps_document.h"
#include "zelps/ps_image_data.h"
#include "zelps/ps_settings.h"
#include "zeltiff/tiff_passes.h"
#include "zeltiff/grey_directory.h"
#include "zeltiff/tiff_writer.h"
#include "convert/tone.h"

namespace {

// The settings bytes: the last byte chooses the converter and its switches,
// the two before it the brightness and the gamma or the rotation.
struct Choice {
    uint8_t mode = 0, brightness = 0, extra = 0;
};

Choice choice_of(const uint8_t* data, size_t size) {
    Choice c;
    if (size >= 1) c.mode = data[size - 1];
    if (size >= 2) c.brightness = data[size - 2];
    if (size >= 3) c.extra = data[size - 3];
    return c;
}

void write_tiff(FILE* in, const ImageHeader& header, PixelKind kind, const GreyMap& grey_map, const Choice& c) {
    ToneSettings tone;
    tone.brightness = signed_byte(c.brightness);
    tone.negative = (c.mode & 4) != 0;
    tone.gamma = (c.mode & 8) ? float(c.extra) / 32.0f : 1.0f;
    GammaTable gamma;
    build_gamma_table(tone.gamma, gamma);
    GreyPicture picture;
    picture.in = in;
    picture.header = header;
    picture.kind = kind;
    picture.grey_map = grey_map;
    build_grey_output(tone, gamma, grey_map, picture.tone);
    picture.data_start = uint64_t(ftello(in));

    const int fd = memfd_create("fuzz-tiff", MFD_CLOEXEC);
    if (fd < 0) return;
    std::unique_ptr<TiffFile> tiff = tiff_create(fd, (c.mode & 2) ? TIFF_ORDER_MM : TIFF_ORDER_II);
    if (tiff) {
        TiffDirectory* directory = tiff_new_directory(*tiff, 16);
        if (directory != nullptr && write_grey_strip(picture, *tiff, directory) == TiffFailure::ok)
            tiff_close(std::move(tiff), false);
    }
    close(fd);
}

void write_postscript(FILE* sink, FILE* in, const ImageHeader& header, PixelKind kind, const GreyMap& grey_map,
                      const Choice& c) {
    PsSettings settings;
    const int pass_choice = (c.mode >> 1) & 3;
    settings.passes = pass_choice == 1 ? 3 : pass_choice == 2 ? 4 : 1;
    settings.printer_colours = (c.mode & 8) != 0;
    settings.negative = (c.mode & 16) != 0;
    settings.compressed = (c.mode & 32) != 0;
    settings.eps = (c.mode & 64) != 0;
    settings.enhance = (c.mode & 128) != 0;
    settings.brightness = signed_byte(c.brightness);
    settings.rotation = float(c.extra) * 1.5f;
    settings.screen_angle = (c.extra & 1) ? float(c.extra) : NO_SCREEN_ANGLE;
    settings.screen_lines = (c.extra & 2) ? int16_t(c.extra) : int16_t(-1);
    settings.screen_procedure = (c.extra & 4) ? 1 : 0;
    settings.title = (c.extra & 8) == 0;
    if (derive_page_size(settings, header.width, header.height) != PsFailure::ok) return;

    const uint64_t data_start = uint64_t(ftello(in));
    HeadPicture head;
    head.width = header.width;
    head.height = header.height;
    head.top_down = stored_top_down(header);
    head.input_name = "fuzz (picture).qlx";
    std::tm time{};
    time.tm_year = 96;
    time.tm_mday = 1;
    std::vector<uint8_t> row(header.width);
    std::string text;
    for (int pass = 0; pass < settings.passes; ++pass) {
        write_document_head(sink, settings, head, pass, time);
        if (fseeko(in, off_t(data_start), SEEK_SET) != 0) return;
        const PassSampler sampler = make_pass_sampler(pass_tone(settings), pass);
        PixelRows rows;
        start_pixel_rows(rows, in, header, kind);
        for (uint32_t y = 0; y < header.height; ++y) {
            read_pass_row(rows, sampler, kind, grey_map, row.data());
            write_image_row(sink, row.data(), header.width, settings.compressed, text);
        }
    }
    std::fflush(sink);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = std::fopen("/dev/null", "wb");   // opened in the first run, kept
    if (sink == nullptr) return 0;
    const Choice c = choice_of(data, size);
    FILE* in = fuzz_file(data, size);
    if (!in) return 0;
    ImageHeader header;
    GreyMap grey_map;
    if (read_picture_header(in, header) == PictureFailure::ok) {
        const int brightness = (c.mode & 1) ? 0 : int8_t(c.brightness);
        PixelKind kind = PixelKind::grey;
        // keep each run short: at most 16 Ki pixels (times the passes; at
        // 64 Ki the rows' per-pixel work held the target near a thousand
        // runs a second)
        if (check_picture(in, header, brightness, grey_map, kind) == PictureFailure::ok &&
            uint64_t{header.width} * header.height <= (uint64_t{1} << 14)) {
            if (c.mode & 1)
                write_postscript(sink, in, header, kind, grey_map, c);
            else
                write_tiff(in, header, kind, grey_map, c);
        }
    }
    std::fclose(in);
    return 0;
}

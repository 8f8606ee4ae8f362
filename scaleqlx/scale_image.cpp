// Scaling one picture: checks, prompts, the output header, the copied ID and
// colour map, then the resampling from the scan-line reader to the writer.
#include "scaleqlx/scale_image.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "apps/output_file.h"
#include "apps/stream_buffer.h"
#include "lib/header.h"
#include "lib/scan_line_io.h"
#include "platform/escape.h"
#include "platform/files.h"
#include "scaleqlx/prompts.h"
#include "scaleqlx/resample.h"

namespace {

// How the picture is resampled; false for pictures the scaler cannot take.
bool classify(const ImageHeader& h, PixelKind& kind) {
    if (h.pixel_depth == 8 && is_color_mapped_type(h.image_type)) {
        kind = PixelKind::mapped;
        return true;
    }
    if (h.pixel_depth < 15 || h.pixel_depth > 32 || !is_true_color_type(h.image_type)) return false;
    const uint32_t bpp = bytes_per_pixel(h);
    kind = bpp == 2 ? PixelKind::rgb555 : bpp == 3 ? PixelKind::rgb24 : PixelKind::rgba32;
    return true;
}

uint8_t output_type(uint8_t input_type, PixelKind kind, const ScaleRequest& request) {
    const bool mapped = kind == PixelKind::mapped;
    const ImageType raw = mapped ? ImageType::mapped : ImageType::true_color;
    if (request.compress) return run_length_type_of(code_of(raw));
    if (request.uncompress) return code_of(raw);
    return input_type;
}

// The reading and writing ends of the resampling.
struct ScanEnds {
    FILE* in = nullptr;
    const ImageHeader* in_header = nullptr;
    PacketCarry carry;
    uint32_t in_pixels = 0, in_bytes = 0;
    FILE* out = nullptr;
    const ImageHeader* out_header = nullptr;
    uint8_t* packet_buffer = nullptr;
    uint32_t out_pixels = 0, out_bytes = 0;
};

void read_source_line(void* context, uint8_t* line) {
    auto& e = *static_cast<ScanEnds*>(context);
    read_scan_pixels(e.in, *e.in_header, line, e.carry, e.in_pixels, e.in_bytes);
}

// Once the file has ended every further pixel reads as 0, unless a run
// packet read before the end still has pixels to give.
bool source_ended(void* context) {
    auto& e = *static_cast<ScanEnds*>(context);
    return std::feof(e.in) != 0 && !carries_run(e.carry);
}

int32_t write_output_line(void* context, const uint8_t* line) {
    auto& e = *static_cast<ScanEnds*>(context);
    return write_scan_line(e.out, *e.out_header, line, e.packet_buffer, e.out_pixels, e.out_bytes);
}

// Copies count bytes; bytes missing from a short input are written as zeros.
bool copy_section(FILE* in, FILE* out, uint32_t count) {
    uint8_t chunk[COPY_CHUNK];
    while (count > 0) {
        const size_t step = count < COPY_CHUNK ? count : COPY_CHUNK;
        const size_t got = std::fread(chunk, 1, step, in);
        if (got < step) std::memset(chunk + got, 0, step - got);
        if (std::fwrite(chunk, 1, step, out) != step) return false;
        count -= uint32_t(step);
    }
    return true;
}

bool obtain(std::vector<uint8_t>& v, size_t n) {
    try {
        v.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The job once the input is open.
ScaleFailure scale_open_input(ScaleRequest& request, FILE* in, const struct stat& input_stat) {
    if (names_file(request.output_name, input_stat)) return ScaleFailure::same_file;

    ImageHeader header;
    char image_id[IMAGE_ID_SIZE];
    read_image_header(in, header, image_id);

    if (request.width == 0 || request.height == 0) {
        const Placement current{header.x_origin, header.y_origin, header.width, header.height};
        const Placement answer = prompt_placement(current, stored_top_down(header));
        request.left = answer.left;
        request.top = answer.top;
        request.width = answer.width;
        request.height = answer.height;
    }
    if (request.width < 1 || request.height < 1) return ScaleFailure::bad_size;

    PixelKind kind;
    if (!classify(header, kind) || header.width == 0 || header.height == 0) return ScaleFailure::not_supported;
    ImageHeader out_header = header;
    out_header.image_type = output_type(header.image_type, kind, request);
    out_header.x_origin = uint16_t(request.left);
    out_header.y_origin = uint16_t(request.top);
    out_header.width = uint16_t(request.width);
    out_header.height = uint16_t(request.height);

    // Every buffer before the output exists, so running out of memory
    // leaves nothing behind.
    const uint32_t new_width = out_header.width, new_height = out_header.height;
    Resampler resampler;
    if (const ScaleFailure f = resampler_prepare(resampler, kind, header.width, header.height, new_width, new_height);
        f != ScaleFailure::ok)
        return f;
    const uint32_t bpp = pixel_kind_bytes(kind);
    std::vector<uint8_t> packet_buffer;
    if (is_run_length_type(out_header.image_type) && !obtain(packet_buffer, 2 * size_t(new_width) * bpp))
        return ScaleFailure::no_memory;

    OutputFile output;
    if (output_create(output, request.output_name) != OutputFailure::ok) return ScaleFailure::cannot_create;
    FILE* out = output_stream(output, STREAM_BUFFER_SIZE);
    if (!out) return ScaleFailure::cannot_create;

    ScanEnds ends;
    ends.in = in;
    ends.in_header = &header;
    ends.in_pixels = header.width;
    ends.in_bytes = header.width * bpp;
    ends.out = out;
    ends.out_header = &out_header;
    ends.packet_buffer = packet_buffer.data();
    ends.out_pixels = new_width;
    ends.out_bytes = new_width * bpp;

    // The ID goes out with the header; the colour map follows as stored,
    // and the image data begins right after it.  An output left uncommitted
    // discards itself.
    if (write_image_header(out, out_header, image_id) != Status::ok || !copy_section(in, out, color_map_bytes(header)))
        return ScaleFailure::write_error;
    const ScanLineIo io{&ends, read_source_line, write_output_line, source_ended};
    if (const ScaleFailure f = resample_picture(resampler, io); f != ScaleFailure::ok) return f;
    return output_commit(output) == OutputFailure::ok ? ScaleFailure::ok : ScaleFailure::write_error;
}

}   // namespace

ScaleFailure scale_image(ScaleRequest& request) {
    FileHolder in(std::fopen(request.input_name.c_str(), "rb"));
    struct stat input_stat;
    if (!in || fstat(fileno(in.get()), &input_stat) != 0 || S_ISDIR(input_stat.st_mode))
        return ScaleFailure::cannot_open;
    std::setvbuf(in.get(), nullptr, _IOFBF, STREAM_BUFFER_SIZE);
    return scale_open_input(request, in.get(), input_stat);
}

void print_scale_failure(ScaleFailure failure, const ScaleRequest& request) {
    std::vector<std::string> details;
    switch (failure) {
        case ScaleFailure::bad_number:
            details = {request.bad_name, request.bad_text};
            break;
        case ScaleFailure::cannot_open:
            details = {shown_name(request.input_shown)};
            break;
        case ScaleFailure::cannot_create:
        case ScaleFailure::same_file:
            details = {shown_name(request.output_shown)};
            break;
        case ScaleFailure::bad_size:
            details = {std::to_string(request.width), std::to_string(request.height)};
            break;
        default:
            break;
    }
    print_failure(failure_row(SCALE_TEXTS, failure), details);
}

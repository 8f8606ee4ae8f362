// Writing PNG files with libpng: header, palette, ancillary chunks, rows.
// Every libpng call runs under a setjmp of its own function, which holds no
// object that needs destroying, so an error jumps only over plain data.
// The IDAT chunks' data is ours (png_deflate.cpp): libpng compresses the
// rows with zlib on the calling thread only, and has no way to take a
// compressor or compressed data from outside, so its row writer is not
// used; libpng writes the chunks themselves (png_write_chunk), IEND
// included, since png_write_end refuses a file whose IDATs it did not
// compress.
#include "convert/png_writer.h"

#include "convert/png_deflate.h"

#include <png.h>

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

struct PngWriterState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[200] = {};
    uint32_t rows_left = 0;
    bool failed = false;
    PngDeflate deflate;   // the image data
    bool chunk_failed = false;
    // What png_set_* is given, kept alive until the header is written.
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;
    std::vector<png_text> texts;
    std::vector<png_unknown_chunk> unknown;
    ~PngWriterState() {
        // Releases both structures in one call; info may still be null when its creation failed.
        if (png != nullptr) png_destroy_write_struct(&png, &info);
    }
};

// Defined here because destroying the unique_ptr needs the complete PngWriterState.
PngWriter::PngWriter() = default;
PngWriter::~PngWriter() = default;

namespace {

// libpng does not allow its error handler to return. The text is copied, cut to 199 characters,
// before the jump to the setjmp armed last, so that it survives the jump.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngWriterState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message != nullptr ? message : "libpng error");
    png_longjmp(png, 1);
}

// Warnings are dropped and writing goes on.
void on_warning(png_structp, png_const_charp) {}

PngWriteError fail(PngWriter& writer, PngWriteError error, std::vector<std::string> details = {}) {
    writer.error = error;
    writer.details = std::move(details);
    if (writer.state) writer.state->failed = true;
    return error;
}

PngWriteError fail_with_libpng(PngWriter& writer) {
    std::string text = writer.state->message;
    return fail(writer, PngWriteError::libpng, {text.empty() ? std::string("libpng error") : text});
}

int color_type(PngColor color) {
    switch (color) {
        case PngColor::grey:
            return PNG_COLOR_TYPE_GRAY;
        case PngColor::grey_alpha:
            return PNG_COLOR_TYPE_GRAY_ALPHA;
        case PngColor::palette:
            return PNG_COLOR_TYPE_PALETTE;
        case PngColor::rgba:
            return PNG_COLOR_TYPE_RGB_ALPHA;
        default:
            return PNG_COLOR_TYPE_RGB;
    }
}

// The protected part of opening: every png_set_* and the header.
bool write_header(PngWriterState& s, FILE* out, const PngInfo& info, const PngMetadata& meta, const PngWriteOptions&) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_structp png = s.png;
    png_init_io(png, out);
    png_set_IHDR(png, s.info, info.width, info.height, 8, color_type(info.color), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (!s.palette.empty()) png_set_PLTE(png, s.info, s.palette.data(), int(s.palette.size()));
    if (!s.alpha.empty()) png_set_tRNS(png, s.info, s.alpha.data(), int(s.alpha.size()), nullptr);
    if (meta.time) {
        png_time t{meta.time->year, meta.time->month,  meta.time->day,
                   meta.time->hour, meta.time->minute, meta.time->second};
        png_set_tIME(png, s.info, &t);
    }
    if (!s.texts.empty()) png_set_text(png, s.info, s.texts.data(), int(s.texts.size()));
    if (meta.background) {
        png_color_16 c{meta.background->index, meta.background->red, meta.background->green, meta.background->blue,
                       meta.background->grey};
        png_set_bKGD(png, s.info, &c);
    }
    if (meta.physical)
        png_set_pHYs(png, s.info, meta.physical->x, meta.physical->y,
                     meta.physical->metre ? PNG_RESOLUTION_METER : PNG_RESOLUTION_UNKNOWN);
    if (meta.gamma) png_set_gAMA_fixed(png, s.info, png_fixed_point(*meta.gamma));
    if (meta.significant_bits) {
        const auto& b = *meta.significant_bits;
        png_color_8 bits{b[0], b[1], b[2], b[0], b[3]};
        png_set_sBIT(png, s.info, &bits);
    }
    if (!s.unknown.empty()) {
        // written as given, whatever their type: the private chunk and the
        // chunks kept as they are
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, reinterpret_cast<png_const_bytep>(PNG_PRIVATE_CHUNK),
                                    1);
        png_set_unknown_chunks(png, s.info, s.unknown.data(), int(s.unknown.size()));
        // libpng takes the location it is called in; each chunk's own is set again
        for (size_t i = 0; i < s.unknown.size(); ++i)
            png_set_unknown_chunk_location(png, s.info, int(i), s.unknown[i].location);
    }
    png_write_info(png, s.info);
    return true;
}

// One piece of the image data as an IDAT chunk.
bool write_idat(void* context, const uint8_t* data, size_t size) {
    auto& s = *static_cast<PngWriterState*>(context);
    if (setjmp(png_jmpbuf(s.png))) {
        s.chunk_failed = true;
        return false;
    }
    png_write_chunk(s.png, reinterpret_cast<png_const_bytep>("IDAT"), data, size);
    return true;
}

bool write_end(PngWriterState& s) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_write_chunk(s.png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    return true;
}

uint32_t pixel_bytes(PngColor color) {
    switch (color) {
        case PngColor::rgb:
            return 3;
        case PngColor::rgba:
            return 4;
        case PngColor::grey_alpha:
            return 2;
        default:
            return 1;
    }
}

// The failure of a step of the image data as the writer's message.
PngWriteError deflate_failed(PngWriter& writer, PngDeflateResult r) {
    if (writer.state->chunk_failed) return fail_with_libpng(writer);
    return fail(writer,
                r == PngDeflateResult::no_memory ? PngWriteError::out_of_memory : PngWriteError::cannot_compress);
}

// Accepts 1 to 79 bytes of printable Latin-1 (32 to 126, 161 to 255) without leading, trailing or
// doubled spaces. The bytes are read as unsigned because a signed char would turn 161 and above
// negative and refuse them.
bool valid_keyword(const std::string& keyword) {
    if (keyword.empty() || keyword.size() > 79 || keyword.front() == ' ' || keyword.back() == ' ') return false;
    for (unsigned char c : keyword)
        if (c < 32 || (c > 126 && c < 161)) return false;
    return keyword.find("  ") == std::string::npos;
}

// The text chunks for png_set_text; the first whose keyword PNG does not
// allow, or nullptr.
const PngText* prepare_texts(PngWriterState& s, const PngMetadata& meta) {
    for (const PngText& t : meta.texts) {
        if (!valid_keyword(t.keyword)) return &t;
        png_text text{};
        text.compression = t.international ? (t.compressed ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE)
                                           : (t.compressed ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE);
        text.key = const_cast<char*>(t.keyword.c_str());
        text.text = const_cast<char*>(t.text.c_str());
        text.text_length = t.text.size();
        if (t.international) {
            text.lang = const_cast<char*>(t.language.c_str());
            text.lang_key = const_cast<char*>(t.translated_keyword.c_str());
        }
        s.texts.push_back(text);
    }
    return nullptr;
}

// The private chunk and the chunks kept as they are, each where it must
// stand: before PLTE, or between it and the image data.
void prepare_chunks(PngWriterState& s, const PngMetadata& meta) {
    if (meta.private_data) {
        png_unknown_chunk chunk{};
        std::memcpy(chunk.name, PNG_PRIVATE_CHUNK, 5);
        chunk.data = const_cast<png_byte*>(meta.private_data->data());
        chunk.size = meta.private_data->size();
        chunk.location = PNG_HAVE_IHDR;
        s.unknown.push_back(chunk);
    }
    for (const PngChunk& c : meta.chunks) {
        png_unknown_chunk chunk{};
        std::memcpy(chunk.name, c.type, 4);
        chunk.data = const_cast<png_byte*>(c.data.data());
        chunk.size = c.data.size();
        chunk.location = png_chunk_before_palette(c.type) ? PNG_HAVE_IHDR : PNG_HAVE_PLTE;
        s.unknown.push_back(chunk);
    }
}

}   // namespace

const char* png_write_strerror(PngWriteError error) {
#define QLX_PNG_WRITE_TEXT(name, text) text,
    static constexpr const char* TEXTS[] = {PNG_WRITE_ERROR_LIST(QLX_PNG_WRITE_TEXT)};
#undef QLX_PNG_WRITE_TEXT
    const auto i = size_t(error);
    return i < std::size(TEXTS) ? TEXTS[i] : "unknown failure";
}

PngWriteError png_writer_open(PngWriter& writer, FILE* out, const PngInfo& info, const PngMetadata& meta,
                              const PngWriteOptions& options) {
    writer.state = std::make_unique<PngWriterState>();
    PngWriterState& s = *writer.state;
    if (info.width == 0 || info.height == 0) return fail(writer, PngWriteError::no_pixels);
    if (info.color == PngColor::grey_alpha || info.interlaced || info.bit_depth != 8)
        return fail(writer, PngWriteError::bad_layout);
    if (info.color == PngColor::palette) {
        if (info.palette.empty() || info.palette.size() > 256) return fail(writer, PngWriteError::bad_palette);
        size_t last_alpha = 0;
        for (size_t i = 0; i < info.palette.size(); ++i) {
            const auto& e = info.palette[i];
            s.palette.push_back(png_color{e[0], e[1], e[2]});
            if (e[3] != 255) last_alpha = i + 1;
        }
        for (size_t i = 0; i < last_alpha; ++i) s.alpha.push_back(info.palette[i][3]);
    }
    if (const PngText* bad = prepare_texts(s, meta)) return fail(writer, PngWriteError::bad_keyword, {bad->keyword});
    prepare_chunks(s, meta);
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
    if (s.png == nullptr) return fail(writer, PngWriteError::out_of_memory);
    s.info = png_create_info_struct(s.png);
    if (s.info == nullptr) return fail(writer, PngWriteError::out_of_memory);
    if (!write_header(s, out, info, meta, options)) return fail_with_libpng(writer);
    const uint32_t bpp = pixel_bytes(info.color);
    PngDeflateOptions packing;
    packing.level = options.level;
    packing.threads = options.threads;
    packing.adaptive_filter = options.adaptive_filter && info.color != PngColor::palette;
    const PngDeflateResult started =
        png_deflate_start(s.deflate, size_t(info.width) * bpp, bpp, info.height, packing, write_idat, &s);
    if (started != PngDeflateResult::ok) return deflate_failed(writer, started);
    s.rows_left = info.height;
    return PngWriteError::ok;
}

PngWriteError png_writer_row(PngWriter& writer, const uint8_t* row) {
    if (!writer.state || writer.state->failed || writer.state->png == nullptr)
        return fail(writer, PngWriteError::not_ready);
    if (writer.state->rows_left == 0) return fail(writer, PngWriteError::too_many_rows);
    const PngDeflateResult r = png_deflate_row(writer.state->deflate, row);
    if (r != PngDeflateResult::ok) return deflate_failed(writer, r);
    --writer.state->rows_left;
    return PngWriteError::ok;
}

PngWriteError png_writer_finish(PngWriter& writer) {
    if (!writer.state || writer.state->failed || writer.state->png == nullptr)
        return fail(writer, PngWriteError::not_ready);
    if (writer.state->rows_left != 0) return fail(writer, PngWriteError::rows_missing);
    const PngDeflateResult r = png_deflate_finish(writer.state->deflate);
    if (r != PngDeflateResult::ok) return deflate_failed(writer, r);
    if (!write_end(*writer.state)) return fail_with_libpng(writer);
    return PngWriteError::ok;
}

// Reading PNG files with libpng: the header and chunks, the transformations
// to 8-bit rows, the rows and the chunks behind the image data.  Every
// libpng call runs under a setjmp of its own function, which holds no
// object that needs destroying, so an error jumps only over plain data.
#include "convert/png_reader.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

struct PngReaderState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end = nullptr;
    char message[200] = {};
    PngLimits limits;
    PngRowFormat format = PngRowFormat::rgb8;
    uint32_t next_row = 0;
    bool started = false;
    bool failed = false;
    // where the byte stream stands in its chunks (read_data follows them)
    uint8_t head[8] = {};
    unsigned head_bytes = 0;
    uint64_t chunk_left = 0;               // data and CRC of the current chunk not yet read
    uint64_t inflatable = 0;               // the most the compressed text chunks so far can inflate to
    uint64_t held = 0;                     // text and kept chunks moved into meta so far
    PngReader* reader = nullptr;           // where moved chunks go
    std::vector<uint8_t> whole;            // interlaced pictures, decoded
    std::vector<png_bytep> row_pointers;   // into whole
    // Frees the two info structures along with the read structure; either may still be null if
    // opening stopped early. The FILE is not closed here.
    ~PngReaderState() {
        if (png != nullptr) png_destroy_read_struct(&png, &info, &end);
    }
};

PngReader::PngReader() = default;
// Defined here and not inline, because destroying the state needs the complete PngReaderState.
PngReader::~PngReader() = default;

namespace {

// libpng requires that an error handler does not return. The text is copied into the state first,
// cut to 199 characters, because it may lie in a stack buffer of check_chunk that the jump
// abandons. The jump lands in the setjmp of whichever protected function is running.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngReaderState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message != nullptr ? message : "libpng error");
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}   // damaged ancillary chunks are dropped quietly

bool type_is(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool text_kind(const uint8_t* type) { return type_is(type, "tEXt") || type_is(type, "zTXt") || type_is(type, "iTXt"); }

// Ancillary chunks libpng would read itself that are kept as they are
// instead; chunk types libpng does not know are kept too (and sorted out
// when they are moved into meta).
const png_byte KEPT_KNOWN[] = "cHRM\0iCCP\0sRGB\0sPLT\0eXIf\0oFFs\0pCAL\0sCAL";
// Chunk types libpng 1.6 knows.
bool libpng_knows(const uint8_t* type) {
    static const char* const known[] = {"IHDR", "PLTE", "IDAT", "IEND", "bKGD", "cHRM", "eXIf", "gAMA",
                                        "hIST", "iCCP", "iTXt", "oFFs", "pCAL", "pHYs", "sBIT", "sCAL",
                                        "sPLT", "sRGB", "tEXt", "tIME", "tRNS", "zTXt"};
    for (const char* k : known)
        if (type_is(type, k)) return true;
    return false;
}

// Chunks whose data libpng holds for us: text, the private chunk, the kept ones.
bool held_kind(const uint8_t* type) {
    if (text_kind(type) || type_is(type, PNG_PRIVATE_CHUNK)) return true;
    for (size_t i = 0; i + 4 < sizeof KEPT_KNOWN; i += 5)
        if (std::memcmp(type, KEPT_KNOWN + i, 4) == 0) return true;
    return !libpng_knows(type);
}

// Unknown chunks kept whatever their safe-to-copy bit says: colour-space
// and stereo chunks, which say what the samples mean, not how they lie.
bool kept_unknown(const char* type) {
    static const char* const kept[] = {"cICP", "mDCV", "cLLI", "sTER"};
    for (const char* k : kept)
        if (std::memcmp(type, k, 4) == 0) return true;
    return (type[3] & 0x20) != 0;   // safe to copy
}

void note_left_out(PngReader& reader, const std::string& type) {
    if (std::find(reader.left_out.begin(), reader.left_out.end(), type) == reader.left_out.end())
        reader.left_out.push_back(type);
}

// Bytes of text and kept chunks libpng holds in one info structure.
uint64_t held_bytes(png_structp png, png_infop info) {
    uint64_t total = 0;
    png_textp text = nullptr;
    int count = 0;
    // libpng puts the length of an iTXt text in itxt_length and that of the other kinds in
    // text_length, leaving the other one 0, so the sum counts each text once.
    if (png_get_text(png, info, &text, &count) > 0)
        for (int i = 0; i < count; ++i) total += text[i].text_length + text[i].itxt_length;
    png_unknown_chunkp unknown = nullptr;
    const int unknowns = png_get_unknown_chunks(png, info, &unknown);
    for (int i = 0; i < unknowns; ++i) total += unknown[i].size;
    return total;
}

// Moves the text and kept chunks libpng has read into one info structure
// over into meta, and frees libpng's copies.
void move_chunks(png_structp png, png_infop info, PngReaderState& s) {
    PngMetadata& meta = s.reader->meta;
    png_textp text = nullptr;
    int count = 0;
    if (png_get_text(png, info, &text, &count) > 0) {
        for (int i = 0; i < count; ++i) {
            PngText t;
            t.keyword = text[i].key != nullptr ? text[i].key : "";
            const bool international = text[i].compression >= PNG_ITXT_COMPRESSION_NONE;
            const size_t length = international ? text[i].itxt_length : text[i].text_length;
            if (text[i].text != nullptr) t.text.assign(text[i].text, length);
            t.international = international;
            t.compressed =
                text[i].compression == PNG_TEXT_COMPRESSION_zTXt || text[i].compression == PNG_ITXT_COMPRESSION_zTXt;
            if (international && text[i].lang != nullptr) t.language = text[i].lang;
            if (international && text[i].lang_key != nullptr) t.translated_keyword = text[i].lang_key;
            s.held += t.text.size();
            meta.texts.push_back(std::move(t));
        }
        png_free_data(png, info, PNG_FREE_TEXT, -1);
    }
    png_unknown_chunkp unknown = nullptr;
    const int unknowns = png_get_unknown_chunks(png, info, &unknown);
    for (int i = 0; i < unknowns; ++i) {
        const char* type = reinterpret_cast<const char*>(unknown[i].name);
        if (std::memcmp(type, PNG_PRIVATE_CHUNK, 4) == 0) {
            if (!meta.private_data) {
                meta.private_data = std::vector<uint8_t>(unknown[i].data, unknown[i].data + unknown[i].size);
                s.held += unknown[i].size;
            }
        } else if (kept_unknown(type) || libpng_knows(unknown[i].name)) {
            PngChunk c;
            std::memcpy(c.type, type, 4);
            c.data.assign(unknown[i].data, unknown[i].data + unknown[i].size);
            s.held += unknown[i].size;
            meta.chunks.push_back(std::move(c));
        } else {
            note_left_out(*s.reader, std::string(type, 4));
        }
    }
    if (unknowns > 0) png_free_data(png, info, PNG_FREE_UNKN, -1);
}

// At each chunk header, before libpng sees its data: libpng only warns
// about a chunk beyond the malloc limit and then reads it whole, keeps any
// number of inflated text chunks and inflates up to its malloc limit from
// each compressed one (text of NUL bytes is inflated and then not kept), so
// the limits are kept here.  Deflate gives at most 1032 bytes a byte.
void check_chunk(png_structp png, PngReaderState& s, uint32_t length) {
    char message[160];
    const uint8_t* type = s.head + 4;
    // the chunk before this one is read: its text and data move into meta
    if (!s.limits.rows_only) {
        bool moved = true;
        try {
            move_chunks(png, s.info, s);
            move_chunks(png, s.end, s);
        } catch (const std::bad_alloc&) {
            moved = false;   // no exception crosses libpng: its own error path instead
        }
        if (!moved) png_error(png, "out of memory for its text and kept chunks");
        if (type_is(type, "hIST")) note_left_out(*s.reader, "hIST");
    }
    if (std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0) {
        s.inflatable += std::min<uint64_t>(uint64_t(length) * 1032, s.limits.max_chunk_bytes);
        if (s.inflatable > s.limits.max_inflated_bytes) {
            std::snprintf(message, sizeof message,
                          "its compressed text chunks can inflate to more than the limit of %llu bytes",
                          static_cast<unsigned long long>(s.limits.max_inflated_bytes));
            png_error(png, message);
        }
    }
    if (held_kind(type) && length > s.limits.max_chunk_bytes) {
        std::snprintf(message, sizeof message, "a %.4s chunk of %u bytes is larger than the limit of %u bytes",
                      reinterpret_cast<const char*>(type), unsigned(length), unsigned(s.limits.max_chunk_bytes));
        png_error(png, message);
    }
    if (s.held + held_bytes(png, s.info) + held_bytes(png, s.end) +
            (held_kind(type) && !s.limits.rows_only ? length : 0) >
        s.limits.max_held_bytes) {
        std::snprintf(message, sizeof message, "its text and private chunks take more than the limit of %llu bytes",
                      static_cast<unsigned long long>(s.limits.max_held_bytes));
        png_error(png, message);
    }
}

// libpng's own reader says only "Read Error" for a file cut short; this one
// tells a short file from a failing read, and follows the chunks.
void read_data(png_structp png, png_bytep data, size_t length) {
    FILE* in = static_cast<FILE*>(png_get_io_ptr(png));
    // A short read ends in png_error, which does not return, so the loop below sees only complete
    // data.
    if (std::fread(data, 1, length, in) != length)
        png_error(png, std::ferror(in) != 0 ? "the file cannot be read to its end" : "the PNG data ends early");
    auto* s = static_cast<PngReaderState*>(png_get_error_ptr(png));
    // One call may bring part of a header, a header, or a piece of a chunk's data, so the position
    // is carried in the state. The stream starts at a chunk's length field because png_reader_open
    // has already taken the 8 signature bytes.
    for (size_t i = 0; i < length;) {
        if (s->chunk_left > 0) {
            const uint64_t take = std::min<uint64_t>(s->chunk_left, length - i);
            s->chunk_left -= take;
            i += size_t(take);
            continue;
        }
        s->head[s->head_bytes++] = data[i++];
        if (s->head_bytes < 8) continue;
        s->head_bytes = 0;
        // The length is stored high byte first; the type follows in head[4] to head[7].
        const uint32_t chunk_length =
            uint32_t(s->head[0]) << 24 | uint32_t(s->head[1]) << 16 | uint32_t(s->head[2]) << 8 | s->head[3];
        // The 4 extra bytes are the CRC: IHDR with its 13 data bytes leaves 17 to pass over. The
        // sum is 64-bit so that a length near the 32-bit maximum cannot wrap to a small number.
        s->chunk_left = uint64_t(chunk_length) + 4;
        check_chunk(png, *s, chunk_length);
    }
}

PngReadError fail(PngReader& reader, PngReadError error, std::vector<std::string> details = {}) {
    reader.error = error;
    reader.details = std::move(details);
    if (reader.state) reader.state->failed = true;
    return error;
}

PngReadError fail_with_libpng(PngReader& reader) {
    std::string text = reader.state->message;
    if (text.empty()) return fail(reader, PngReadError::damaged);
    return fail(reader, PngReadError::libpng, {text});
}

PngColor color_of(int type) {
    switch (type) {
        case PNG_COLOR_TYPE_GRAY:
            return PngColor::grey;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return PngColor::grey_alpha;
        case PNG_COLOR_TYPE_PALETTE:
            return PngColor::palette;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return PngColor::rgba;
        default:
            return PngColor::rgb;
    }
}

// The protected part of opening: signature, chunks up to the image data.
bool read_header(PngReaderState& s, FILE* in) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_set_read_fn(s.png, in, read_data);
    // libpng's own size check only says "Invalid IHDR data"; the size is
    // checked against the limits once the header is read, before any row.
    png_set_user_limits(s.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(s.png, s.limits.max_chunk_bytes);
    // Ancillary chunks with no use here (hIST) are skipped unread; the
    // colour-space, Exif and other chunks png2qlx carries along are kept
    // as they are, within the limits of what is held.
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    if (!s.limits.rows_only) {
        static const png_byte used[] = "bKGD\0gAMA\0pHYs\0sBIT\0tIME\0tEXt\0zTXt\0iTXt";
        png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_AS_DEFAULT, used, int(sizeof used / 5));
        png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_ALWAYS, KEPT_KNOWN, int(sizeof KEPT_KNOWN / 5));
        png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_ALWAYS,
                                    reinterpret_cast<png_const_bytep>(PNG_PRIVATE_CHUNK), 1);
        png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);   // the unknown ones
    }
    png_read_info(s.png, s.info);
    return true;
}

// Chunks of one info structure into meta (later chunks add to earlier ones).
void collect_chunks(png_structp png, png_infop info, PngReaderState& s) {
    png_timep time = nullptr;
    if (png_get_tIME(png, info, &time) != 0 && time != nullptr)
        s.reader->meta.time = PngTime{time->year, time->month, time->day, time->hour, time->minute, time->second};
    move_chunks(png, info, s);
}

// The chunks that stand before the image data only.
void collect_header_chunks(png_structp png, png_infop info, PngReaderState& s) {
    PngReader& reader = *s.reader;
    PngMetadata& meta = reader.meta;
    png_color_16p background = nullptr;
    if (png_get_bKGD(png, info, &background) != 0 && background != nullptr)
        meta.background =
            PngColorValue{background->index, background->gray, background->red, background->green, background->blue};
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit) != 0) meta.physical = PngPhysical{x, y, unit == PNG_RESOLUTION_METER};
    png_fixed_point gamma = 0;
    if (png_get_gAMA_fixed(png, info, &gamma) != 0 && gamma > 0) meta.gamma = uint32_t(gamma);
    png_color_8p bits = nullptr;
    if (png_get_sBIT(png, info, &bits) != 0 && bits != nullptr) {
        const bool grey = reader.info.color == PngColor::grey || reader.info.color == PngColor::grey_alpha;
        meta.significant_bits = std::array<uint8_t, 4>{grey ? bits->gray : bits->red, grey ? uint8_t(0) : bits->green,
                                                       grey ? uint8_t(0) : bits->blue, bits->alpha};
    }
    png_colorp palette = nullptr;
    int entries = 0;
    if (reader.info.color == PngColor::palette && png_get_PLTE(png, info, &palette, &entries) != 0) {
        for (int i = 0; i < entries; ++i)
            reader.info.palette.push_back({palette[i].red, palette[i].green, palette[i].blue, 255});
    }
    png_bytep alpha = nullptr;
    int transparent = 0;
    png_color_16p key = nullptr;
    if (png_get_tRNS(png, info, &alpha, &transparent, &key) != 0) {
        if (reader.info.color == PngColor::palette && alpha != nullptr) {
            for (int i = 0; i < transparent && size_t(i) < reader.info.palette.size(); ++i)
                reader.info.palette[size_t(i)][3] = alpha[i];
        } else if (key != nullptr) {
            reader.info.transparent = PngColorValue{0, key->gray, key->red, key->green, key->blue};
        }
    }
    if (!s.limits.rows_only) collect_chunks(png, info, s);
}

// True for an alpha channel, a colour key or a palette entry that is not fully opaque. It needs
// the palette and tRNS already collected.
bool has_alpha(const PngInfo& info) {
    if (info.color == PngColor::grey_alpha || info.color == PngColor::rgba) return true;
    if (info.transparent) return true;
    for (const auto& entry : info.palette)
        if (entry[3] != 255) return true;
    return false;
}

// The protected part of starting: transformations, and the whole picture
// of an interlaced one.
bool start_rows(PngReaderState& s, const PngInfo& info, uint32_t row_bytes, size_t* got_row_bytes) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_structp png = s.png;
    const bool alpha_channel = info.color == PngColor::grey_alpha || info.color == PngColor::rgba;
    switch (s.format) {
        case PngRowFormat::index8:
            // Packing gives each index its own byte without scaling it: the 4-bit index 5 stays 5.
            if (info.bit_depth < 8) png_set_packing(png);
            break;
        case PngRowFormat::grey8:
            // Unlike packing, this scales to the full range: the 4-bit grey 5 becomes 85, and 15
            // becomes 255.
            if (info.bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
            if (alpha_channel) png_set_strip_alpha(png);
            break;
        case PngRowFormat::rgb8:
            if (info.color == PngColor::palette || info.bit_depth < 8) png_set_expand(png);
            if (info.color == PngColor::grey || info.color == PngColor::grey_alpha) png_set_gray_to_rgb(png);
            // png_set_expand also turns tRNS into an alpha channel, which has to go again to keep
            // 3 bytes a pixel.
            if (alpha_channel || info.transparent || info.color == PngColor::palette) png_set_strip_alpha(png);
            break;
        case PngRowFormat::rgba8:
            png_set_expand(png);   // palette to RGB, small grey to 8 bits, tRNS to alpha
            if (info.color == PngColor::grey || info.color == PngColor::grey_alpha) png_set_gray_to_rgb(png);
            // Adds an opaque alpha only where the picture has none by then, so every pixel comes
            // out as 4 bytes.
            png_set_add_alpha(png, 0xffff, PNG_FILLER_AFTER);
            break;
    }
    // Scales with rounding instead of cutting off the low byte: the 16-bit sample 255 becomes 1,
    // where cutting would give 0.
    if (info.bit_depth == 16) png_set_scale_16(png);
    // Gives 7 passes for an interlaced picture and 1 otherwise. It must come before
    // png_read_update_info, which fixes the transformations and the row size.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, s.info);
    *got_row_bytes = png_get_rowbytes(png, s.info);
    // Checked before any row is decoded, because the buffers are sized for row_bytes and a longer
    // row would write past them.
    if (*got_row_bytes != row_bytes) return true;   // the caller refuses it
    if (passes > 1) {
        // png_reader_start has already sized both vectors; growing them here would put allocation
        // under the setjmp. libpng goes over these rows once per pass, so they must all stay in
        // place until the last one.
        for (uint32_t y = 0; y < info.height; ++y) s.row_pointers[y] = s.whole.data() + size_t(y) * row_bytes;
        png_read_image(png, s.row_pointers.data());
    }
    return true;
}

bool read_one_row(PngReaderState& s, uint8_t* row) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_read_row(s.png, row, nullptr);
    return true;
}

// Reads on to IEND and puts the chunks it meets into end. The image data must have been read
// completely before.
bool read_end(PngReaderState& s) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_read_end(s.png, s.end);
    return true;
}

}   // namespace

const char* png_read_strerror(PngReadError error) {
#define QLX_PNG_READ_TEXT(name, text) text,
    static constexpr const char* TEXTS[] = {PNG_READ_ERROR_LIST(QLX_PNG_READ_TEXT)};
#undef QLX_PNG_READ_TEXT
    const auto i = size_t(error);
    return i < std::size(TEXTS) ? TEXTS[i] : "unknown failure";
}

PngReadError png_reader_open(PngReader& reader, FILE* in, const PngLimits& limits) {
    reader.state = std::make_unique<PngReaderState>();
    PngReaderState& s = *reader.state;
    s.limits = limits;
    s.reader = &reader;
    unsigned char signature[8];
    if (std::fread(signature, 1, 8, in) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return fail(reader, PngReadError::not_png);
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
    if (s.png == nullptr) return fail(reader, PngReadError::out_of_memory);
    s.info = png_create_info_struct(s.png);
    s.end = png_create_info_struct(s.png);
    if (s.info == nullptr || s.end == nullptr) return fail(reader, PngReadError::out_of_memory);
    png_set_sig_bytes(s.png, 8);
    if (!read_header(s, in)) return fail_with_libpng(reader);
    PngInfo& info = reader.info;
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    info.width = width;
    info.height = height;
    info.bit_depth = uint8_t(depth);
    info.color = color_of(type);
    info.interlaced = interlace != PNG_INTERLACE_NONE;
    if (width > s.limits.max_width || height > s.limits.max_height)
        return fail(reader, PngReadError::too_large,
                    {std::to_string(width), std::to_string(height), std::to_string(s.limits.max_width),
                     std::to_string(s.limits.max_height)});
    collect_header_chunks(s.png, s.info, s);
    if (info.color == PngColor::palette && info.palette.empty()) return fail(reader, PngReadError::no_palette);
    return PngReadError::ok;
}

// The format that drops no transparency. A palette picture stays index8 even with transparent
// entries, since their alpha is in info.palette; grey with an alpha channel or colour key becomes
// rgba8, as there is no row format for grey with alpha.
PngRowFormat png_natural_format(const PngInfo& info) {
    if (info.color == PngColor::palette) return PngRowFormat::index8;
    if (has_alpha(info)) return PngRowFormat::rgba8;
    return info.color == PngColor::grey ? PngRowFormat::grey8 : PngRowFormat::rgb8;
}

PngReadError png_reader_start(PngReader& reader, PngRowFormat format) {
    if (!reader.state || reader.state->png == nullptr || reader.state->failed || reader.state->started)
        return fail(reader, PngReadError::not_ready);
    PngReaderState& s = *reader.state;
    const PngInfo& info = reader.info;
    const bool grey = info.color == PngColor::grey || info.color == PngColor::grey_alpha;
    if ((format == PngRowFormat::index8 && info.color != PngColor::palette) || (format == PngRowFormat::grey8 && !grey))
        return fail(reader, PngReadError::wrong_format);
    s.format = format;
    s.started = true;
    std::string lost;
    if (info.bit_depth == 16) lost = "16-bit samples reduced to 8 bits";
    if (format != PngRowFormat::rgba8 && format != PngRowFormat::index8 && has_alpha(info))
        lost += std::string(lost.empty() ? "" : ", ") + "transparency dropped";
    reader.lost = lost;
    const uint64_t row_bytes = uint64_t(info.width) * png_row_format_bytes(format);
    if (info.interlaced) {
        const uint64_t total = row_bytes * info.height;
        if (total > s.limits.max_interlaced_bytes)
            return fail(reader, PngReadError::interlaced_too_large,
                        {std::to_string(total), std::to_string(s.limits.max_interlaced_bytes)});
        try {
            s.whole.resize(size_t(total));
            s.row_pointers.resize(info.height);
        } catch (const std::bad_alloc&) {
            return fail(reader, PngReadError::interlaced_out_of_memory);
        }
    }
    size_t got = 0;
    if (!start_rows(s, info, uint32_t(row_bytes), &got)) return fail_with_libpng(reader);
    if (got != row_bytes) return fail(reader, PngReadError::row_layout);
    return PngReadError::ok;
}

PngReadError png_reader_row(PngReader& reader, uint8_t* row) {
    if (!reader.state || !reader.state->started || reader.state->failed) return fail(reader, PngReadError::not_ready);
    PngReaderState& s = *reader.state;
    if (s.next_row >= reader.info.height) return fail(reader, PngReadError::no_more_rows);
    const size_t row_bytes = size_t(reader.info.width) * png_row_format_bytes(s.format);
    if (!s.whole.empty() || (reader.info.interlaced && row_bytes == 0)) {
        if (row_bytes > 0) std::memcpy(row, s.whole.data() + size_t(s.next_row) * row_bytes, row_bytes);
    } else if (!read_one_row(s, row)) {
        return fail_with_libpng(reader);
    }
    ++s.next_row;
    return PngReadError::ok;
}

PngReadError png_reader_finish(PngReader& reader) {
    if (!reader.state || !reader.state->started || reader.state->failed) return fail(reader, PngReadError::not_ready);
    PngReaderState& s = *reader.state;
    if (s.next_row != reader.info.height) return fail(reader, PngReadError::rows_left);
    if (!read_end(s)) return fail_with_libpng(reader);
    if (!s.limits.rows_only) collect_chunks(s.png, s.end, s);
    return PngReadError::ok;
}

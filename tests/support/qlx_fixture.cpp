// Test fixtures: QLX files assembled byte by byte, photo-like pixels, and a
// reference run-length encoder and decoder.
#include "tests/support/qlx_fixture.h"

#include <algorithm>
#include <cstring>

namespace fixture {

void put_u8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
// The value is cut to its low 16 bits, so 0x12345 is stored as 45 23. Callers can pass wider sums
// without a cast.
void put_u16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put_u32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Exactly width bytes are appended. Text of width bytes or more is cut there and gets no closing
// zero, which is why the 17-character default signature fills its field in build() completely.
void put_text(Bytes& b, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) b.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}
// Reading through at() makes an offset past the end throw std::out_of_range instead of returning
// stray bytes.
uint16_t get_u16(const Bytes& b, size_t at) { return uint16_t(b.at(at) | (b.at(at + 1) << 8)); }
uint32_t get_u32(const Bytes& b, size_t at) {
    // Each byte is widened to 32 bits before its shift, because a byte of 0x80 or more shifted by
    // 24 would not fit a signed int.
    return uint32_t(b.at(at)) | (uint32_t(b.at(at + 1)) << 8) | (uint32_t(b.at(at + 2)) << 16) |
           (uint32_t(b.at(at + 3)) << 24);
}

// Rounds bits up to whole bytes: 8 gives 1, 15 and 16 give 2, 24 gives 3, and 0 gives 0.
static uint32_t bpp_of(uint8_t depth) { return (depth + 7u) / 8u; }

// Writes 495 bytes whatever extension_size says, so a test can store a wrong size without moving
// later sections. The count must stay equal to the step build() adds in its first pass. The three
// offsets come from the layout, not from the Extension.
static void put_extension(Bytes& b, const Extension& e, uint32_t cc, uint32_t stamp, uint32_t scan) {
    put_u16(b, e.extension_size);
    put_text(b, e.author_name, 41);
    for (const auto& line : e.author_comments) put_text(b, line, 81);
    for (uint16_t v : e.date_time) put_u16(b, v);
    put_text(b, e.job_name, 41);
    for (uint16_t v : e.job_time) put_u16(b, v);
    put_text(b, e.software_id, 41);
    put_u16(b, e.software_version);
    put_u8(b, e.version_letter);
    put_u32(b, e.key_color);
    put_u16(b, e.aspect_numerator);
    put_u16(b, e.aspect_denominator);
    put_u16(b, e.gamma_numerator);
    put_u16(b, e.gamma_denominator);
    put_u32(b, cc);
    put_u32(b, stamp);
    put_u32(b, scan);
    put_u8(b, e.alpha_attributes);
}

// The picture part is written straight through, then the trailer in two passes: the first computes
// offsets, the second writes. Two are needed because the directory and the extension store offsets
// of sections that t.order may place after them. Both passes must use the same conditions and
// sizes, or every later offset is wrong. With a raw 2x2 24-bit image, no id and full_trailer(),
// data spans 18 to 30, blocks start at 30 and 37, the directory at 337 and the footer at 15200.
Bytes build(const Image& image, Layout* layout) {
    Bytes b;
    Layout lay;
    const Header& h = image.header;
    // The override lets the stored length disagree with the id bytes that are really written
    // below.
    put_u8(b, h.id_length_override ? h.id_length : uint32_t(image.id.size()));
    put_u8(b, h.color_map_type);
    put_u8(b, h.image_type);
    put_u16(b, h.color_map_origin);
    put_u16(b, h.color_map_length);
    put_u8(b, h.color_map_entry_size);
    put_u16(b, h.x_origin);
    put_u16(b, h.y_origin);
    put_u16(b, h.width);
    put_u16(b, h.height);
    put_u8(b, h.pixel_depth);
    put_u8(b, h.image_descriptor);
    b.insert(b.end(), image.id.begin(), image.id.end());
    b.insert(b.end(), image.color_map.begin(), image.color_map.end());
    lay.image_data_offset = uint32_t(b.size());
    b.insert(b.end(), image.image_data.begin(), image.image_data.end());
    lay.image_data_end = uint32_t(b.size());

    if (image.trailer) {
        const Trailer& t = *image.trailer;
        // First pass: where each section goes.
        uint32_t at = uint32_t(b.size());
        for (Section s : t.order) {
            switch (s) {
                case Section::developer_blocks:
                    for (const auto& blk : t.developer_blocks) {
                        lay.developer_block_offsets.push_back(at);
                        at += uint32_t(blk.data.size());
                    }
                    break;
                case Section::developer_directory:
                    // Blocks bring a directory with them even when the flag is off; the flag
                    // matters only for an empty directory of two bytes.
                    if (t.developer_directory || !t.developer_blocks.empty()) {
                        lay.developer_directory = at;
                        // A 16-bit count, then ten bytes per block: tag 2, offset 4, size 4. Two
                        // blocks take 22 bytes.
                        at += 2 + 10 * uint32_t(t.developer_blocks.size());
                    }
                    break;
                case Section::scan_lines:
                    if (t.scan_lines) {
                        lay.scan_lines = at;
                        at += 4 * uint32_t(t.scan_lines->size());
                    }
                    break;
                case Section::stamp:
                    if (t.stamp) {
                        lay.stamp = at;
                        at += 2 + uint32_t(t.stamp->pixels.size());
                    }
                    break;
                case Section::color_correction:
                    if (t.color_correction) {
                        lay.color_correction = at;
                        at += 2 * uint32_t(t.color_correction->size());
                    }
                    break;
                case Section::extension:
                    if (t.extension) {
                        lay.extension = at;
                        // The fixed byte count of put_extension(), not
                        // t.extension->extension_size.
                        at += 495;
                    }
                    break;
            }
        }
        // Second pass: the bytes.
        for (Section s : t.order) {
            switch (s) {
                case Section::developer_blocks:
                    for (const auto& blk : t.developer_blocks) b.insert(b.end(), blk.data.begin(), blk.data.end());
                    break;
                case Section::developer_directory:
                    // The offset doubles as the presence flag. It cannot be 0 for a section that
                    // was placed, since at least the 18-byte header comes before it.
                    if (lay.developer_directory) {
                        put_u16(b, uint32_t(t.developer_blocks.size()));
                        for (size_t i = 0; i < t.developer_blocks.size(); ++i) {
                            put_u16(b, t.developer_blocks[i].tag);
                            // When t.order leaves out developer_blocks, no offsets were recorded,
                            // and the entries get offset 0 with their tags and sizes intact.
                            put_u32(b, lay.developer_block_offsets.size() > i ? lay.developer_block_offsets[i] : 0);
                            put_u32(b, uint32_t(t.developer_blocks[i].data.size()));
                        }
                    }
                    break;
                case Section::scan_lines:
                    // The table goes out as given and is not checked against the image data, so it
                    // has to be computed for this very image beforehand.
                    if (t.scan_lines)
                        for (uint32_t v : *t.scan_lines) put_u32(b, v);
                    break;
                case Section::stamp:
                    if (t.stamp) {
                        put_u8(b, t.stamp->width);
                        put_u8(b, t.stamp->height);
                        b.insert(b.end(), t.stamp->pixels.begin(), t.stamp->pixels.end());
                    }
                    break;
                case Section::color_correction:
                    if (t.color_correction)
                        for (uint16_t v : *t.color_correction) put_u16(b, v);
                    break;
                case Section::extension:
                    // Sections that are absent or not in t.order still have 0 in the layout, and
                    // that 0 is what the extension stores for them.
                    if (t.extension) put_extension(b, *t.extension, lay.color_correction, lay.stamp, lay.scan_lines);
                    break;
            }
        }
        lay.footer = uint32_t(b.size());
        // The footer is 26 bytes: two offsets of 4, the signature of 17 and one end byte. It is
        // always last, whatever t.order says.
        put_u32(b, lay.extension);
        put_u32(b, lay.developer_directory);
        put_text(b, t.signature, 17);
        put_u8(b, t.signature_end);
    }
    if (layout) *layout = lay;
    return b;
}

namespace {
struct Rng {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};
}   // namespace

Bytes photo_pixels(uint32_t width, uint32_t height, uint32_t bpp, uint32_t seed) {
    Bytes px;
    px.reserve(size_t(width) * height * bpp);
    // The generator is xorshift, where a zero state would stay zero. The added constant keeps seed
    // 0 from producing one.
    Rng rng{seed * 2654435761u + 12345u};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t r, g, b;
            // At height 64 the band covers rows 28 to 31, and at height 8 only row 3. Being as
            // wide as the picture, its colour carries on over line ends, which gives the encoder
            // runs to cross lines with. Lower pictures have no band.
            const bool band = height >= 8 && y >= height * 9 / 20 && y < height / 2;   // flat full-width rows
            if (band) {
                r = 40;
                g = 90;
                b = 160;
            } else if (x < width / 3) {   // smooth gradients
                r = (x * 255) / (width ? width : 1);
                g = (y * 255) / (height ? height : 1);
                // No zero check is needed here: inside the loops both width and height are at
                // least 1.
                b = ((x + y) * 127) / (width + height);
            } else if (x < width / 2) {   // flat area
                r = 200;
                g = 180;
                b = 40;
            } else if (x < width * 3 / 4) {   // fine detail: stripes and checks
                const bool on = ((x / 2) ^ (y / 3)) & 1;
                r = on ? 250 : 10;
                g = on ? 240 : 20;
                b = (x * 7 + y * 3) & 0xFF;
            } else {   // noise over a gradient
                // One number is drawn per noise pixel and three separate bit groups of it are
                // used, one per channel. Drawing more or fewer would change every later noise
                // pixel for the same seed.
                const uint32_t n = rng.next();
                r = ((y * 200) / (height ? height : 1) + (n & 31)) & 0xFF;
                g = (120 + ((n >> 8) & 63)) & 0xFF;
                b = ((x * 100) / (width ? width : 1) + ((n >> 16) & 15)) & 0xFF;
            }
            switch (bpp) {
                case 1:
                    // The weights add up to 100, so the result stays within 0 to 255. The flat
                    // colour 200, 180, 40 gives 17060 / 100 = 170.
                    px.push_back(uint8_t((r * 30 + g * 59 + b * 11) / 100));
                    break;
                case 2: {
                    // Each channel keeps its upper five bits. The flat colour becomes 25, 22, 5,
                    // packed as 0x66C5; the band colour packs to 0x1574 and, with the top bit,
                    // 0x9574.
                    const uint32_t w = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3) | (band ? 0x8000u : 0u);
                    put_u16(px, w);
                    break;
                }
                case 3:
                    px.push_back(uint8_t(b));
                    px.push_back(uint8_t(g));
                    px.push_back(uint8_t(r));
                    break;
                case 4:
                    px.push_back(uint8_t(b));
                    px.push_back(uint8_t(g));
                    px.push_back(uint8_t(r));
                    // Alpha falls from 255 at the left edge; at width 64 it is 176 at x = 20. The
                    // test looks at x alone, so the ramp also runs through the band rows.
                    px.push_back(uint8_t(x < width / 3 ? 255 - (x * 255) / (width ? width : 1) : 255));   // alpha
                    break;
                default:
                    for (uint32_t i = 0; i < bpp; ++i) px.push_back(uint8_t(r + i));
            }
        }
    }
    return px;
}

// Greedy: at each position a run of two or more equal pixels becomes a run packet, otherwise
// pixels are gathered into a raw packet until the next equal pair. One-byte pixels A B C C C give
// 01 A B, then 82 C. A picture with zero width or height gives no packets.
Bytes rle_encode(const Bytes& pixels, uint32_t width, uint32_t height, uint32_t bpp, bool per_line) {
    Bytes out;
    const size_t total = size_t(width) * height;
    // data() + offset, not &pixels[offset]: pixels of no bytes leave the vector empty
    const uint8_t* px = pixels.data();
    auto same = [&](size_t a, size_t b) { return bpp == 0 || std::memcmp(px + a * bpp, px + b * bpp, bpp) == 0; };
    size_t pos = 0;
    while (pos < total) {
        // Index just past the current line: at width 10, position 13 gives 20. Neither kind of
        // packet may reach beyond it.
        const size_t limit = per_line ? (pos / width + 1) * size_t(width) : total;
        size_t run = 1;
        while (pos + run < limit && run < 128 && same(pos, pos + run)) ++run;
        if (run >= 2) {
            // The high bit marks a run and the low seven bits hold the count less one, so 128 is
            // the most a packet can carry. 300 equal pixels in one stream become headers FF, FF
            // and AB.
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), px + pos * bpp, px + pos * bpp + bpp);
            pos += run;
            continue;
        }
        // Pixel pos is already known not to start a run. The loop stops before a pixel that equals
        // its successor, leaving that pair to open the next run packet.
        size_t n = 1;
        while (pos + n < limit && n < 128 && !(pos + n + 1 < limit && same(pos + n, pos + n + 1))) ++n;
        out.push_back(uint8_t(n - 1));
        out.insert(out.end(), px + pos * bpp, px + pos * bpp + n * bpp);
        pos += n;
    }
    return out;
}

// Counts pixels, not bytes, and stops as soon as the picture is full, so trailing packets are not
// read. After a false return, pixels holds what was decoded up to then. It is cleared at the
// start, so it must not be the same vector as packets.
bool rle_decode(const Bytes& packets, uint32_t width, uint32_t height, uint32_t bpp, Bytes& pixels) {
    const size_t total = size_t(width) * height;
    pixels.clear();
    pixels.reserve(total * bpp);
    size_t at = 0, count = 0;
    while (count < total) {
        if (at >= packets.size()) return false;
        const uint8_t h = packets[at++];
        const size_t n = (h & 0x7F) + 1u;
        // A last packet may claim more pixels than are left; the surplus is dropped.
        const size_t keep = std::min(n, total - count);
        if (h & 0x80) {
            if (at + bpp > packets.size()) return false;
            for (size_t i = 0; i < keep; ++i) pixels.insert(pixels.end(), &packets[at], &packets[at] + bpp);
            at += bpp;
        } else {
            // All n pixels must be present in the data, including those dropped by keep.
            if (at + n * bpp > packets.size()) return false;
            pixels.insert(pixels.end(), &packets[at], &packets[at] + keep * bpp);
            at += n * bpp;
        }
        count += keep;
    }
    return true;
}

// The data is not compared with the size in the header, so a test can pass too little or too much.
Image image_with_data(uint8_t image_type, uint8_t pixel_depth, uint16_t width, uint16_t height, Bytes image_data) {
    Image img;
    img.header.image_type = image_type;
    img.header.pixel_depth = pixel_depth;
    img.header.width = width;
    img.header.height = height;
    img.image_data = std::move(image_data);
    return img;
}

Image make_image(uint8_t image_type, uint8_t pixel_depth, uint16_t width, uint16_t height, uint32_t seed) {
    Image img;
    Header& h = img.header;
    h.image_type = image_type;
    h.pixel_depth = pixel_depth;
    h.width = width;
    h.height = height;
    h.image_descriptor = pixel_depth == 32 ? 0x08 : pixel_depth == 16 ? 0x01 : 0x00;
    // The low three bits are the same for a type and its packed form: 1 and 9 both give 1 and so
    // both get the colour map.
    const uint8_t base = image_type & 0x07;
    if (base == 1) {
        h.color_map_type = 1;
        h.color_map_length = 256;
        h.color_map_entry_size = 24;
        // Entry 100 is blue 44 (300 wrapped), green 155, red 100.
        for (uint32_t i = 0; i < 256; ++i) {   // blue, green, red
            put_u8(img.color_map, (i * 3) & 0xFF);
            put_u8(img.color_map, 255 - i);
            put_u8(img.color_map, i);
        }
    }
    const uint32_t bpp = bpp_of(pixel_depth);
    Bytes px = photo_pixels(width, height, bpp, seed);
    // Packing per line makes each line begin with its own packet, so scan_line_offsets() finds an
    // exact start for each.
    img.image_data = image_type >= 9 && image_type <= 11 ? rle_encode(px, width, height, bpp, true) : std::move(px);
    return img;
}

// Offsets of each scan line's first packet (or raw bytes) in the file.
static std::vector<uint32_t> scan_line_offsets(const Image& image) {
    const Header& h = image.header;
    const uint32_t bpp = bpp_of(h.pixel_depth);
    // Mirrors the order in build(): header of 18 bytes, id, colour map. It uses the real sizes,
    // not the lengths stated in the header.
    const uint32_t start = 18 + uint32_t(image.id.size()) + uint32_t(image.color_map.size());
    std::vector<uint32_t> offsets;
    if (!(h.image_type >= 9 && h.image_type <= 11)) {
        for (uint32_t y = 0; y < h.height; ++y) offsets.push_back(start + y * h.width * bpp);
        return offsets;
    }
    // Both counters carry over from line to line, so the packets are walked once in total.
    size_t at = 0, count = 0;
    const Bytes& d = image.image_data;
    for (uint32_t y = 0; y < h.height; ++y) {
        const size_t line_start = size_t(y) * h.width;
        while (count < line_start && at < d.size()) {   // walk to the packet holding the line's first pixel
            const uint8_t hd = d[at];
            const size_t n = (hd & 0x7F) + 1u;
            // This packet covers the line's first pixel, so its header is the answer, even if it
            // began on an earlier line. With width 4 and one run of 12, three lines share one
            // offset.
            if (count + n > line_start) break;
            at += 1 + ((hd & 0x80) ? bpp : n * bpp);
            count += n;
        }
        offsets.push_back(start + uint32_t(at));
    }
    return offsets;
}

// Returns the trailer without attaching it. Call it once the image's id, colour map and data are
// final, because the scan-line table holds offsets that depend on them.
Trailer full_trailer(const Image& image) {
    Trailer t;
    Extension e;
    e.author_name = "Ada Quillfeather";
    e.author_comments[0] = "Sample picture for the QLX suite.";
    e.author_comments[1] = "Second comment line.";
    e.date_time[0] = 12;
    e.date_time[1] = 20;
    e.date_time[2] = 2026;
    e.date_time[3] = 21;
    e.date_time[4] = 8;
    e.date_time[5] = 30;
    e.job_name = "Harbour at dusk";
    e.job_time[0] = 1;
    e.job_time[1] = 2;
    e.job_time[2] = 3;
    e.software_id = "Fixture builder";
    e.software_version = 210;
    e.version_letter = 'b';
    // Four different bytes, stored as 10 20 30 40, make a wrong byte order show up.
    e.key_color = 0x40302010;
    e.aspect_numerator = 1;
    e.aspect_denominator = 1;
    e.gamma_numerator = 22;
    e.gamma_denominator = 10;
    e.alpha_attributes = image.header.pixel_depth == 32 ? 3 : 0;
    t.extension = e;
    t.developer_blocks.push_back({1001, Bytes{'d', 'e', 'v', ' ', 'o', 'n', 'e'}});
    Bytes second(300);
    for (size_t i = 0; i < second.size(); ++i) second[i] = uint8_t(i * 7);
    t.developer_blocks.push_back({2002, second});
    t.developer_directory = true;
    t.scan_lines = scan_line_offsets(image);
    const uint32_t bpp = bpp_of(image.header.pixel_depth);
    Stamp st;
    st.width = 64;
    st.height = 64;
    // The stamp has the same bytes per pixel as the image, and a fixed seed, so it does not vary
    // with the main picture's seed.
    st.pixels = photo_pixels(64, 64, bpp, 99);
    t.stamp = st;
    std::vector<uint16_t> cc(1024);
    // The last value is 1023 * 64 = 65472, which still fits 16 bits.
    for (size_t i = 0; i < cc.size(); ++i) cc[i] = uint16_t(i * 64);
    t.color_correction = cc;
    return t;
}

}   // namespace fixture

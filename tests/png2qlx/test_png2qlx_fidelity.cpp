// png2qlx keeps what a PNG says or names what it cannot: 5-5-5 pictures
// only from 5-bit samples, a private record only with its own palette, the
// alpha meaning of a file without extension area, long texts flowed or
// named, the chunks without a QLX field in the developer block (and back
// through qlx2png), the nearest aspect ratio, the refusal of a picture too
// large before its first row, and text held once under a memory limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/png_image.h"
#include "lib/picture_reader.h"
#include "tests/support/peers.h"
#include "tests/support/picture_checks.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

using fixture::Bytes;

namespace {

std::string python(const std::string& script, int* status = nullptr) {
    return peers::shell(peers::python_with_pil() + " - <<'PYEOF'\n" + script + "\nPYEOF\n", status);
}

// PNGs built chunk by chunk: png(w, h, colour type, rows of samples (bytes
// a row, without filter bytes), chunks before the image data, after it).
const char* PNG_MAKER = R"(
import os, struct, zlib
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
def png(w, h, colour, rows, before=b'', after=b'', depth=8):
    ihdr = chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, colour, 0, 0, 0))
    raw = b''.join(b'\0' + bytes(r) for r in rows)
    return b'\x89PNG\r\n\x1a\n' + ihdr + before + chunk(b'IDAT', zlib.compress(raw)) + after + chunk(b'IEND', b'')
def save(name, data):
    open(name, 'wb').write(data)
)";

void make_pngs(const testrun::ScratchDir& dir, const std::string& script) {
    int status = 0;
    const std::string out = python(std::string(PNG_MAKER) + "os.chdir('" + dir.path + "')\n" + script, &status);
    ASSERT_EQ(status, 0) << out;
}

using picture_checks::pil_rgba;

using picture_checks::open_qlx;
using picture_checks::Opened;

std::string text(const char* field) { return std::string(field); }

size_t count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

}   // namespace

// sBIT 5,5,5 (5,5,5,1) gives a 5-5-5 picture only when every sample is a
// widened 5-bit value (and alpha 0 or 255); otherwise the 24 or 32 bits are
// kept, and in every case the pixels come back as they were.
TEST(Png2qlxFidelity, FiveBitPicturesOnlyFromFiveBitSamples) {
    REQUIRE_PEER_PIL();
    testrun::ScratchDir dir;
    make_pngs(dir, R"(
w, h = 40, 30
def five(v): v &= 31; return (v << 3) | (v >> 2)
def rows(channels, value):
    return [[value(x, y, c) for x in range(w) for c in range(channels)] for y in range(h)]
rgb5 = lambda x, y, c: five(x * 3 + y * 5 + c * 7)
photo = lambda x, y, c: (x * 37 + y * 11 + c * 90) % 256
def rgba5(alpha):
    return lambda x, y, c: rgb5(x, y, c) if c < 3 else alpha(x, y)
sbit3 = chunk(b'sBIT', bytes([5, 5, 5]))
sbit4 = chunk(b'sBIT', bytes([5, 5, 5, 1]))
save('rgb_five.png', png(w, h, 2, rows(3, rgb5), sbit3))
save('rgb_photo.png', png(w, h, 2, rows(3, photo), sbit3))
off = rows(3, rgb5); off[7][12] ^= 1
save('rgb_one_off.png', png(w, h, 2, off, sbit3))
save('rgba_five.png', png(w, h, 6, rows(4, rgba5(lambda x, y: 255 if (x + y) % 3 else 0)), sbit4))
save('rgba_half.png', png(w, h, 6, rows(4, rgba5(lambda x, y: 128 if x == 5 else 255)), sbit4))
save('rgba_photo.png', png(w, h, 6, rows(4, photo), sbit4))
)");
    const struct {
        const char* file;
        PixelKind kind;
        int depth;
    } cases[] = {
        {"rgb_five.png", PixelKind::rgb555, 15},   {"rgb_photo.png", PixelKind::rgb24, 24},
        {"rgb_one_off.png", PixelKind::rgb24, 24}, {"rgba_five.png", PixelKind::rgb555, 16},
        {"rgba_half.png", PixelKind::rgba32, 32},  {"rgba_photo.png", PixelKind::rgba32, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto r = testrun::run("png2qlx", {"-o", "out.qlx", c.file}, "", dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Opened q = open_qlx(dir.file("out.qlx"));
        ASSERT_TRUE(q.ok);
        EXPECT_EQ(int(q.info.kind), int(c.kind));
        EXPECT_EQ(q.fields.header.pixel_depth, c.depth);
        ASSERT_EQ(testrun::run("qlx2png", {"-o", "back.png", "out.qlx"}, "", dir.path).status, 0);
        EXPECT_EQ(pil_rgba(dir.file("back.png")), pil_rgba(dir.file(c.file)));
    }
}

// A private record lends its header only when its colour map is exactly the
// PNG's palette: a map that is a prefix of it, or one whose origin runs past
// 65535, leaves the pixels to the PNG's own palette.
TEST(Png2qlxFidelity, PrivateRecordOnlyWithItsOwnPalette) {
    REQUIRE_PEER_PIL();
    testrun::ScratchDir dir;
    // the picture: 256 map entries, pixels at indices 196 to 211
    fixture::Image full = fixture::make_image(1, 8, 16, 16);
    full.image_data.clear();
    for (int i = 0; i < 256; ++i) full.image_data.push_back(uint8_t(196 + i % 16));
    full.trailer = fixture::full_trailer(full);
    dir.write("full.qlx", fixture::build(full));
    ASSERT_EQ(testrun::run("qlx2png", {"full.qlx"}, "", dir.path).status, 0);
    fixture::Image prefix = full;
    prefix.header.color_map_length = 2;
    prefix.color_map.resize(2 * 3);
    fixture::Image high = full;
    high.header.color_map_origin = 65500;
    high.header.color_map_length = 100;
    high.color_map.resize(100 * 3);
    for (const auto& [name, img] : {std::pair<std::string, fixture::Image&>{"prefix", prefix}, {"high", high}}) {
        SCOPED_TRACE(name);
        img.trailer = fixture::full_trailer(img);
        dir.write(name + ".qlx", fixture::build(img));
        ASSERT_EQ(testrun::run("qlx2png", {name + ".qlx"}, "", dir.path).status, 0);
        // full.png's pixels and palette with the other file's record
        make_pngs(dir, R"(
def chunks(d):
    i, out = 8, []
    while i < len(d):
        n = struct.unpack('>I', d[i:i+4])[0]
        out.append((d[i+4:i+8], d[i:i+12+n]))
        i += 12 + n
    return out
record = [c for k, c in chunks(open(')" +
                           name + R"(.png', 'rb').read()) if k == b'qlXT'][0]
d = open('full.png', 'rb').read()
save('spliced.png', d[:8] + b''.join(record if k == b'qlXT' else c for k, c in chunks(d)))
)");
        const auto r = testrun::run("png2qlx", {"-o", "spliced.qlx", "spliced.png"}, "", dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        const Opened q = open_qlx(dir.file("spliced.qlx"));
        ASSERT_TRUE(q.ok);
        EXPECT_EQ(q.fields.header.color_map_origin, 0);
        EXPECT_EQ(q.fields.header.color_map_length, 256);
        ASSERT_EQ(testrun::run("qlx2png", {"-o", "back.png", "spliced.qlx"}, "", dir.path).status, 0);
        EXPECT_EQ(pil_rgba(dir.file("back.png")), pil_rgba(dir.file("full.png")));
    }
}

// A format-2.0 file whose extension area is absent (footer offset 0) or
// lies outside the file: its attribute bits are alpha, and the way through
// PNG writes an extension area that says so.
TEST(Png2qlxFidelity, AlphaMeaningKeptWithoutExtensionArea) {
    testrun::ScratchDir dir;
    fixture::Image img = fixture::make_image(2, 32, 20, 10);
    img.header.image_descriptor = 8;
    img.trailer = fixture::Trailer{};   // a footer, offsets 0
    const Bytes absent = fixture::build(img);
    Bytes outside = absent;
    const size_t footer = outside.size() - 26;
    outside[footer + 3] = 0x7F;   // an extension offset far past the end
    for (const auto& [name, bytes] : {std::pair<const char*, const Bytes&>{"absent", absent}, {"outside", outside}}) {
        SCOPED_TRACE(name);
        dir.write("in.qlx", bytes);
        const Opened in = open_qlx(dir.file("in.qlx"));
        ASSERT_TRUE(in.ok);
        ASSERT_TRUE(in.fields.format_2);
        ASSERT_FALSE(in.fields.has_extension);
        ASSERT_TRUE(in.info.alpha_used);
        ASSERT_EQ(testrun::run("qlx2png", {"-o", "mid.png", "in.qlx"}, "", dir.path).status, 0);
        const auto r = testrun::run("png2qlx", {"-o", "back.qlx", "mid.png"}, "", dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        const Opened back = open_qlx(dir.file("back.qlx"));
        ASSERT_TRUE(back.ok);
        EXPECT_TRUE(back.fields.has_extension);
        EXPECT_EQ(back.fields.ext.alpha_attributes, 3);
        EXPECT_TRUE(back.info.alpha_used);
    }
}

// Long texts: a comment flows over the four lines at its blanks; each text
// that still does not fit its field gets one notice naming it.
TEST(Png2qlxFidelity, LongTextsFlowAndEveryCutIsNamed) {
    testrun::ScratchDir dir;
    make_pngs(dir, R"(
def text(key, value):
    return chunk(b'tEXt', key.encode() + b'\0' + value.encode('latin-1'))
words = ' '.join('word%02d' % i for i in range(28))   # 195 characters
grey = [[9] * 4] * 3
save('fits.png', png(4, 3, 0, grey, text('Comment', words) + text('Author', 'A' * 40)))
save('long.png', png(4, 3, 0, grey, text('Title', 'T' * 300) + text('Author', 'A' * 41) +
     text('Description', 'one\ntwo\nthree\nfour\nfive') + text('Job', 'J' * 50) +
     text('Software', 'S' * 45 + ' 1.00')))
save('unbroken.png', png(4, 3, 0, grey, after=text('Comment', 'x' * 400)))
)");
    const auto fits = testrun::run("png2qlx", {"fits.png"}, "", dir.path);
    ASSERT_EQ(fits.status, 0);
    EXPECT_EQ(fits.err, "");
    const Opened f = open_qlx(dir.file("fits.qlx"));
    ASSERT_TRUE(f.ok);
    std::string flowed;
    for (const auto& line : f.fields.ext.author_comments) {
        EXPECT_LE(std::string(line).size(), 80u);
        flowed += (flowed.empty() || line[0] == 0 ? "" : " ") + std::string(line);
    }
    std::string words;
    for (int i = 0; i < 28; ++i) words += (i ? " word" : "word") + std::string(i < 10 ? "0" : "") + std::to_string(i);
    EXPECT_EQ(flowed, words);
    EXPECT_EQ(text(f.fields.ext.author_comments[0]).substr(0, 13), "word00 word01");
    EXPECT_EQ(text(f.fields.ext.author_name), std::string(40, 'A'));

    const auto cut = testrun::run("png2qlx", {"long.png", "unbroken.png"}, "", dir.path);
    ASSERT_EQ(cut.status, 0);
    const std::string notices[] = {
        "png2qlx: long.png: text \"Title\" cut to the 255 characters of the image ID\n",
        "png2qlx: long.png: text \"Author\" cut to the 40 characters of its QLX field\n",
        "png2qlx: long.png: text \"Description\" cut to the 4 lines of 80 characters of the comment field\n",
        "png2qlx: long.png: text \"Job\" cut to the 40 characters of its QLX field\n",
        "png2qlx: long.png: text \"Software\" cut to the 40 characters of its QLX field\n",
        "png2qlx: unbroken.png: text \"Comment\" cut to the 4 lines of 80 characters of the comment field\n",
    };
    for (const std::string& n : notices) EXPECT_EQ(count(cut.err, n), 1u) << cut.err;
    EXPECT_EQ(count(cut.err, "\n"), std::size(notices)) << cut.err;
    const Opened l = open_qlx(dir.file("long.qlx")), u = open_qlx(dir.file("unbroken.qlx"));
    ASSERT_TRUE(l.ok && u.ok);
    EXPECT_EQ(text(l.fields.ext.author_comments[3]), "four");
    for (const auto& line : u.fields.ext.author_comments) EXPECT_EQ(text(line), std::string(80, 'x'));
}

// The ancillary chunks without a QLX field go into one developer block and
// come back from qlx2png as they were (compressed text compared inflated);
// a chunk that describes the PNG's stored pixels is named as left out, and
// with -noextend one notice lists what is dropped.
TEST(Png2qlxFidelity, ChunksWithoutFieldsComeBackThroughTheDeveloperBlock) {
    REQUIRE_PEER_PIL();
    REQUIRE_PEER_TOOL("pngcheck");
    testrun::ScratchDir dir;
    make_pngs(dir, R"(
w, h = 24, 16
rows = [[(x * 11 + y * 3 + c * 40) % 256 for x in range(w) for c in range(3)] for y in range(h)]
before = (chunk(b'cHRM', struct.pack('>8I', 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)) +
          chunk(b'iCCP', b'profile\0\0' + zlib.compress(b'colour profile ' * 40)) +
          chunk(b'sBIT', bytes([6, 6, 6])) +
          chunk(b'pHYs', struct.pack('>IIB', 11811, 11811, 1)) +
          chunk(b'tEXt', b'Copyright\0(c) 2026 the maker') +
          chunk(b'zTXt', b'comment\0\0' + zlib.compress(b'an ImageMagick comment')) +
          chunk(b'iTXt', 'Author\0\0\0\0\0M\u00fcller \u6771\u4eac'.encode()) +
          chunk(b'iTXt', 'label\0\1\0de\0Etikett\0'.encode() + zlib.compress('Stra\u00dfe'.encode())) +
          chunk(b'eXIf', b'MM\0*\0\0\0\x08\0\0') +
          chunk(b'prVt', b'safe to copy') +
          chunk(b'prVT', b'not safe to copy'))
after = chunk(b'tEXt', b'date:modify\x002026-12-21T10:00:00+00:00')
save('in.png', png(w, h, 2, rows, before, after))
)");
    // the ancillary chunks of a PNG, text inflated, without the ones qlx2png makes of the fields
    const std::string lister = R"(
import sys, struct, zlib
d = open(sys.argv[1], 'rb').read()
i = 8
while i < len(d):
    n = struct.unpack('>I', d[i:i+4])[0]
    k, body = d[i+4:i+8], d[i+8:i+8+n]
    i += 12 + n
    if k[0] < 97 or k == b'qlXT': continue
    if k == b'zTXt':
        key, rest = body.split(b'\0', 1); body = key + b'\0' + zlib.decompress(rest[1:])
    if k == b'iTXt':
        key, rest = body.split(b'\0', 1)
        lang, tkey, t = rest[2:].split(b'\0', 2)
        body = b'\0'.join([key, lang, tkey, zlib.decompress(t) if rest[0] else t])
    if k in (b'tEXt', b'zTXt', b'iTXt') and body.split(b'\0')[0] in (b'Title', b'Author', b'Creation Time'):
        if k != b'iTXt': continue
    print(k.decode(), body.hex())
)";
    dir.write("list.py", Bytes(lister.begin(), lister.end()));
    const std::string list = peers::python_with_pil() + " '" + dir.file("list.py") + "' ";
    const auto r = testrun::run("png2qlx", {"in.png"}, "", dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "png2qlx: in.png: chunks that describe the PNG's stored pixels left out: prVT\n");
    const Opened q = open_qlx(dir.file("in.qlx"));
    ASSERT_TRUE(q.ok);
    EXPECT_EQ(std::count_if(q.fields.developer_blocks.begin(), q.fields.developer_blocks.end(),
                            [](const PictureDeveloperBlock& b) { return b.tag == 0x504E; }),
              1);
    EXPECT_EQ(text(q.fields.ext.author_name), "M\xFCller ??");   // the field holds what Latin-1 can

    ASSERT_EQ(testrun::run("qlx2png", {"-o", "back.png", "in.qlx"}, "", dir.path).status, 0);
    int status = 0;
    const std::string check = peers::shell("pngcheck -q '" + dir.file("back.png") + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    const std::string want = peers::shell(list + "'" + dir.file("in.png") + "' | grep -v '^prVT' | sort");
    const std::string got = peers::shell(list + "'" + dir.file("back.png") + "' | sort");
    EXPECT_EQ(count(want, "\n"), 11u) << want;
    EXPECT_EQ(got, want);
    EXPECT_EQ(pil_rgba(dir.file("back.png")), pil_rgba(dir.file("in.png")));

    // the next round gives the same file again
    ASSERT_EQ(testrun::run("png2qlx", {"-o", "again.qlx", "back.png"}, "", dir.path).status, 0);
    ASSERT_EQ(testrun::run("qlx2png", {"-o", "again.png", "again.qlx"}, "", dir.path).status, 0);
    EXPECT_EQ(dir.read("again.png"), dir.read("back.png"));

    const auto old = testrun::run("png2qlx", {"-noextend", "-o", "old.qlx", "in.png"}, "", dir.path);
    ASSERT_EQ(old.status, 0);
    EXPECT_EQ(count(old.err, "\n"), 2u) << old.err;
    EXPECT_NE(old.err.find("png2qlx: in.png: no developer area in the old format: left out sBIT, pHYs, cHRM, iCCP, "
                           "eXIf, prVt, tEXt \"Copyright\", zTXt \"comment\", iTXt \"Author\", iTXt \"label\", "
                           "tEXt \"date:modify\"\n"),
              std::string::npos)
        << old.err;
}

// Texts behind the image data, where ImageMagick writes them: the fields
// of the trailer take theirs, but the image ID stands before the pixels, so
// a Title there comes back through the developer block (or is named with
// -noextend) instead of being lost.
TEST(Png2qlxFidelity, TitleBehindTheImageDataComesBack) {
    REQUIRE_PEER_PIL();
    REQUIRE_PEER_TOOL("pngcheck");
    testrun::ScratchDir dir;
    make_pngs(dir, R"(
rows = [[x * 40 % 256 for x in range(12)] for y in range(4)]
after = (chunk(b'tEXt', b'Title\0a late title') + chunk(b'tEXt', b'Author\0a late author') +
         chunk(b'tEXt', b'Copyright\0(c) late'))
save('late.png', png(4, 4, 2, rows, b'', after))
save('both.png', png(4, 4, 2, rows, chunk(b'tEXt', b'Title\0early'), after))
save('long.png', png(4, 4, 2, rows, b'', chunk(b'tEXt', b'Title\0' + b'T' * 300)))
)");
    const struct {
        const char* name;
        const char* id;
        std::string titles;   // the Title texts of the PNG made again, in file order
    } cases[] = {{"late", "", "a late title\n"},
                 {"both", "early", "early\na late title\n"},
                 {"long", "", std::string(300, 'T') + "\n"}};   // whole, and no notice of a cut
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = std::string(c.name) + ".png", qlx = std::string(c.name) + ".qlx";
        const auto r = testrun::run("png2qlx", {png}, "", dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Opened q = open_qlx(dir.file(qlx));
        ASSERT_TRUE(q.ok);
        EXPECT_EQ(std::string(q.fields.image_id.begin(), q.fields.image_id.end()), c.id);
        EXPECT_EQ(text(q.fields.ext.author_name), c.name == std::string("long") ? "" : "a late author");
        ASSERT_EQ(testrun::run("qlx2png", {"-o", "back.png", qlx}, "", dir.path).status, 0);
        int status = 0;
        const std::string check = peers::shell("pngcheck -q '" + dir.file("back.png") + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        const std::string titles = python(
            "import struct\nd = open('" + dir.file("back.png") +
            "', 'rb').read()\ni = 8\nwhile i < len(d):\n    n = struct.unpack('>I', d[i:i+4])[0]\n"
            "    if d[i+4:i+8] == b'tEXt' and d[i+8:i+8+n].startswith(b'Title\\0'): print(d[i+14:i+8+n].decode())\n"
            "    i += 12 + n\n");
        EXPECT_EQ(titles, c.titles);
    }
    const auto old = testrun::run("png2qlx", {"-noextend", "-o", "old.qlx", "late.png"}, "", dir.path);
    ASSERT_EQ(old.status, 0);
    EXPECT_EQ(old.err,
              "png2qlx: late.png: no developer area in the old format: left out tEXt \"Title\", tEXt "
              "\"Copyright\"\n");
}

// A text whose keyword PNG does not allow (a control character, a space
// at an end) is left out with a notice, as the PNG made of the picture
// again would fail a PNG checker; the keywords the notices name are
// escaped once, as every text from the file: a control byte as \x1b, a
// backslash as \\.
TEST(Png2qlxFidelity, TextsOfKeywordsPngRefusesNamedEscapedOnce) {
    REQUIRE_PEER_PIL();
    REQUIRE_PEER_TOOL("pngcheck");
    testrun::ScratchDir dir;
    make_pngs(dir, R"(
after = (chunk(b'tEXt', b'k\x1b[2J\\x\0text') + chunk(b'tEXt', b'end \0text') +
         chunk(b'zTXt', b'caf\xe9\0\0' + zlib.compress(b'au lait')))
save('keys.png', png(2, 1, 0, [[1, 2]], b'', after))
)");
    const std::string refused =
        "png2qlx: keys.png: texts whose keyword PNG does not allow left out: tEXt \"k\\x1b[2J\\\\x\", tEXt \"end \"\n";
    const auto r = testrun::run("png2qlx", {"keys.png"}, "", dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, refused);
    ASSERT_EQ(testrun::run("qlx2png", {"-o", "back.png", "keys.qlx"}, "", dir.path).status, 0);
    int status = 0;
    const std::string check = peers::shell("pngcheck -v '" + dir.file("back.png") + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(check.find("keyword: caf"), std::string::npos) << check;

    const auto old = testrun::run("png2qlx", {"-noextend", "-o", "old.qlx", "keys.png"}, "", dir.path);
    ASSERT_EQ(old.status, 0) << old.err;
    EXPECT_EQ(old.err,
              refused + "png2qlx: keys.png: no developer area in the old format: left out zTXt \"caf\\xe9\"\n");
}

// pHYs ratios past 16 bits become the nearest ratio that fits.
TEST(Png2qlxFidelity, AspectRatioNearestThatFits) {
    testrun::ScratchDir dir;
    make_pngs(dir, R"(
for name, x, y in (('wide', 1, 65536), ('narrow', 70000, 1), ('plain', 3, 4), ('close', 65536, 65535)):
    save(name + '.png', png(2, 2, 0, [[1, 2], [3, 4]], chunk(b'pHYs', struct.pack('>IIB', x, y, 0))))
)");
    const struct {
        const char* name;
        int numerator, denominator;
    } cases[] = {{"wide", 65535, 1}, {"narrow", 1, 65535}, {"plain", 4, 3}, {"close", 65534, 65535}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(testrun::run("png2qlx", {std::string(c.name) + ".png"}, "", dir.path).status, 0);
        const Opened q = open_qlx(dir.file(std::string(c.name) + ".qlx"));
        ASSERT_TRUE(q.ok);
        EXPECT_EQ(q.fields.ext.aspect_numerator, c.numerator);
        EXPECT_EQ(q.fields.ext.aspect_denominator, c.denominator);
    }
}

// A picture whose size alone puts the trailer's offsets past 4 GiB is
// refused before its first row is read (its image data here is one short
// block); without the trailer or packed it is read as usual.
TEST(Png2qlxFidelity, RefusesBeforeTheFirstRowWhatCannotBeStored) {
    testrun::ScratchDir dir;
    make_pngs(dir, R"(
ihdr = chunk(b'IHDR', struct.pack('>IIBBBBB', 65535, 65535, 8, 0, 0, 0, 0))
save('huge.png', b'\x89PNG\r\n\x1a\n' + ihdr + chunk(b'IDAT', zlib.compress(b'\0' * 1000)) + chunk(b'IEND', b''))
)");
    const struct {
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {{}, "png2qlx: huge.png: the picture is too large for the extension area's offsets\n"},
        {{"-nostamp"}, "png2qlx: huge.png: the picture is too large for the extension area's offsets\n"},
        {{"-noextend"}, "png2qlx: huge.png: not enough image data\n"},
        {{"-rle"}, "png2qlx: huge.png: not enough image data\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "default" : c.options[0]);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-o", "huge.qlx", "huge.png"});
        const auto r = testrun::run_limited("png2qlx", args, dir.path, 200000, 5);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(dir.list().size(), 1u);
    }
}

// Text is held once: two compressed texts of 32 MiB each (less 1 KiB) take
// 64 MiB, libpng at most twice the one it reads, an interlaced 8192 x 8192
// picture 64 MiB more; the runs stay within those bounds and a few MiB of
// the program's own.
TEST(Png2qlxFidelity, TextHeldOnceUnderAnAddressSpaceLimit) {
    testrun::ScratchDir dir;
    make_pngs(dir, R"(
text = b''.join(chunk(b'zTXt', k + b'\0\0' + zlib.compress(b'a' * ((32 << 20) - 1024), 9))
                for k in (b'Comment', b'Copyright'))
save('text.png', png(16, 16, 0, [[0] * 16] * 16, text))
w = h = 8192
raw = b''
for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)):
    pw, ph = (w - x0 + dx - 1) // dx, (h - y0 + dy - 1) // dy
    raw += (b'\0' * (1 + (pw + 7) // 8)) * ph
ihdr = chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 1, 0, 0, 0, 1))
save('interlaced.png', b'\x89PNG\r\n\x1a\n' + ihdr + text + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
)");
    const long mib = 1024;   // KiB
    const struct {
        const char* file;
        long limit_kib;
    } cases[] = {{"text.png", (64 + 64 + 32) * mib}, {"interlaced.png", (64 + 64 + 64 + 32) * mib}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto r = testrun::run_limited("png2qlx", {"-o", "out.qlx", c.file}, dir.path, c.limit_kib, 20);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(dir.exists("out.qlx"));
        const Opened q = open_qlx(dir.file("out.qlx"));
        ASSERT_TRUE(q.ok);
        EXPECT_EQ(text(q.fields.ext.author_comments[0]), std::string(80, 'a'));
    }
}

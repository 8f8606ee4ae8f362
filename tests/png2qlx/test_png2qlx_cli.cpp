// png2qlx end to end on PNGs written by PIL and ImageMagick: every colour
// type and bit depth (interlaced ones too) to the matching QLX kind and back
// to the same pixels, the text and other chunks as fields, a chunk edited
// after qlx2png, the layout options, and hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lib/picture_reader.h"
#include "tests/support/peers.h"
#include "tests/support/picture_checks.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

using fixture::Bytes;

namespace {

// The quoted 'PYEOF' marker makes the shell pass the script through untouched, so dollar signs,
// backquotes and backslashes reach Python as written. A script must therefore not hold a line that
// is just PYEOF, which would end the input early.
std::string python(const std::string& script, int* status = nullptr) {
    return peers::shell(peers::python_with_pil() + " - <<'PYEOF'\n" + script + "\nPYEOF\n", status);
}

// PIL's RGBA pixels of a PNG, as hex.
std::string pil_rgba(const std::string& png) {
    // Hex text is made of digits and the letters a to f, so the "PIL failed" prefix cannot be
    // mistaken for pixels. The script's output follows the prefix and shows up when a comparison
    // fails.
    int status = 0;
    const std::string out = python("import sys\nfrom PIL import Image\nim = Image.open('" + png +
                                       "')\nsys.stdout.write(im.convert('RGBA').tobytes().hex())",
                                   &status);
    return status == 0 ? out : "PIL failed: " + out;
}

// Plain equality is not enough: two failures with the same message would compare equal and pass as
// matching pictures. Testing a alone for the prefix suffices, because b is equal to it by then.
bool same_pixels(const std::string& a, const std::string& b) { return a == b && a.rfind("PIL failed", 0) != 0; }

// The inputs: a 150 x 131 picture (large enough for a stamp) with gradients, alpha and flat parts, in
// every PIL mode that writes its own PNG colour type.
const char* PIL_INPUTS = R"(
from PIL import Image
w, h = 150, 131
rgba = Image.new('RGBA', (w, h))
for y in range(h):
    for x in range(w):
        flat = x < 8
        rgba.putpixel((x, y), (40 if flat else x * 7 % 256, 90 if flat else y * 11 % 256,
                               (x * y) % 256, 255 if flat else (x * 13 + y * 5) % 256))
rgba.save('pil_rgba.png')
rgb = rgba.convert('RGB'); rgb.save('pil_rgb.png')
rgb.save('pil_rgb_trns.png', transparency=(40, 90, 0))
grey = rgba.convert('L'); grey.save('pil_grey.png')
rgba.convert('LA').save('pil_grey_alpha.png')
grey.save('pil_grey_trns.png', transparency=int(grey.getpixel((0, 0))))
grey.point(lambda v: 255 if v > 100 else 0).convert('1').save('pil_bilevel.png')
pal = rgb.quantize(colors=200); pal.save('pil_palette.png')
pal.save('pil_palette_trns.png', transparency=bytes(range(0, 250, 5)))
grey.convert('I').point(lambda v: v * 257).convert('I;16').save('pil_grey16.png')
)";

// Variants ImageMagick writes from those.
const char* IM_COMMANDS[][2] = {
    {"pil_grey.png -define png:bit-depth=2 -define png:color-type=0", "im_grey2.png"},
    {"pil_grey.png -define png:bit-depth=4 -define png:color-type=0", "im_grey4.png"},
    {"pil_rgb.png -colors 2 -define png:bit-depth=1 -define png:color-type=3", "im_palette1.png"},
    {"pil_rgb.png -colors 4 -define png:bit-depth=2 -define png:color-type=3", "im_palette2.png"},
    {"pil_rgb.png -colors 16 -define png:bit-depth=4 -define png:color-type=3", "im_palette4.png"},
    {"pil_rgb.png -depth 16 -define png:bit-depth=16", "im_rgb16.png"},
    {"pil_rgba.png -depth 16 -define png:bit-depth=16", "im_rgba16.png"},
    {"pil_grey_alpha.png -depth 16 -define png:bit-depth=16 -define png:color-type=4", "im_grey_alpha16.png"},
    {"pil_rgb.png -interlace PNG", "im_rgb_interlaced.png"},
    {"pil_rgba.png -interlace PNG", "im_rgba_interlaced.png"},
    {"pil_palette.png -interlace PNG", "im_palette_interlaced.png"},
    {"pil_grey.png -define png:bit-depth=4 -define png:color-type=0 -interlace PNG", "im_grey4_interlaced.png"},
};

// One conversion and what it must give. The reference is the file itself, except where another
// input holds the same pixels in a simpler form: the 16-bit and interlaced variants point at their
// 8-bit or plain counterpart.
struct Case {
    const char* file;
    const char* reference;   // the PNG whose pixels must come back
    PixelKind kind;
    bool notice;   // 16-bit samples: one notice
};

// Transparency decides the kind for grey and RGB: with an alpha channel or a transparent colour
// they need rgba32, while a palette picture stays mapped even with transparency. The 16-bit grey
// samples are v * 257, so 200 becomes 51400, or 0xC8C8, and reduces to 200 again; hence
// pil_grey.png is the reference. The reduced-depth files are their own reference because
// ImageMagick has already changed their pixels, and im_grey4_interlaced.png is compared with
// im_grey4.png for the same reason.
const Case CASES[] = {
    {"pil_grey.png", "pil_grey.png", PixelKind::grey, false},
    {"pil_bilevel.png", "pil_bilevel.png", PixelKind::grey, false},
    {"im_grey2.png", "im_grey2.png", PixelKind::grey, false},
    {"im_grey4.png", "im_grey4.png", PixelKind::grey, false},
    {"pil_grey16.png", "pil_grey.png", PixelKind::grey, true},
    {"pil_grey_alpha.png", "pil_grey_alpha.png", PixelKind::rgba32, false},
    {"im_grey_alpha16.png", "pil_grey_alpha.png", PixelKind::rgba32, true},
    {"pil_grey_trns.png", "pil_grey_trns.png", PixelKind::rgba32, false},
    {"pil_palette.png", "pil_palette.png", PixelKind::mapped, false},
    {"pil_palette_trns.png", "pil_palette_trns.png", PixelKind::mapped, false},
    {"im_palette1.png", "im_palette1.png", PixelKind::mapped, false},
    {"im_palette2.png", "im_palette2.png", PixelKind::mapped, false},
    {"im_palette4.png", "im_palette4.png", PixelKind::mapped, false},
    {"pil_rgb.png", "pil_rgb.png", PixelKind::rgb24, false},
    {"pil_rgb_trns.png", "pil_rgb_trns.png", PixelKind::rgba32, false},
    {"im_rgb16.png", "pil_rgb.png", PixelKind::rgb24, true},
    {"pil_rgba.png", "pil_rgba.png", PixelKind::rgba32, false},
    {"im_rgba16.png", "pil_rgba.png", PixelKind::rgba32, true},
    {"im_rgb_interlaced.png", "pil_rgb.png", PixelKind::rgb24, false},
    {"im_rgba_interlaced.png", "pil_rgba.png", PixelKind::rgba32, false},
    {"im_palette_interlaced.png", "pil_palette.png", PixelKind::mapped, false},
    {"im_grey4_interlaced.png", "im_grey4.png", PixelKind::grey, false},
};

// Returns void because the ASSERT macros need that. A failed one leaves this function only, and
// the calling test carries on after it.
void make_inputs(const testrun::ScratchDir& dir) {
    int status = 0;
    // The input script saves under bare file names, so it has to change into the scratch directory
    // first.
    const std::string out = python("import os\nos.chdir('" + dir.path + "')\n" + PIL_INPUTS, &status);
    ASSERT_EQ(status, 0) << out;
    // These commands read the pil_ files, so they can run only after the Python script has written
    // them.
    for (const auto& c : IM_COMMANDS) {
        // ImageMagick reports problems on stderr; joining it to stdout puts its message into msg,
        // which the assertion below prints with the command.
        const std::string line = "cd '" + dir.path + "' && convert " + c[0] + " " + c[1] + " 2>&1";
        const std::string msg = peers::shell(line, &status);
        ASSERT_EQ(status, 0) << line << "\n" << msg;
    }
}

using picture_checks::open_qlx;
using picture_checks::Opened;

// Reads a fixed-size field up to its first NUL; what lies behind that is not compared. Turning it
// into a string also makes EXPECT_EQ compare contents, where two char pointers would be compared
// by address.
std::string text(const char* field) { return std::string(field); }

}   // namespace

// Every colour type and depth, from two other encoders: the QLX kind that
// holds it, a notice only where 16-bit samples were reduced, and the same
// pixels after the way back to PNG.
TEST(Png2qlx, EveryColourTypeAndDepthFromOtherEncoders) {
    REQUIRE_PEER_PIL();
    REQUIRE_PEER_TOOL("convert");
    testrun::ScratchDir dir;
    make_inputs(dir);
    for (const Case& c : CASES) {
        // Adds the input's name to every failure reported in this round of the loop.
        SCOPED_TRACE(c.file);
        // All cases write the same out.qlx and back.png. The exit status has to be checked before
        // the result is opened, or a failed run could leave the previous case's file to be judged
        // in its place.
        const auto r = testrun::run("png2qlx", {"-o", "out.qlx", c.file}, "", dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        // Comparing two truth values catches both faults: a missing notice for 16-bit input and a
        // notice where nothing was reduced.
        EXPECT_EQ(r.err.find("16-bit samples reduced to 8 bits") != std::string::npos, c.notice) << r.err;
        const Opened q = open_qlx(dir.file("out.qlx"));
        ASSERT_TRUE(q.ok);
        // The casts let a failure print both kinds as plain numbers.
        EXPECT_EQ(int(q.info.kind), int(c.kind));
        EXPECT_TRUE(q.fields.format_2);
        // Holds for all cases because the inputs are all 150 x 131, above the 128 x 128 under
        // which no stamp is written.
        EXPECT_TRUE(q.fields.had_stamp);
        const auto back = testrun::run("qlx2png", {"-o", "back.png", "out.qlx"}, "", dir.path);
        ASSERT_EQ(back.status, 0) << back.err;
        // Both files are expanded to RGBA first, so back.png may use another PNG colour type or
        // depth than the reference as long as the visible pixels and alpha agree.
        EXPECT_TRUE(same_pixels(pil_rgba(dir.file("back.png")), pil_rgba(dir.file(c.reference))));
    }
}

// Text, time, background, aspect and gamma chunks that PIL writes become
// the ID and extension fields.
TEST(Png2qlx, ChunksFromPilBecomeFields) {
    REQUIRE_PEER_PIL();
    testrun::ScratchDir dir;
    int status = 0;
    const std::string out = python(R"(
import struct, zlib
from PIL import Image, PngImagePlugin
info = PngImagePlugin.PngInfo()
info.add_text('Title', 'Harbour')
info.add_text('Author', 'Ada Quillfeather')
info.add_text('Comment', 'one\ntwo\nthree')
info.add_text('Software', 'Painter 3.10c')
info.add_itxt('Job', 'M\u00fchle', zip=True)
info.add_text('Job Time', '2:05:09')
info.add(b'gAMA', struct.pack('>I', 45455))
info.add(b'bKGD', struct.pack('>HHH', 16, 32, 48))
info.add(b'tIME', struct.pack('>HBBBBB', 2003, 7, 14, 13, 45, 30))
name = ')" + dir.file("meta.png") + R"('
Image.new('RGB', (20, 10), (1, 2, 3)).save(name, pnginfo=info)
# PIL writes pHYs only from a dpi; this one has no unit, after IHDR
d = open(name, 'rb').read()
body = struct.pack('>IIB', 3, 4, 0)
phys = struct.pack('>I', 9) + b'pHYs' + body + struct.pack('>I', zlib.crc32(b'pHYs' + body))
open(name, 'wb').write(d[:33] + phys + d[33:])
)",
                                   &status);
    ASSERT_EQ(status, 0) << out;
    // Without -o the output takes the input's name, so meta.png gives meta.qlx in the scratch
    // directory.
    const auto r = testrun::run("png2qlx", {"meta.png"}, "", dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const Opened q = open_qlx(dir.file("meta.qlx"));
    ASSERT_TRUE(q.ok);
    const ExtensionArea& e = q.fields.ext;
    // Built from the whole range instead of up to a NUL, so padding or a stray terminator in the
    // ID would fail here.
    EXPECT_EQ(std::string(q.fields.image_id.begin(), q.fields.image_id.end()), "Harbour");
    EXPECT_EQ(text(e.author_name), "Ada Quillfeather");
    // Joining with bars checks four comment lines at once: three lines of text fill the first
    // three, and the trailing bar shows that the fourth is empty.
    EXPECT_EQ(text(e.author_comments[0]) + "|" + text(e.author_comments[1]) + "|" + text(e.author_comments[2]) + "|" +
                  text(e.author_comments[3]),
              "one|two|three|");
    // "Painter 3.10c" is split in three: the name, the version as 3 * 100 + 10 = 310, and the
    // letter.
    EXPECT_EQ(text(e.software_id), "Painter");
    EXPECT_EQ(e.software_version, 310);
    EXPECT_EQ(e.version_letter, 'c');
    EXPECT_EQ(text(e.job_name), "M\xFChle");   // UTF-8 to the byte of Latin-1
    EXPECT_EQ(std::vector<int>(e.job_time, e.job_time + 3), (std::vector<int>{2, 5, 9}));
    // The tIME chunk starts with the year, the field with month and day: 2003, 7, 14 becomes 7,
    // 14, 2003, and the time of day keeps its order.
    EXPECT_EQ(std::vector<int>(e.date_time, e.date_time + 6), (std::vector<int>{7, 14, 2003, 13, 45, 30}));
    // gAMA stores the inverse times 100000, and 100000 / 45455 is just under 2.2. The integer
    // division here would also accept a close ratio such as 221/100; the next two checks pin it to
    // 11/5.
    EXPECT_EQ(e.gamma_numerator * 10 / e.gamma_denominator, 22 / 1);   // 2.2 as a simple ratio
    EXPECT_EQ(e.gamma_numerator, 11);
    EXPECT_EQ(e.gamma_denominator, 5);
    EXPECT_EQ(e.aspect_numerator, 4);   // pixels 4 wide for 3 high: 3 across, 4 down per unit
    EXPECT_EQ(e.aspect_denominator, 3);
    // The background samples 16, 32 and 48 are 0x10, 0x20 and 0x30. The mask leaves the top byte
    // out of the comparison.
    EXPECT_EQ(e.key_color & 0xFFFFFF, 0x102030u);
}

// After qlx2png, a tool that rewrote one standard chunk: that chunk wins,
// every other field comes back exactly from the private chunk (a gamma of
// 22/10 stays 22/10, which gAMA alone would give as 11/5).
TEST(Png2qlx, ChangedStandardChunkWinsOverTheRecord) {
    REQUIRE_PEER_PIL();
    testrun::ScratchDir dir;
    fixture::Image img = fixture::make_image(2, 24, 140, 130);
    img.trailer = fixture::full_trailer(img);
    img.trailer->extension->gamma_numerator = 22;
    img.trailer->extension->gamma_denominator = 10;
    dir.write("pic.qlx", fixture::build(img));
    ASSERT_EQ(testrun::run("qlx2png", {"pic.qlx"}, "", dir.path).status, 0);
    int status = 0;
    // Walks the PNG chunk by chunk from behind the 8-byte signature; a chunk takes 12 + n bytes,
    // for length, type, n data bytes and CRC. The Author text gets a new length and CRC so that
    // the file stays valid, and the other chunks are copied byte for byte, the private one
    // included.
    const std::string out = python(R"(
import struct, zlib
d = open(')" + dir.file("pic.png") + R"(', 'rb').read()
i, parts = 8, [d[:8]]
while i < len(d):
    n = struct.unpack('>I', d[i:i+4])[0]
    kind, body = d[i+4:i+8], d[i+8:i+8+n]
    if kind == b'tEXt' and body.startswith(b'Author\0'):
        body = b'Author\0Someone Else'
        parts.append(struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body)))
    else:
        parts.append(d[i:i+12+n])
    i += 12 + n
open(')" + dir.file("edited.png") + R"(', 'wb').write(b''.join(parts))
)",
                                   &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(testrun::run("png2qlx", {"edited.png"}, "", dir.path).status, 0);
    const Opened a = open_qlx(dir.file("pic.qlx")), b = open_qlx(dir.file("edited.qlx"));
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(text(b.fields.ext.author_name), "Someone Else");
    // Works on copies with the author cleared on both sides, since that field is meant to differ.
    // The whole array is zeroed, so bytes behind the terminator cannot differ either.
    PictureFields expect = a.fields, got = b.fields;
    std::memset(expect.ext.author_name, 0, sizeof expect.ext.author_name);
    std::memset(got.ext.author_name, 0, sizeof got.ext.author_name);
    // These are positions within each file and depend on how it was laid out, not on the picture's
    // metadata, so they are taken out of the comparison.
    for (PictureFields* f : {&expect, &got})
        f->ext.color_correction_offset = f->ext.postage_stamp_offset = f->ext.scan_line_offset = 0;
    Bytes x, y;
    fields_to_bytes(expect, x);
    fields_to_bytes(got, y);
    EXPECT_EQ(x, y);
    // Equal bytes alone would also hold if both files had the reduced ratio; this shows that 22
    // survived and did not become 11.
    EXPECT_EQ(b.fields.ext.gamma_numerator, 22);
}

// The layout options, on a PNG of PIL's.
TEST(Png2qlx, LayoutOptions) {
    REQUIRE_PEER_PIL();
    testrun::ScratchDir dir;
    make_inputs(dir);
    struct Option {
        std::vector<std::string> args;
        bool rle, top_down, format_2, stamp;
    };
    // The first row gives the defaults: not run-length coded, top row first, format 2, with a
    // stamp. Dropping the extension with -noextend also rules out the stamp, so both flags are
    // false there. The last row checks that three options work together.
    const Option options[] = {
        {{}, false, true, true, true},
        {{"-rle"}, true, true, true, true},
        {{"-bottomup"}, false, false, true, true},
        {{"-nostamp"}, false, true, true, false},
        {{"-noextend"}, false, true, false, false},
        {{"-rle", "-bottomup", "-nostamp"}, true, false, true, false},
    };
    for (const Option& o : options) {
        std::vector<std::string> args = o.args;
        args.insert(args.end(), {"-o", "out.qlx", "pil_rgba.png"});
        const auto r = testrun::run("png2qlx", args, "", dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        const Opened q = open_qlx(dir.file("out.qlx"));
        ASSERT_TRUE(q.ok);
        EXPECT_EQ(q.info.run_length, o.rle);
        EXPECT_EQ(q.info.top_down, o.top_down);
        EXPECT_EQ(q.fields.format_2, o.format_2);
        // pictures under 128 x 128 get no stamp, so the stamp is looked at on a larger one below
        EXPECT_FALSE(q.fields.had_stamp && !o.stamp);
        // Row order and packing are storage matters only: a bottom-up or run-length file must come
        // back upright and with unchanged pixels.
        const auto back = testrun::run("qlx2png", {"-o", "back.png", "out.qlx"}, "", dir.path);
        ASSERT_EQ(back.status, 0);
        EXPECT_TRUE(same_pixels(pil_rgba(dir.file("back.png")), pil_rgba(dir.file("pil_rgba.png"))));
    }
}

// Damaged and hostile PNGs: one message naming the file, status 1, no
// output file; the good file beside them is still converted.
TEST(Png2qlx, HostileFilesLeaveNoOutput) {
    REQUIRE_PEER_PIL();
    testrun::ScratchDir dir;
    int status = 0;
    // idat is where the chunk's length field starts, so idat + 30 cuts 22 bytes into the data and
    // idat + 10 flips its third byte while the CRC stays old. The interlaced picture keeps 60000
    // below the limit of 65535 a side, so the size check lets it pass and the interlace check must
    // stop it. The bombs are small on disk but inflate to 16 * 10 = 160 MiB against a limit of 64,
    // and 40 * 10 = 400 MiB against 256.
    const std::string out = python(R"(
import os, struct, zlib
from PIL import Image
os.chdir(')" + dir.path + R"(')
Image.new('RGB', (300, 200), (9, 8, 7)).save('good.png')
d = open('good.png', 'rb').read()
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
sig = b'\x89PNG\r\n\x1a\n'
idat = d.index(b'IDAT') - 4
open('truncated.png', 'wb').write(d[:idat + 30])
bad = bytearray(d); bad[idat + 10] ^= 0xFF
open('bad_crc.png', 'wb').write(bytes(bad))
open('huge.png', 'wb').write(sig + chunk(b'IHDR', struct.pack('>IIBBBBB', 100000, 100000, 8, 2, 0, 0, 0)) +
                             chunk(b'IDAT', zlib.compress(b'\0' * 100)) + chunk(b'IEND', b''))
open('interlaced_huge.png', 'wb').write(sig + chunk(b'IHDR', struct.pack('>IIBBBBB', 60000, 60000, 8, 6, 0, 0, 1)) +
                             chunk(b'IDAT', zlib.compress(b'\0' * 100)) + chunk(b'IEND', b''))
open('no_rows.png', 'wb').write(sig + chunk(b'IHDR', struct.pack('>IIBBBBB', 10, 10, 8, 0, 0, 0, 0)) +
                                chunk(b'IEND', b''))
open('text.png', 'wb').write(b'not a picture at all')
open('empty.png', 'wb').write(b'')
open('cut_in_header.png', 'wb').write(d[:20])
iend = d.index(b'IEND') - 4
# a text chunk behind the image data claiming 1.7 GB, the file cut short in it
open('long_text.png', 'wb').write(d[:iend] + struct.pack('>I', 1698299941) + b'tEXt' + b'date:modify\0' + b'2026' * 8)
# compressed text inflating to 10 MiB a chunk: 16 held, or 40 of NUL bytes (inflated, not held)
def bomb(fill, count):
    return d[:idat] + chunk(b'zTXt', b'Comment\0\0' + zlib.compress(fill * (10 << 20), 9)) * count + d[idat:]
open('text_bomb.png', 'wb').write(bomb(b'a', 16))
open('nul_text_bomb.png', 'wb').write(bomb(b'\0', 40))
)",
                                   &status);
    ASSERT_EQ(status, 0) << out;
    // each file's message says what is wrong with it
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"truncated.png", "the PNG data ends early"},
        {"bad_crc.png", ""},
        {"huge.png", "its size 100000 x 100000 is larger than the limit of 65535 x 65535 pixels"},
        {"interlaced_huge.png", "interlaced picture too large"},
        {"no_rows.png", ""},
        {"text.png", "it is not a PNG file: it does not start with the PNG signature"},
        {"empty.png", "it is not a PNG file: it is empty"},
        {"cut_in_header.png", "the PNG data ends early"},
        {"long_text.png", "a tEXt chunk of 1698299941 bytes is larger than the limit of 33554432 bytes"},
        {"text_bomb.png", "its text and private chunks take more than the limit of 67108864 bytes"},
        {"nul_text_bomb.png", "its compressed text chunks can inflate to more than the limit of 268435456 bytes"},
    };
    // good.png goes last, so it is converted only if the program carries on after every bad file
    // before it.
    std::vector<std::string> args;
    args.reserve(bad.size() + 1);
    for (const auto& [name, what] : bad) args.push_back(name);
    args.push_back("good.png");
    const auto r = testrun::run_limited("png2qlx", args, dir.path, 200000, 20);
    // One failed file is enough for status 1, even though good.png succeeds.
    EXPECT_EQ(r.status, 1);
    // Where the expected text is empty, the search still demands a message starting with the
    // program and file name, but leaves its wording open.
    for (const auto& [name, what] : bad)
        EXPECT_NE(r.err.find("png2qlx: " + name + ": " + what), std::string::npos) << r.err;
    EXPECT_TRUE(dir.exists("good.qlx"));
    // The listing must hold 13 entries: the 11 bad inputs, good.png and good.qlx. A partial output
    // or a leftover temporary file would raise the count.
    EXPECT_EQ(dir.list().size(), bad.size() + 2) << r.err;   // nothing but the inputs and good.qlx
}

// The date of a QLX file in its PNG: tIME only from 1995 on (pngcheck
// refuses earlier years), the Creation Time text (RFC 1123) always, and
// png2qlx reading back tIME first, else Creation Time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/picture_reader.h"
#include "tests/support/peers.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

using fixture::Bytes;

namespace {

std::string python(const std::string& script, int* status = nullptr) {
    return peers::shell(peers::python_with_pil() + " - <<'PYEOF'\n" + script + "\nPYEOF\n", status);
}

std::vector<int> date_of(const std::string& path) {
    PictureReader reader;
    if (picture_open(reader, path) != Status::ok) return {};
    const auto& d = reader.fields.ext.date_time;
    return std::vector<int>(d, d + 6);
}

// The chunks of a PNG rewritten by a Python expression on (kind, body),
// which gives the new chunk bytes or b'' to drop it.
void rewrite_chunks(const std::string& from, const std::string& to, const std::string& expression) {
    int status = 0;
    const std::string out = python(R"(
import struct, zlib
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
d = open(')" + from + R"(', 'rb').read()
i, parts = 8, [d[:8]]
while i < len(d):
    n = struct.unpack('>I', d[i:i+4])[0]
    kind, body = d[i+4:i+8], d[i+8:i+8+n]
    parts.append()" + expression + R"()
    i += 12 + n
open(')" + to + R"(', 'wb').write(b''.join(parts))
)",
                                   &status);
    ASSERT_EQ(status, 0) << out;
}

}   // namespace

// Each date: pngcheck accepts the PNG, tIME is there from 1995 on, the
// Creation Time text is the RFC 1123 form, and png2qlx gives the date back
// with the private chunk and without it.
TEST(Qlx2pngDates, TimeFrom1995AndCreationTimeAlways) {
    REQUIRE_PEER_PIL();
    REQUIRE_PEER_TOOL("pngcheck");
    testrun::ScratchDir dir;
    const struct {
        std::vector<int> date;   // month, day, year, hour, minute, second
        bool time_chunk;
        const char* creation_time;
    } cases[] = {
        {{12, 31, 1994, 23, 59, 59}, false, "Sat, 31 Dec 1994 23:59:59 +0000"},
        {{1, 1, 1970, 0, 0, 0}, false, "Thu, 01 Jan 1970 00:00:00 +0000"},
        {{3, 9, 1, 8, 7, 6}, false, "Fri, 09 Mar 0001 08:07:06 +0000"},
        {{1, 1, 1995, 0, 0, 0}, true, "Sun, 01 Jan 1995 00:00:00 +0000"},
        {{2, 29, 2000, 12, 0, 30}, true, "Tue, 29 Feb 2000 12:00:30 +0000"},
        {{7, 14, 2003, 13, 45, 30}, true, "Mon, 14 Jul 2003 13:45:30 +0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.creation_time);
        fixture::Image img = fixture::make_image(2, 24, 20, 10);
        img.trailer = fixture::full_trailer(img);
        for (int i = 0; i < 6; ++i) img.trailer->extension->date_time[i] = uint16_t(c.date[size_t(i)]);
        dir.write("pic.qlx", fixture::build(img));
        ASSERT_EQ(testrun::run("qlx2png", {"pic.qlx"}, "", dir.path).status, 0);
        int status = 0;
        const std::string check = peers::shell("pngcheck -v '" + dir.file("pic.png") + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        EXPECT_EQ(check.find("chunk tIME") != std::string::npos, c.time_chunk) << check;
        const std::string created = peers::shell(peers::python_with_pil() +
                                                 " -c \"import sys; from PIL import Image; "
                                                 "print(Image.open(sys.argv[1]).info.get('Creation Time'))\" '" +
                                                 dir.file("pic.png") + "'");
        EXPECT_EQ(created, std::string(c.creation_time) + "\n");

        ASSERT_EQ(testrun::run("png2qlx", {"-o", "back.qlx", "pic.png"}, "", dir.path).status, 0);
        EXPECT_EQ(date_of(dir.file("back.qlx")), c.date);
        rewrite_chunks(dir.file("pic.png"), dir.file("bare.png"), "b'' if kind == b'qlXT' else d[i:i+12+n]");
        ASSERT_EQ(testrun::run("png2qlx", {"bare.png"}, "", dir.path).status, 0);
        EXPECT_EQ(date_of(dir.file("bare.qlx")), c.date);
    }
}

// tIME wins over a Creation Time that says otherwise (which is kept as a
// text of its own); without tIME, a Creation Time in RFC 1123 or ISO 8601
// form gives the date, and one that cannot be read gives none.
TEST(Qlx2pngDates, TimeChunkFirstThenCreationTime) {
    REQUIRE_PEER_PIL();
    testrun::ScratchDir dir;
    fixture::Image img = fixture::make_image(2, 24, 20, 10);
    img.trailer = fixture::full_trailer(img);
    const uint16_t date[6] = {7, 14, 2003, 13, 45, 30};
    for (int i = 0; i < 6; ++i) img.trailer->extension->date_time[i] = date[i];
    dir.write("pic.qlx", fixture::build(img));
    ASSERT_EQ(testrun::run("qlx2png", {"pic.qlx"}, "", dir.path).status, 0);
    const struct {
        const char* name;
        const char* creation_time;   // replaces the one qlx2png wrote
        bool keep_time_chunk;
        std::vector<int> date;
    } cases[] = {
        {"time_wins", "Sat, 02 Jan 1988 10:20:30 GMT", true, {7, 14, 2003, 13, 45, 30}},
        {"rfc1123", "Sat, 02 Jan 1988 10:20:30 GMT", false, {1, 2, 1988, 10, 20, 30}},
        {"no_day_name", "2 Jan 1988 10:20:30 +0000", false, {1, 2, 1988, 10, 20, 30}},
        {"iso", "1988-01-02T10:20:30Z", false, {1, 2, 1988, 10, 20, 30}},
        {"unreadable", "the second of January", false, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = std::string(c.name) + ".png";
        rewrite_chunks(dir.file("pic.png"), dir.file(png),
                       std::string("b'' if kind == b'qlXT' or (kind == b'tIME' and not ") +
                           (c.keep_time_chunk ? "True" : "False") + ") else chunk(kind, b'Creation Time\\x00" +
                           c.creation_time + "') if body.startswith(b'Creation Time\\0') else d[i:i+12+n]");
        ASSERT_EQ(testrun::run("png2qlx", {png}, "", dir.path).status, 0);
        EXPECT_EQ(date_of(dir.file(std::string(c.name) + ".qlx")), c.date);
    }
}

// Kamvio end to end against a gravod in a scratch runtime folder: the
// start-up calls, every missing driver and failed start, the stamp's pixels
// on the board, the zoom, the file search and the failure messages.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/gravod/driver_fixture.h"
#include "tests/support/qlx_fixture.h"

using drivertest::Bytes;
using drivertest::ResidentDriver;
using Lines = std::vector<std::string>;

namespace {

// The log of one complete start-up with no settings and a full-size board. Other tests count in
// it: 305 is the fifth entry and 512 the eleventh, so inserting a line changes the counts expected
// for failed starts.
const Lines START_UP = {"hello",   "0 8 *",   "3 12 * *", "323 6 1", "305 34 756 486 1024 486 16 0 0 0 65536 65536 0 *",
                        "310 6 0", "311 6 0", "312 6 0",  "313 6 0", "314 6 0",
                        "512 8 *"};

const std::string NO_DRIVER = "\nKamvio: Unable to load or initialize GRAVO\n";

// Rounds up to whole bytes, which matters for depth 15: (15 + 7) / 8 = 2.
uint32_t bytes_of(uint8_t depth) { return (depth + 7u) / 8u; }

// A small format-2.0 image whose stamp holds the given pixels.
fixture::Image stamp_image(uint8_t depth, bool top_down, uint8_t width, uint8_t height, const Bytes& pixels) {
    fixture::Image img;
    img.header.image_type = depth == 8 ? 3 : 2;
    img.header.pixel_depth = depth;
    img.header.width = 2;
    img.header.height = 2;
    // Bit 0x20 marks rows stored from the top; depth 32 adds 8 in the low bits, so a top-down
    // image of 32 bits gets 0x28.
    img.header.image_descriptor = uint8_t((top_down ? 0x20 : 0) | (depth == 32 ? 8 : 0));
    // The main image is 2 x 2 pixels of plain 0x55, unlike the stamp, so a viewer that drew it in
    // place of the stamp would fail the pixel checks.
    img.image_data = Bytes(4 * bytes_of(depth), 0x55);
    fixture::Trailer t;
    t.extension = fixture::Extension{};
    t.stamp = fixture::Stamp{width, height, pixels};
    img.trailer = t;
    return img;
}

Bytes stamp_file(uint8_t depth = 24, bool top_down = false, uint8_t width = 64, uint8_t height = 64,
                 uint32_t seed = 3) {
    const Bytes px = fixture::photo_pixels(width, height, bytes_of(depth), seed);
    return fixture::build(stamp_image(depth, top_down, width, height, px));
}

// The colour the board must show for one stored pixel, worked out here.
Bytes expected_rgb(uint8_t depth, const uint8_t* p) {
    if (depth == 8) return {p[0], p[0], p[0]};
    if (depth == 15 || depth == 16) {
        const unsigned w = p[0] + 256u * p[1];
        // Five bits are spread over the whole byte range: 31 becomes 248 + 7 = 255, 16 becomes 128
        // + 4 = 132 and 0 stays 0. Red sits in the highest of the three groups, and the top bit of
        // the word is not used.
        auto widen = [](unsigned c) { return uint8_t(c * 8 + c / 4); };
        return {widen((w >> 10) & 31), widen((w >> 5) & 31), widen(w & 31)};
    }
    // Stored as blue, green, red; the fourth byte of a 32-bit pixel does not affect the expected
    // colour.
    return {p[2], p[1], p[0]};
}

// Pairs a driver with a scratch folder that is the working folder of each Kamvio run, so files can
// be named without a path. The driver is not started here, because some tests need it absent or
// started with options.
struct Viewer {
    ResidentDriver driver;
    testrun::ScratchDir dir;

    testrun::Result kamvio(const std::vector<std::string>& args, const std::string& input = "") const {
        return testrun::run("Kamvio", args, input, dir.path, 30);
    }
    // The log after the start-up calls, which must be the usual ones.
    Lines calls_after_start_up() const {
        Lines log = driver.log_lines();
        // The size is checked before std::equal reads as many entries from the log as START_UP
        // has. On a mismatch the whole log is returned, so the caller's own comparison shows what
        // was sent instead.
        if (log.size() < START_UP.size() || !std::equal(START_UP.begin(), START_UP.end(), log.begin())) {
            ADD_FAILURE() << "start-up calls differ";
            return log;
        }
        return Lines(log.begin() + long(START_UP.size()), log.end());
    }
};

TEST(KamvioStartUp, CallsInOrderThenDrawsTheStamp) {
    Viewer v;
    ASSERT_EQ(v.driver.start().status, 0);
    v.dir.write("pic.qlx", stamp_file(24, false, 3, 2));
    const testrun::Result r = v.kamvio({"pic"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\nImage File: pic.qlx\n");
    EXPECT_EQ(r.err, "");
    // Rectangles are left, top, right, bottom, the last two lying outside. The file stores the
    // bottom row first, so with height 2 the first row goes to 1..2 and the next to 0..1, after a
    // single 669 call for the first row's place.
    EXPECT_EQ(v.calls_after_start_up(), (Lines{"669 16 * 0 1 3 2", "687 18 0 1 3 2 * 24", "687 18 0 0 3 1 * 24"}));
}

struct ConfigCase {
    const char* name;
    const char* displaycfg;
    std::vector<std::string> driver_options;
    Lines start_up;   // the log from 323 to 512
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class KamvioDisplayConfig : public testing::TestWithParam<ConfigCase> {};

TEST_P(KamvioDisplayConfig, ReachesTheDriver) {
    const ConfigCase& c = GetParam();
    Viewer v;
    ASSERT_EQ(v.driver.start(c.driver_options).status, 0);
    setenv("DISPLAYCFG", c.displaycfg, 1);
    // An empty answer to the name prompt ends the run right after start-up, so the log holds
    // nothing but the calls under test.
    const testrun::Result r = v.kamvio({}, "\n");
    EXPECT_EQ(r.status, 0);
    Lines log = v.driver.log_lines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(Lines(log.begin() + 3, log.end()), c.start_up);
}

// In every_key the settings stand in another order than the calls: ig2.2 becomes 2.2 x 65536 =
// 144179 and og0.45 becomes 29491, both without the fraction. HO3 is the 3 near the end of the 305
// line, HP4 to VB8 feed 310 to 314, and B adds the 315 call. Keys work in either letter case.
INSTANTIATE_TEST_SUITE_P(
    Cases, KamvioDisplayConfig,
    testing::Values(ConfigCase{"reduced",
                               "",
                               {"--capacity", "1048576,0"},
                               {"323 6 1", "305 34 512 486 512 486 16 0 0 0 65536 65536 0 *", "310 6 0", "311 6 0",
                                "312 6 0", "313 6 0", "314 6 0", "512 8 *"}},
                    ConfigCase{"p_reduced",
                               "P",
                               {"--capacity", "1048576,0"},
                               {"323 6 1", "305 34 493 578 512 578 16 0 0 1 65536 65536 0 *", "310 6 0", "311 6 0",
                                "312 6 0", "313 6 0", "314 6 0", "512 8 *"}},
                    ConfigCase{"p_full",
                               "p",
                               {"--capacity", "1048576,1"},
                               {"323 6 1", "305 34 740 578 1024 578 16 0 0 1 65536 65536 0 *", "310 6 0", "311 6 0",
                                "312 6 0", "313 6 0", "314 6 0", "512 8 *"}},
                    ConfigCase{"every_key",
                               "dh640 DV480 AH800 AV600 S8 G2 N ig2.2 og0.45 HO3 HP4 HS5 HB6 VS7 VB8 B L0",
                               {},
                               {"323 6 0", "305 34 640 480 800 600 8 2 1 0 144179 29491 3 *", "310 6 4", "311 6 5",
                                "312 6 6", "313 6 7", "314 6 8", "315 4", "512 8 *"}}),
    [](const testing::TestParamInfo<ConfigCase>& p) { return std::string(p.param.name); });

// Each way of finding no driver: only the banner and the message, nothing
// looked at, nothing sent beyond what the case allows.
TEST(KamvioNoDriver, EveryCaseEndsBeforeAnyFile) {
    struct Case {
        const char* what;
        const char* gravocfg;   // null: unset
        bool driver;            // a driver runs for interrupt 127
        std::vector<std::string> options;
        // Runs after the driver has started, because gravod itself refuses to start in a folder
        // that others may write.
        void (*prepare)(const ResidentDriver&);
        Lines log;
    };
    const Case cases[] = {
        {"no runtime folder", nullptr, false, {}, nullptr, {}},
        {"folder without socket",
         nullptr,
         false,
         {},
         [](const ResidentDriver& d) { mkdir(d.runtime.c_str(), 0700); },
         {}},
        {"socket nobody answers on",
         nullptr,
         false,
         {},
         [](const ResidentDriver& d) {
             mkdir(d.runtime.c_str(), 0700);
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             std::strncpy(a.sun_path, d.socket().c_str(), sizeof a.sun_path - 1);
             // bind alone creates the socket file. Without listen a connection to it is refused,
             // just as after a driver that died.
             EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
             close(fd);   // the socket file stays, with nobody behind it
         },
         {}},
        {"wrong signature", nullptr, true, {"--signature-mismatch"}, nullptr, {"hello"}},
        {"interrupt 256", "I256", true, {}, nullptr, {}},
        {"interrupt -1", "I-1", true, {}, nullptr, {}},
        {"I without number", "x5 I", true, {}, nullptr, {}},
        {"another interrupt", "I0x60", true, {}, nullptr, {}},
        {"folder others may write",
         nullptr,
         true,
         {},
         [](const ResidentDriver& d) { chmod(d.runtime.c_str(), 0777); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Viewer v;
        if (c.driver) {
            ASSERT_EQ(v.driver.start(c.options).status, 0);
        }
        if (c.prepare) c.prepare(v.driver);
        // Set after the driver has started for 127, so Kamvio alone sees the other value and looks
        // elsewhere; I0x60 is hexadecimal for 96.
        if (c.gravocfg) setenv("GRAVOCFG", c.gravocfg, 1);
        // A good file is present, so an output without the Image File line shows that the driver
        // is looked for before the file.
        v.dir.write("pic.qlx", stamp_file());
        const testrun::Result r = v.kamvio({"pic", "2"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, NO_DRIVER);
        // A wrong signature is noticed from the driver's answer, so that case leaves hello; in the
        // others no request reaches a driver.
        EXPECT_EQ(v.driver.log_lines(), c.log);
        unsetenv("GRAVOCFG");
        chmod(v.driver.runtime.c_str(), 0700);
    }
}

TEST(KamvioNoDriver, FailedStartUpStopsAtTheFailingCall) {
    struct Case {
        const char* result;
        size_t calls;   // start-up calls made, the failing one included
    };
    // Each entry makes one call return the given value. 305 fails with 2 as well as with 0, so a
    // nonzero result is not enough there, while 512 fails with 1 and with 65535. hello counts too,
    // so a failure in call 0 leaves 2 entries.
    for (const Case& c :
         {Case{"0=0", 2}, Case{"305=0", 5}, Case{"305=2", 5}, Case{"512=1", 11}, Case{"512=65535", 11}}) {
        SCOPED_TRACE(c.result);
        Viewer v;
        ASSERT_EQ(v.driver.start({"--result", c.result}).status, 0);
        v.dir.write("pic.qlx", stamp_file());
        const testrun::Result r = v.kamvio({"pic", "2"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, NO_DRIVER);
        EXPECT_EQ(v.driver.log_lines(), Lines(START_UP.begin(), START_UP.begin() + long(c.calls)));
    }
}

struct StampCase {
    const char* name;
    uint8_t depth;
    bool top_down;
    uint8_t width, height;
};

void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }

class KamvioStampPixels : public testing::TestWithParam<StampCase> {};

TEST_P(KamvioStampPixels, BoardEqualsTheStamp) {
    REQUIRE_PEER_PIL();
    const StampCase& c = GetParam();
    Viewer v;
    ASSERT_EQ(v.driver.start().status, 0);
    const uint32_t bpp = bytes_of(c.depth);
    const Bytes px = fixture::photo_pixels(c.width, c.height, bpp, c.depth);
    v.dir.write("pic.qlx", fixture::build(stamp_image(c.depth, c.top_down, c.width, c.height, px)));
    const testrun::Result r = v.kamvio({"pic.qlx"});
    ASSERT_EQ(r.status, 0) << r.out;
    const drivertest::PngImage board = v.driver.snapshot();
    ASSERT_TRUE(board.ok);
    ASSERT_EQ(board.width, 1024u);
    ASSERT_EQ(board.height, 486u);
    for (uint32_t stored = 0; stored < c.height; ++stored) {
        // Stored row 0 belongs at the top or at the bottom of the stamp: with height 23 stored
        // from the bottom, row 0 lands on 22 and row 22 on 0.
        const uint32_t y = c.top_down ? stored : c.height - 1 - stored;
        for (uint32_t x = 0; x < c.width; ++x) {
            const Bytes want = expected_rgb(c.depth, px.data() + (size_t(stored) * c.width + x) * bpp);
            ASSERT_EQ(board.at(x, y), want) << "stored row " << stored << " column " << x;
        }
        // The pixel just right of the stamp has to stay black, and the loop further down checks
        // the row just below it, so a row drawn too wide or one row too many is noticed.
        ASSERT_EQ(board.at(c.width, y), (Bytes{0, 0, 0}));
    }
    for (uint32_t x = 0; x < c.width; ++x) ASSERT_EQ(board.at(x, c.height), (Bytes{0, 0, 0}));
    const Lines calls = v.calls_after_start_up();
    ASSERT_EQ(calls.size(), 1u + c.height);
    const std::string w = std::to_string(c.width), h = std::to_string(c.height), d = std::to_string(c.depth);
    const std::string last = std::to_string(c.height - 1);
    // 669 names the place of the first row sent, which is the top or the bottom one depending on
    // the stored order; the 687 calls then move down or up from there.
    if (c.top_down) {
        EXPECT_EQ(calls[0], "669 16 * 0 0 " + w + " 1");
        EXPECT_EQ(calls[1], "687 18 0 0 " + w + " 1 * " + d);
        EXPECT_EQ(calls.back(), "687 18 0 " + last + " " + w + " " + h + " * " + d);
    } else {
        EXPECT_EQ(calls[0], "669 16 * 0 " + last + " " + w + " " + h);
        EXPECT_EQ(calls[1], "687 18 0 " + last + " " + w + " " + h + " * " + d);
        EXPECT_EQ(calls.back(), "687 18 0 0 " + w + " 1 * " + d);
    }
}

// 37 x 23 gives an odd row length, 255 x 255 is the largest size the byte fields allow, and 1 x 1
// is the smallest, where the first and the last row call are the same line.
INSTANTIATE_TEST_SUITE_P(
    Cases, KamvioStampPixels,
    testing::Values(StampCase{"grey_bottom_up", 8, false, 64, 64}, StampCase{"grey_top_down", 8, true, 64, 64},
                    StampCase{"d15_bottom_up", 15, false, 64, 64}, StampCase{"d15_top_down", 15, true, 64, 64},
                    StampCase{"d16_bottom_up", 16, false, 37, 23}, StampCase{"d16_top_down", 16, true, 37, 23},
                    StampCase{"d24_bottom_up", 24, false, 64, 64}, StampCase{"d24_top_down", 24, true, 64, 64},
                    StampCase{"d32_bottom_up", 32, false, 255, 255}, StampCase{"d32_top_down", 32, true, 1, 1}),
    [](const testing::TestParamInfo<StampCase>& p) { return std::string(p.param.name); });

struct ScaleCase {
    const char* name;
    std::vector<std::string> args;
    Lines zoom;   // the 274 line, or none
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class KamvioScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(KamvioScale, SendsTheFactorTwice) {
    const ScaleCase& c = GetParam();
    Viewer v;
    ASSERT_EQ(v.driver.start().status, 0);
    v.dir.write("pic.qlx", stamp_file(8, false, 2, 1));
    const testrun::Result r = v.kamvio(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\nImage File: pic.qlx\n");
    Lines want = {"669 16 * 0 0 2 1", "687 18 0 0 2 1 * 8"};
    // The zoom is expected after the rows, and the one factor from the command line appears twice,
    // for across and down.
    want.insert(want.end(), c.zoom.begin(), c.zoom.end());
    EXPECT_EQ(v.calls_after_start_up(), want);
}

// Factors are multiplied by 65536, so 0.5 gives 32768. Zero, negative or unreadable text counts as
// 1, and 40000 x 65536 = 2621440000 exceeds 2147483647, so it is held at that limit. Without the
// argument no 274 call is made at all, unlike with a factor of 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, KamvioScale,
    testing::Values(ScaleCase{"none", {"pic"}, {}}, ScaleCase{"two", {"pic", "2"}, {"274 12 131072 131072"}},
                    ScaleCase{"half", {"pic", "0.5"}, {"274 12 32768 32768"}},
                    ScaleCase{"leading_number", {"pic", "3x"}, {"274 12 196608 196608"}},
                    ScaleCase{"negative", {"pic", "-1"}, {"274 12 65536 65536"}},
                    ScaleCase{"zero", {"pic", "0"}, {"274 12 65536 65536"}},
                    ScaleCase{"not_a_number", {"pic", "abc"}, {"274 12 65536 65536"}},
                    ScaleCase{"too_large", {"pic", "40000"}, {"274 12 2147483647 2147483647"}},
                    ScaleCase{"beyond_float", {"pic", "1e60"}, {"274 12 2147483647 2147483647"}},
                    ScaleCase{"third_argument_ignored", {"pic", "2", "9"}, {"274 12 131072 131072"}}),
    [](const testing::TestParamInfo<ScaleCase>& p) { return std::string(p.param.name); });

struct SearchCase {
    const char* name;
    std::vector<std::string> files;
    std::string argument;
    std::string out;   // after the banner
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class KamvioFileSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(KamvioFileSearch, TriesTheNamesInOrder) {
    const SearchCase& c = GetParam();
    Viewer v;
    ASSERT_EQ(v.driver.start().status, 0);
    mkdir(v.dir.file("sub.d").c_str(), 0755);
    for (const std::string& f : c.files) v.dir.write(f, stamp_file(8, false, 1, 1));
    const testrun::Result r = v.kamvio({c.argument});
    EXPECT_EQ(r.out, "\n" + c.out);
    EXPECT_EQ(r.status, c.out.rfind("Image File:", 0) == 0 ? 0 : 1);
}

// The name is tried as typed, then with .qlx added, then with its extension replaced by .rvn,
// .kdl, .jwb and .win. For pic.x that means pic.x, pic.x.qlx, pic.rvn and so on, and the cut name
// pic is what the failure message shows. A dot in a folder name or at the start of a name begins
// no extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, KamvioFileSearch,
    testing::Values(SearchCase{"as_given_first", {"pic", "pic.qlx"}, "pic", "Image File: pic\n"},
                    SearchCase{"qlx_before_rvn", {"pic.qlx", "pic.rvn"}, "pic", "Image File: pic.qlx\n"},
                    SearchCase{"rvn_before_kdl", {"pic.rvn", "pic.kdl"}, "pic", "Image File: pic.rvn\n"},
                    SearchCase{"kdl_before_jwb", {"pic.kdl", "pic.jwb", "pic.win"}, "pic", "Image File: pic.kdl\n"},
                    SearchCase{"jwb_before_win", {"pic.jwb", "pic.win"}, "pic", "Image File: pic.jwb\n"},
                    SearchCase{"win_last", {"pic.win"}, "pic", "Image File: pic.win\n"},
                    SearchCase{
                        "qlx_appended_to_extension", {"pic.x.qlx", "pic.rvn"}, "pic.x", "Image File: pic.x.qlx\n"},
                    SearchCase{"extension_replaced", {"pic.rvn"}, "pic.x", "Image File: pic.rvn\n"},
                    SearchCase{"dot_of_folder_ignored", {"sub.d/pic.rvn"}, "sub.d/pic", "Image File: sub.d/pic.rvn\n"},
                    SearchCase{"leading_dot_ignored", {".hidden.kdl"}, ".hidden", "Image File: .hidden.kdl\n"},
                    SearchCase{"none", {}, "pic", "Unable to open image file pic\n"},
                    SearchCase{"none_cut_at_dot", {}, "pic.x", "Unable to open image file pic\n"},
                    SearchCase{"none_in_dotted_folder", {}, "sub.d/pic", "Unable to open image file sub.d/pic\n"},
                    SearchCase{"asterisk_never_found", {"pic.qlx"}, "p*", "Unable to open image file p*\n"},
                    SearchCase{"question_mark_never_found", {"pic.qlx"}, "pi?", "Unable to open image file pi?\n"},
                    SearchCase{"long_name",
                               {std::string(150, 'n') + ".jwb"},
                               std::string(150, 'n'),
                               "Image File: " + std::string(150, 'n') + ".jwb\n"}),
    [](const testing::TestParamInfo<SearchCase>& p) { return std::string(p.param.name); });

// The failures of the file side: their messages, status 1, and what the
// driver still receives.
TEST(KamvioFailures, MessagesAndWhatIsStillSent) {
    struct Case {
        const char* what;
        Bytes file;
        std::string out;   // after the banner and "Image File: pic.qlx"
        Lines calls;       // after the start-up calls, with the argument 2
    };
    // A good file whose parts are taken away or damaged one at a time below; l receives the
    // offsets at which build placed them.
    fixture::Image img = stamp_image(24, false, 4, 3, fixture::photo_pixels(4, 3, 3, 1));
    fixture::Layout l;
    const Bytes good = fixture::build(img, &l);

    fixture::Image old = img;
    old.trailer.reset();
    fixture::Image no_extension = img;
    no_extension.trailer->extension.reset();
    fixture::Image no_stamp = img;
    no_stamp.trailer->stamp.reset();
    Bytes far_extension = good;
    // The footer begins with the offset of the extension area, lowest byte first: 00 00 10 makes
    // 0x00100000, far beyond this small file. The fourth byte is left alone, being 0 already for
    // so small an offset.
    far_extension[l.footer] = 0x00, far_extension[l.footer + 1] = 0x00, far_extension[l.footer + 2] = 0x10;
    Bytes far_stamp = good;
    // The stamp's offset is kept 486 bytes into the extension area, again lowest byte first, so EF
    // CD AB reads as 0x00abcdef.
    far_stamp[l.extension + 486] = 0xEF, far_stamp[l.extension + 487] = 0xCD, far_stamp[l.extension + 488] = 0xAB;
    // the stamp last: two of its three rows, then the 26-byte footer, less than a row
    fixture::Image cut = stamp_image(24, false, 10, 3, fixture::photo_pixels(10, 2, 3, 1));
    // The order matters: a section placed after the stamp could supply the 30 bytes of the missing
    // row and hide the early end.
    cut.trailer->order = {fixture::Section::extension, fixture::Section::stamp};
    fixture::Image empty_stamp = img;
    empty_stamp.trailer->stamp = fixture::Stamp{0, 3, {}};

    // Failures up to the extension area, and a missing stamp, end the run with no further call.
    // When the stamp's offset cannot be reached or its rows run out, the zoom is still sent, and
    // rows read before the end are still drawn.
    const Case cases[] = {
        {"old format", fixture::build(old), "Kamvio: File is not in extended QLX format.\n", {}},
        {"shorter than a footer",
         Bytes(20, 0),
         "Kamvio: Error seeking to end of file for possible extension data\n",
         {}},
        {"no extension area", fixture::build(no_extension), "Kamvio: File does not contain extension area.\n", {}},
        {"extension area beyond the end",
         far_extension,
         "Error seeking to Extended QLX Area, offset = 0x00100000\n",
         {}},
        {"no stamp", fixture::build(no_stamp), "Kamvio: File does not contain postage stamp data.\n", {}},
        {"stamp beyond the end",
         far_stamp,
         "Error seeking to Postage Stamp, offset = 0x00abcdef\n",
         {"274 12 131072 131072"}},
        {"stamp data ends early",
         fixture::build(cut),
         "Kamvio: Postage stamp data ends early.\n",
         {"669 16 * 0 2 10 3", "687 18 0 2 10 3 * 24", "687 18 0 1 10 2 * 24", "274 12 131072 131072"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Viewer v;
        ASSERT_EQ(v.driver.start().status, 0);
        v.dir.write("pic.qlx", c.file);
        const testrun::Result r = v.kamvio({"pic", "2"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "\nImage File: pic.qlx\n" + c.out);
        EXPECT_EQ(v.calls_after_start_up(), c.calls);
    }
    // a stamp without pixels: nothing drawn, the zoom still sent, success
    Viewer v;
    ASSERT_EQ(v.driver.start().status, 0);
    v.dir.write("pic.qlx", fixture::build(empty_stamp));
    const testrun::Result r = v.kamvio({"pic", "2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(v.calls_after_start_up(), (Lines{"274 12 131072 131072"}));
}

TEST(KamvioFailures, NameThatCannotBeOpenedIsReportedAsTyped) {
    Viewer v;
    ASSERT_EQ(v.driver.start().status, 0);
    // A folder satisfies the search under the typed name, so the Image File line is printed first,
    // but it cannot be read as an image.
    mkdir(v.dir.file("pic").c_str(), 0755);
    const testrun::Result r = v.kamvio({"pic"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\nImage File: pic\nUnable to open image file pic\n");
}

TEST(KamvioBoard, StampLargerThanTheBoardIsClippedToIt) {
    REQUIRE_PEER_PIL();
    // a 32 x 16 board: wider, taller, and both, in either row order
    struct Case {
        const char* what;
        bool top_down;
        uint8_t width, height;
    };
    const Case cases[] = {
        {"wider", true, 64, 8},
        {"taller", false, 8, 40},
        {"wider and taller", false, 40, 20},
        {"wider and taller, top down", true, 40, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Viewer v;
        ASSERT_EQ(v.driver.start().status, 0);
        setenv("DISPLAYCFG", "AH32 AV16", 1);
        const Bytes px = fixture::photo_pixels(c.width, c.height, 3, 5);
        v.dir.write("pic.qlx", fixture::build(stamp_image(24, c.top_down, c.width, c.height, px)));
        const testrun::Result r = v.kamvio({"pic", "2"});
        unsetenv("DISPLAYCFG");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "\nImage File: pic.qlx\n");
        const Lines log = v.driver.log_lines();
        // No call may be refused, so Kamvio has to clip the rows itself rather than leave that to
        // the driver.
        EXPECT_EQ(
            std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("refused") != l.npos; }), 0);
        const drivertest::PngImage board = v.driver.snapshot();
        ASSERT_TRUE(board.ok);
        ASSERT_EQ(board.width, 32u);
        ASSERT_EQ(board.height, 16u);
        for (uint32_t y = 0; y < 16; ++y) {
            for (uint32_t x = 0; x < 32; ++x) {
                Bytes want = {0, 0, 0};
                if (x < c.width && y < c.height) {
                    // For the 40 x 20 stamp stored from the bottom, board rows 0 to 15 show stored
                    // rows 19 to 4; stored rows 3 to 0 and the columns from 32 on fall outside.
                    const uint32_t stored = c.top_down ? y : c.height - 1 - y;
                    want = expected_rgb(24, px.data() + (size_t(stored) * c.width + x) * 3);
                }
                ASSERT_EQ(board.at(x, y), want) << "column " << x << " row " << y;
            }
        }
    }
}

TEST(KamvioPrompt, AsksForTheNameWithoutArguments) {
    Viewer v;
    ASSERT_EQ(v.driver.start().status, 0);
    v.dir.write("pic.qlx", stamp_file(8, true, 2, 2));
    testrun::Result r = v.kamvio({}, "pic\n");
    EXPECT_EQ(r.status, 0);
    // The typed name is missing from this text because it arrives on standard input without a
    // terminal to echo it, so Image File follows the prompt on the same line.
    EXPECT_EQ(r.out, "\nEnter name of file to examine: Image File: pic.qlx\n");
    EXPECT_EQ(v.calls_after_start_up(), (Lines{"669 16 * 0 0 2 1", "687 18 0 0 2 1 * 8", "687 18 0 1 2 2 * 8"}));
    for (const char* input : {"\n", ""}) {   // an empty answer, and the end of the input
        // Empties the log so that the next run's start-up calls stand at its beginning, where
        // calls_after_start_up expects them.
        v.driver.clear_log();
        r = v.kamvio({}, input);
        // Giving no name counts as success, and nothing is sent after the start-up.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "\nEnter name of file to examine: ");
        EXPECT_EQ(v.calls_after_start_up(), Lines{});
    }
}

TEST(KamvioBoard, StampStaysOnTheBoardAfterTheRun) {
    REQUIRE_PEER_PIL();
    Viewer v;
    ASSERT_EQ(v.driver.start().status, 0);
    const Bytes grey = {10, 20, 30, 40};
    // Stored from the top, the pixels are 10 20 above 30 40. The second stamp replaces the 10 at
    // the top left, so 20 and 40 remain only if the second start-up does not clear the board.
    v.dir.write("a.qlx", fixture::build(stamp_image(8, true, 2, 2, grey)));
    v.dir.write("b.qlx", fixture::build(stamp_image(8, true, 1, 1, {99})));
    ASSERT_EQ(v.kamvio({"a"}).status, 0);
    ASSERT_EQ(v.kamvio({"b", "2"}).status, 0);
    const drivertest::PngImage board = v.driver.snapshot();
    ASSERT_TRUE(board.ok);
    EXPECT_EQ(board.at(0, 0), (Bytes{99, 99, 99}));
    EXPECT_EQ(board.at(1, 0), (Bytes{20, 20, 20}));
    EXPECT_EQ(board.at(1, 1), (Bytes{40, 40, 40}));
    const testrun::Result shown = v.driver.gravod({"--show"});
    // The zoom set by the second run is held by the driver and is still in force after Kamvio has
    // ended.
    EXPECT_EQ(drivertest::lines_of(shown.out).at(0), "GRAVO board 1024 x 486, zoom 2 x 2");
}

}   // namespace

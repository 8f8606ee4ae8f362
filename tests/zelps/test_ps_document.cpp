// ZelPs document head: the whole default head, what each setting adds and
// where, the creation date, and names that cannot change the document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/byte_files.h"
#include "zelps/ps_document.h"

namespace {

// Builds document heads as text and checks which lines appear and in what order. A test derives
// the page size, usually for a 512 x 512 picture, changes settings and calls head, which writes
// through a FILE* with a fixed time so that the text is the same on each run. One test compares a
// whole head, while others look for fragments with expect_in_order or find. The date and name
// functions are also called directly, apart from the head that uses them.
std::tm time_of(int hour, int minute, int second = 0, int mday = 1, int mon = 0, int wday = 2) {
    std::tm t{};
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_mday = mday;
    t.tm_mon = mon;
    t.tm_wday = wday;
    t.tm_year = 126;
    return t;
}

// The page size has to be derived before a head is written, because the box, the title position
// and the scale depend on it. The check is EXPECT because ASSERT needs a function returning void.
PsSettings sized_512() {
    PsSettings s;
    EXPECT_EQ(derive_page_size(s, 512, 512), PsFailure::ok);
    return s;
}

std::string head(const PsSettings& s, int pass = 0, const std::string& name = "PIC.QLX", uint32_t width = 512,
                 uint32_t height = 512, bool top_down = false) {
    HeadPicture picture;
    picture.width = width;
    picture.height = height;
    picture.top_down = top_down;
    picture.input_name = name;
    return written_text([&](FILE* f) { write_document_head(f, s, picture, pass, time_of(9, 41, 7)); });
}

// Each procedure swaps one of the three values that currentscreen pushes (lines, angle, procedure)
// and sets the screen again. For 85 setScrLines the stack is 85 f a p; 3 index copies 85, the two
// 2 index steps copy a and p, setscreen takes those three copies, and four pops clear 85 f a p.
// The index numbers depend on how many copies are already on the stack, so reordering the lines
// breaks them.
const std::string SCREEN_PROCEDURES =
    "\n\n/setScrLines {\n\tcurrentscreen\n\t3 index\n\t2 index\n\t2 index\n\tsetscreen\n\tpop pop pop pop\n} def\n\n"
    "/setScrAngle {\n\tcurrentscreen\n\t2 index\n\t4 index\n\t2 index\n\tsetscreen\n\tpop pop pop pop\n} def\n\n"
    "/setScrProc {\n\tcurrentscreen\n\t2 index\n\t2 index\n\t5 index\n\tsetscreen\n\tpop pop pop pop\n} def\n\n";

// Positions of the lines in text, which must all be there and in this order.
void expect_in_order(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        // The search starts after the previous match, so a fragment that also occurs earlier in
        // the text does not count. A failed ASSERT leaves this helper only; the calling test
        // carries on.
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << text;
        at = found + line.size();
    }
}

TEST(ZelPsHead, DefaultsForA512PictureInFull) {
    // 281.083 x 263.359 appears as the far corner of the box, as the title position and as the
    // scale of the unit square the image is painted in. The first two agree with the scale only
    // because the origin is zero.
    const std::string expected =
        "%!PS-Adobe-2.0 EPSF-1.2\n"
        "%%BoundingBox: 0.000 0.000 281.083 263.359\n"
        "%%Creator: ZelPs - KESTRALUME to POSTSCRIPT Convertor\n"
        "%%Title: File - PIC.QLX\n"
        "%%CreationDate: Tue Jan 01 09:41:07 AM\n"
        "%%EndComments\n" +
        SCREEN_PROCEDURES +
        "/Times-Bold findfont 18 scalefont setfont\n"
        "281.083 263.359 moveto \n (PIC.QLX) show\n"
        "0.000 0.000 translate\n"
        "281.083 263.359 scale\n"
        "/picstr 512 string def\n"
        "/doZelImage {\n512 512 8\n[ 512 0 0 512 0 0]\n"
        "{ currentfile picstr readhexstring pop }\n\nimage } bind def\n";
    EXPECT_EQ(head(sized_512()), expected);
}

TEST(ZelPsHead, OriginMovesBoxAndTranslate) {
    PsSettings s;
    s.x_origin = 72;
    s.y_origin = 144;
    ASSERT_EQ(derive_page_size(s, 512, 512), PsFailure::ok);
    const std::string text = head(s);
    // Box and title position move with the origin, 72 + 281.083 = 353.083 and 144 + 263.359 =
    // 407.359, while the scale is still the bare size.
    expect_in_order(text, {"%%BoundingBox: 72.000 144.000 353.083 407.359\n", "353.083 407.359 moveto \n",
                           "72.000 144.000 translate\n", "281.083 263.359 scale\n"});
}

// Every optional part in one head, in its place.
TEST(ZelPsHead, EveryPartInOrder) {
    PsSettings s = sized_512();
    s.passes = 4;
    s.printer_colours = true;
    s.compressed = true;
    s.enhance = true;
    s.rotation = 90;
    s.screen_lines = 85;
    s.screen_procedure = 1;
    s.screen_angle = 30;   // colour passes use their own angles
    const std::string text = head(s, 0);
    expect_in_order(text, {"%%EndComments\n",
                           "%% Cyan Pass\n",
                           SCREEN_PROCEDURES,
                           "85 setScrLines\n",
                           "15.000000 setScrAngle\n",
                           "{ exch pop abs 1 exch sub } setScrProc\n",
                           "/lookup_tbl 256 array def\n",
                           "lookup_tbl 85 <ff> put\n",
                           "%% Rotated 90 degrees\n",
                           "250 400 translate\n",
                           "90.000000 rotate\n",
                           "-400 -350 translate\n",
                           "/Times-Bold findfont 18 scalefont setfont\n",
                           "281.083 263.359 moveto \n (PIC.QLX..cyn) show\n",
                           "0.000 0.000 translate\n",
                           "281.083 263.359 scale\n",
                           "/picstr 512 string def\n",
                           "\t/transferarray\n",
                           "\t\t 97 97 98 98 98 98 99 99 100 100 100\n",
                           "\t} bind settransfer\n",
                           "/doZelImage {\n",
                           "image } bind def\n"});
    EXPECT_EQ(text.find("30.000000"), std::string::npos);
    EXPECT_EQ(text.find("readhexstring"), std::string::npos);
}

TEST(ZelPsHead, PassCommentsAndAngles) {
    struct Case {
        bool printer;
        int pass;
        const char* comment;
        const char* angle;
        const char* title;
    };
    const Case cases[] = {
        {true, 0, "%% Cyan Pass\n", "15.000000 setScrAngle\n", "(PIC.QLX..cyn)"},
        {true, 1, "%% Magenta Pass\n", "90.000000 setScrAngle\n", "(PIC.QLX..mag)"},
        {true, 2, "%% Yellow Pass\n", "75.000000 setScrAngle\n", "(PIC.QLX..yel)"},
        {true, 3, "%% Black Pass\n", "45.000000 setScrAngle\n", "(PIC.QLX..blk)"},
        {false, 0, "%% Red Pass\n", "15.000000 setScrAngle\n", "(PIC.QLX..red)"},
        {false, 1, "%% Green Pass\n", "90.000000 setScrAngle\n", "(PIC.QLX..grn)"},
        {false, 2, "%% Blue Pass\n", "75.000000 setScrAngle\n", "(PIC.QLX..blu)"},
        {false, 3, "%% White Pass\n", "45.000000 setScrAngle\n", "(PIC.QLX..wht)"},
    };
    for (int passes : {3, 4}) {
        for (const Case& c : cases) {
            // The fourth pass exists only with passes set to 4, so the black and white cases are
            // left out for three.
            if (c.pass >= passes) continue;
            PsSettings s = sized_512();
            s.passes = passes;
            s.printer_colours = c.printer;
            const std::string text = head(s, c.pass);
            // The pass number picks the angle, and printer_colours picks only the names. The angle
            // line is written though screen_angle was left alone, while screen lines and procedure
            // stay out until they are set.
            expect_in_order(text, {"%%EndComments\n", c.comment, SCREEN_PROCEDURES, c.angle, c.title});
            EXPECT_EQ(text.find(" setScrLines\n"), std::string::npos);
            EXPECT_EQ(text.find("} setScrProc\n"), std::string::npos);
        }
    }
}

// Each setting of a single-pass head: what it adds, or takes away.
TEST(ZelPsHead, SettingsOfASinglePass) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Fragments joined
        // into one string in the lists below check that nothing comes between the parts.
        void (*set)(PsSettings&);
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"angle", [](PsSettings& s) { s.screen_angle = 30; }, {SCREEN_PROCEDURES + "30.000000 setScrAngle\n"}, {}},
        {"lines", [](PsSettings& s) { s.screen_lines = 85; }, {SCREEN_PROCEDURES + "85 setScrLines\n"}, {}},
        {"lines_zero", [](PsSettings& s) { s.screen_lines = 0; }, {}, {" setScrLines\n"}},
        {"line_screen",
         [](PsSettings& s) { s.screen_procedure = 1; },
         {SCREEN_PROCEDURES + "{ exch pop abs 1 exch sub } setScrProc\n"},
         {}},
        {"other_procedure", [](PsSettings& s) { s.screen_procedure = 2; }, {}, {"} setScrProc\n"}},
        {"rotation",
         [](PsSettings& s) { s.rotation = -12.5f; },
         {"%% Rotated 90 degrees\n250 400 translate\n-12.500000 rotate\n-400 -350 translate\n/Times-Bold"},
         {}},
        {"no_transform",
         [](PsSettings& s) {
             // Rotation is set too, to show that turning transform off removes it along with the
             // translate and scale lines.
             s.transform = false;
             s.rotation = 90;
         },
         {"moveto"},
         {"rotate\n", " translate\n", " scale\n"}},
        {"no_title", [](PsSettings& s) { s.title = false; }, {"0.000 0.000 translate\n"}, {"findfont", "moveto"}},
        {"eps",
         [](PsSettings& s) { s.eps = true; },
         {"%%BoundingBox: 0.000 0.000 281.083 263.359\n", "%%Title: File - PIC.QLX\n", "translate\n"},
         {"findfont", "moveto", "show"}},
        {"enhance",
         [](PsSettings& s) { s.enhance = true; },
         {"/picstr 512 string def\n\t/transferarray\n\t\t[ 0  0  0  1  2  3  4  5  6  7\n",
          "\t\t100 div\n\t} bind settransfer\n/doZelImage {\n"},
         {}},
        {"compressed",
         [](PsSettings& s) { s.compressed = true; },
         {SCREEN_PROCEDURES + "/lookup_tbl 256 array def\nlookup_tbl 0 <00> put\n", "lookup_tbl 1 <03> put\n"},
         {"readhexstring"}},
    };
    for (const Case& c : cases) {
        PsSettings s = sized_512();
        c.set(s);
        const std::string text = head(s);
        for (const std::string& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << c.name << ": " << p;
        for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << c.name << ": " << a;
        EXPECT_EQ(text.find("Pass\n"), std::string::npos) << c.name;
    }
    // defaults: no screen settings, no rotation, no transfer function
    const std::string plain = head(sized_512());
    // A present check above would also pass if a part were written unconditionally; the absence of
    // these fragments from a default head rules that out.
    for (const char* a : {" setScrLines\n", " setScrAngle\n", "} setScrProc\n", "rotate", "transferarray", "lookup"})
        EXPECT_EQ(plain.find(a), std::string::npos) << a;
}

TEST(ZelPsHead, TopDownPictureGetsTheFlippedMatrix) {
    // The matrix takes its size from the picture, not from the 512 x 512 the page was derived for.
    // Top-down, y = 1 at the top of the unit square maps to -480 + 480 = row 0, and y = 0 maps to
    // 480, so the first row lands at the top.
    EXPECT_NE(head(sized_512(), 0, "PIC.QLX", 640, 480, true).find("640 480 8\n[ 640 0 0 -480 0 480]\n"),
              std::string::npos);
    EXPECT_NE(head(sized_512(), 0, "PIC.QLX", 640, 480, false).find("640 480 8\n[ 640 0 0 480 0 0]\n"),
              std::string::npos);
}

TEST(ZelPsCreationDate, TwelveHourClock) {
    struct Case {
        int hour, minute;
        const char* text;
    };
    // Hour 0 stays 00 and hour 12 stays 12; 12 is subtracted from 13 and 23, giving 01 and 11.
    const Case cases[] = {
        {0, 30, "Tue Jan 01 00:30:09 AM"}, {11, 59, "Tue Jan 01 11:59:09 AM"}, {12, 5, "Tue Jan 01 12:05:09 PM"},
        {13, 5, "Tue Jan 01 01:05:09 PM"}, {23, 0, "Tue Jan 01 11:00:09 PM"},
    };
    for (const Case& c : cases) EXPECT_EQ(creation_date(time_of(c.hour, c.minute, 9)), c.text) << c.hour;
    // Month 11 is December and weekday 6 is Saturday, as std::tm counts both from zero.
    EXPECT_EQ(creation_date(time_of(7, 3, 2, 28, 11, 6)), "Sat Dec 28 07:03:02 AM");
}

// A name can neither end the title string early nor start a new comment line.
TEST(ZelPsHead, NamesAreWrittenSafely) {
    // Holds a backslash followed by the letters na, a real line feed, a carriage return and a
    // delete character. The dot ends the hex escape, which would swallow a hex digit placed there.
    const std::string name = "we(ird) \\na\nme\r%%EOF\x7f.qlx";
    // In the string form parentheses and backslash are escaped, and a line break may stay because
    // it does not end a PostScript string. The comment form is the reverse: control characters
    // become question marks, since a line break would let %%EOF start a line of its own.
    EXPECT_EQ(postscript_string_text(name), "we\\(ird\\) \\\\na\nme\r%%EOF\x7f.qlx");
    EXPECT_EQ(comment_text(name), "we(ird) \\na?me?%%EOF?.qlx");
    PsSettings s = sized_512();
    const std::string text = head(s, 0, name);
    EXPECT_NE(text.find("%%Title: File - we(ird) \\na?me?%%EOF?.qlx\n"), std::string::npos);
    EXPECT_NE(text.find(" (we\\(ird\\) \\\\na\nme\r%%EOF\x7f.qlx) show\n"), std::string::npos);
}

}   // namespace

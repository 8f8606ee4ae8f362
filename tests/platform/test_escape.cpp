// The escaping rule of printed text: names keep printable ASCII and valid
// UTF-8 and escape everything a terminal could act on; quoted texts are ASCII.
#include <gtest/gtest.h>

#include <string>

#include "platform/escape.h"

namespace {

struct EscapeCase {
    const char* what;
    std::string in;
    std::string name;     // as EscapeStyle::name shows it
    std::string quoted;   // as EscapeStyle::quoted_ascii shows it
};

const EscapeCase CASES[] = {
    {"plain name", "dd.d/pic-1_a.qlx", "dd.d/pic-1_a.qlx", "dd.d/pic-1_a.qlx"},
    {"terminal escape", "a\x1b[31mb", "a\\x1b[31mb", "a\\x1b[31mb"},
    {"line and tab controls", "a\nb\tc\rd", "a\\x0ab\\x09c\\x0dd", "a\\x0ab\\x09c\\x0dd"},
    {"zero byte and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f", "a\\x00b\\x7f"},
    {"backslash", "a\\x1b", "a\\\\x1b", "a\\\\x1b"},
    {"double quote", "say \"hi\"", "say \"hi\"", "say \\\"hi\\\""},
    {"UTF-8 of two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
     "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\\xc3\\xa9 \\xe2\\x82\\xac \\xf0\\x9f\\x98\\x80"},
    {"no-break space, the first character after the C1 controls", "\xc2\xa0", "\xc2\xa0", "\\xc2\\xa0"},
    {"C1 control encoded as UTF-8",
     "a\xc2\x9b"
     "31m",
     "a\\xc2\\x9b31m", "a\\xc2\\x9b31m"},
    {"C1 control as a single byte",
     "a\x9b"
     "31m",
     "a\\x9b31m", "a\\x9b31m"},
    {"byte that never occurs in UTF-8", "pic\xff", "pic\\xff", "pic\\xff"},
    {"stray continuation byte", "\x80x", "\\x80x", "\\x80x"},
    {"sequence cut by the end", "x\xe2\x82", "x\\xe2\\x82", "x\\xe2\\x82"},
    {"sequence cut by ASCII", "\xe2(x", "\\xe2(x", "\\xe2(x"},
    {"overlong forms", "\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},
    {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
    {"past U+10FFFF", "\xf4\x90\x80\x80\xf5", "\\xf4\\x90\\x80\\x80\\xf5", "\\xf4\\x90\\x80\\x80\\xf5"},
    {"last characters of UTF-8 kept", "\xed\x9f\xbf\xf4\x8f\xbf\xbf", "\xed\x9f\xbf\xf4\x8f\xbf\xbf",
     "\\xed\\x9f\\xbf\\xf4\\x8f\\xbf\\xbf"},
};

TEST(EscapeBytes, EachStyleOverTheCases) {
    for (const EscapeCase& c : CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(escape_bytes(c.in, EscapeStyle::name), c.name);
        EXPECT_EQ(shown_name(c.in), c.name);
        EXPECT_EQ(escape_bytes(c.in, EscapeStyle::quoted_ascii), c.quoted);
    }
}

// Every byte value alone: what comes out holds no control byte and, in
// the quoted style, nothing but printable ASCII.
TEST(EscapeBytes, NoSingleByteComesOutRaw) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string in(1, char(b));
        for (const EscapeStyle style : {EscapeStyle::name, EscapeStyle::quoted_ascii}) {
            const std::string out = escape_bytes(in, style);
            for (const char c : out) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << out;
        }
    }
}

}   // namespace

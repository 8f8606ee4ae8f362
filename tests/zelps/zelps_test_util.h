// Helpers for the ZelPs tests: Ghostscript renderings of PostScript files,
// and a reference decoder of compressed image rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/peers.h"
#include "tests/support/run_program.h"

namespace zelps_test {

// The usage lines, as the program prints them.
inline const std::string USAGE =
    "\t-s ; print size info out\n"
    "\t-e ; output an EPS file\n"
    "\t-E ; enhance the picture contrast\n"
    "\t-P ; uses printers colors (CYM) .vs. (RGB)\n"
    "\t-N ; output negative of image\n"
    "\t-3 ; output three color passes (RGB or CYM)\n"
    "\t-4 ; output four color passes (RGB or CYM, and Black)\n"
    "\t-n ; no transform\n"
    "\t-t ; no title\n"
    "\t-o filename ; output file name\n"
    "\t-a aspect ; set aspect ratio\n"
    "\t-b bright ; shift pic brighter\n"
    "\t-c numCopies ; spec. number of copies\n"
    "\t-x x_origin ; xorigin in inches\n"
    "\t-y y_origin ; yorigin in inches\n"
    "\t-X x_width ; x width in inches\n"
    "\t-Y y_width ; y width in inches\n"
    "\t-r angle; rotate the image angle degrees\n"
    "\t-C ; output compressed postscript file\n";

// One rendered page, grey levels, rows top first.
struct GreyPage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    int at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

struct Rendering {
    int status = -1;
    std::string log;   // everything Ghostscript said
    std::vector<GreyPage> pages;
    bool clean() const { return status == 0 && log.empty(); }
};

// Reads a binary PPM (P6, maxval 255) whose pixels are grey (red, green and
// blue equal); false for anything else.
inline bool read_grey_ppm(const std::vector<unsigned char>& data, GreyPage& page) {
    size_t at = 0;
    auto token = [&]() {
        while (at < data.size() && (isspace(data[at]) || data[at] == '#')) {
            if (data[at] == '#')
                while (at < data.size() && data[at] != '\n') ++at;
            else
                ++at;
        }
        std::string t;
        while (at < data.size() && !isspace(data[at])) t.push_back(char(data[at++]));
        return t;
    };
    if (token() != "P6") return false;
    page.width = std::stoi(token());
    page.height = std::stoi(token());
    if (token() != "255") return false;
    ++at;
    const size_t n = size_t(page.width) * page.height;
    if (data.size() < at + 3 * n) return false;
    page.pixels.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* p = &data[at + 3 * i];
        if (p[0] != p[1] || p[1] != p[2]) return false;
        page.pixels[i] = p[0];
    }
    return true;
}

// Renders a PostScript file with Ghostscript into grey pages of
// width x height pixels at dpi dots per inch.  (Rendered in RGB: the grey
// devices of Ghostscript 10 round some odd levels down.)
inline Rendering render(const std::string& ps_path, int width, int height, double dpi = 72.0,
                        const std::string& extra = "") {
    Rendering r;
    testrun::ScratchDir pages;
    char size[64];
    std::snprintf(size, sizeof size, "-r%g -g%dx%d", dpi, width, height);
    r.log = peers::shell("gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=ppmraw " + std::string(size) + " " + extra +
                             " -sOutputFile='" + pages.path + "/page%03d.ppm' '" + ps_path + "' 2>&1 </dev/null",
                         &r.status);
    for (const std::string& name : pages.list()) {
        GreyPage page;
        if (!read_grey_ppm(pages.read(name), page)) {
            r.log += "unreadable or not grey: " + name;
            continue;
        }
        r.pages.push_back(std::move(page));
    }
    return r;
}

// The marks' bounding box as Ghostscript's bbox device measures it
// (HiResBoundingBox of the first page), in points; false when it said none.
inline bool measured_bounding_box(const std::string& ps_path, double box[4], std::string* log = nullptr) {
    int status = -1;
    const std::string out =
        peers::shell("gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=bbox '" + ps_path + "' 2>&1 </dev/null", &status);
    if (log) *log = out;
    const size_t at = out.find("%%HiResBoundingBox:");
    if (status != 0 || at == std::string::npos) return false;
    return std::sscanf(out.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]) ==
           4;
}

// Decodes compressed rows as the document's decoder does: a newline and then
// a carriage return are skipped in front of a token, never inside one.
// Returns false (with a reason) on text the decoder would misread.
inline bool decode_compressed(const std::string& text, size_t samples, std::vector<uint8_t>& out, std::string& why) {
    out.clear();
    size_t at = 0;
    auto next = [&](bool token_start, int& c) {
        if (at >= text.size()) return false;
        c = static_cast<unsigned char>(text[at++]);
        if (token_start) {
            if (c == 10) {
                if (at >= text.size()) return false;
                c = static_cast<unsigned char>(text[at++]);
            }
            if (c == 13) {
                if (at >= text.size()) return false;
                c = static_cast<unsigned char>(text[at++]);
            }
        }
        return true;
    };
    auto literal = [&](int c, int& sample) {
        if (c < 33 || c > 118) {
            why = "character " + std::to_string(c) + " is no literal at " + std::to_string(at - 1);
            return false;
        }
        sample = 3 * (c - 33);
        return true;
    };
    while (out.size() < samples) {
        int c;
        if (!next(true, c)) {
            why = "text ends after " + std::to_string(out.size()) + " samples";
            return false;
        }
        int count = 1, value = 0;
        if (c > 119) {
            count = c - 118;
            int v;
            if (!next(false, v) || !literal(v, value)) return why.empty() ? (why = "cut run", false) : false;
        } else if (c == 119) {
            int n, v;
            if (!next(false, n) || !next(false, v) || !literal(v, value))
                return why.empty() ? (why = "cut long run", false) : false;
            count = n - 33;
            if (count < 9 || count > 82) {
                why = "long run of " + std::to_string(count);
                return false;
            }
        } else if (!literal(c, value)) {
            return false;
        }
        for (int i = 0; i < count; ++i) out.push_back(uint8_t(value));
    }
    if (out.size() != samples) {
        why = "a run passes the end of the row";
        return false;
    }
    return true;
}

}   // namespace zelps_test

// What the manual-page and install tests share: the programs the build
// installs, shell quoting, and plain-text manual pages.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/peers.h"

namespace mantest {

// One installed program, by its exact name.
struct Program {
    std::string name;
};
inline void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// The programs of the build (QLX_PROGRAM_LIST, comma-separated).
inline std::vector<Program> programs() {
    std::vector<Program> list;
    const std::string all = QLX_PROGRAM_LIST;
    size_t start = 0;
    while (start <= all.size()) {
        const size_t comma = all.find(',', start);
        const std::string name = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!name.empty()) list.push_back({name});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return list;
}

inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

inline std::string page_path(const std::string& program) {
    return std::string(QLX_SOURCE_DIR) + "/man/" + program + ".1";
}

// The page of the conventions all programs share.
inline std::string conventions_page_path() { return std::string(QLX_SOURCE_DIR) + "/man/qlx.7"; }

// The page as plain text (no bold, underline or colour), its runs of white
// space made single spaces.
inline std::string rendered_page(const std::string& path) {
    const std::string text = peers::shell("groff -man -Tascii -P-cbou " + quoted(path) + " 2>/dev/null");
    std::string flat;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            space = true;
            continue;
        }
        if (space && !flat.empty()) flat += ' ';
        space = false;
        flat += c;
    }
    return flat;
}

}   // namespace mantest

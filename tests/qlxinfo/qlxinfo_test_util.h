// Helpers for the qlxinfo tests: fixtures walked in memory, the program run
// in a scratch folder, and its JSON output parsed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qlxinfo/inspect.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace infotest {

using fixture::Bytes;
using nlohmann::json;

// Walks bytes (held in an unnamed temporary file) into a report.
inline InspectReport inspect_bytes(const Bytes& bytes, bool stamp_picture = false) {
    InspectReport r;
    FILE* f = std::tmpfile();
    if (f == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return r;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ADD_FAILURE() << "write";
    std::fflush(f);
    InspectOptions options;
    options.stamp_picture = stamp_picture;
    inspect_file(f, bytes.size(), options, r);
    std::fclose(f);
    return r;
}

inline std::vector<std::string> warning_keys(const InspectReport& r) {
    std::vector<std::string> keys;
    for (const Warning& w : r.warnings) keys.push_back(w.key);
    return keys;
}

inline testrun::Result qlxinfo(const testrun::ScratchDir& dir, const std::vector<std::string>& args) {
    return testrun::run("qlxinfo", args, "", dir.path);
}

// Parses the program's JSON output; a parse failure fails the test.
inline json parsed(const std::string& text) {
    json j = json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "not valid JSON:\n" << text.substr(0, 2000);
    return j;
}

// Writes bytes as a file of the folder and runs qlxinfo -json on it.
inline json json_of(const Bytes& bytes, const std::vector<std::string>& extra = {}, int* status = nullptr) {
    testrun::ScratchDir dir;
    dir.write("pic.qlx", bytes);
    std::vector<std::string> args = {"-json"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("pic.qlx");
    const testrun::Result r = qlxinfo(dir, args);
    if (status) *status = r.status;
    EXPECT_EQ(r.files.at("pic.qlx"), bytes) << "qlxinfo changed its input";
    return parsed(r.out);
}

inline std::vector<std::string> json_warning_keys(const json& j) {
    std::vector<std::string> keys;
    for (const json& w : j.at("warnings")) keys.push_back(w.at("key").get<std::string>());
    return keys;
}

// Patches a little-endian 32-bit value into built bytes.
inline void put_u32_at(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
}
inline void put_u16_at(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 2; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
}

// Offsets of the extension area's table pointers.
inline constexpr size_t EXT_COLOR_CORRECTION = 482;
inline constexpr size_t EXT_STAMP = 486;
inline constexpr size_t EXT_SCAN_LINES = 490;

// A small format-2.0 picture with every trailer section.
inline fixture::Image full_image(uint8_t type, uint8_t depth, uint16_t width, uint16_t height, uint32_t seed = 1) {
    fixture::Image img = fixture::make_image(type, depth, width, height, seed);
    img.trailer = fixture::full_trailer(img);
    return img;
}

}   // namespace infotest

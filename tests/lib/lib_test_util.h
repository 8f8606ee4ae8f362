// Helpers for the library tests: byte vectors as open files, captured output.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qlx_fixture.h"

// An unnamed temporary file holding bytes, positioned at its start.
struct ByteFile {
    FILE* f = nullptr;
    explicit ByteFile(const fixture::Bytes& bytes) {
        f = std::tmpfile();
        if (f && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        if (f) std::rewind(f);
    }
    ~ByteFile() {
        if (f) std::fclose(f);
    }
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
};

// Everything written to a temporary output stream so far.
inline fixture::Bytes contents(FILE* f) {
    std::fflush(f);
    const long end = std::ftell(f);
    fixture::Bytes b(size_t(end > 0 ? end : 0));
    std::rewind(f);
    if (!b.empty() && std::fread(b.data(), 1, b.size(), f) != b.size()) b.clear();
    std::fseek(f, 0, SEEK_END);
    return b;
}

// Runs fn with standard output captured and returns what it printed.
template <typename Fn>
std::string captured_stdout(Fn&& fn) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

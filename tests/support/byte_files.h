// Bytes as open files, and what a writer put into one: the small stream
// helpers the unit tests share.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace byte_files {

using Bytes = std::vector<uint8_t>;

// An unnamed temporary file holding bytes, positioned at its start; closed
// with the holder.
struct ByteFile {
    FILE* f = nullptr;
    ByteFile() : ByteFile(Bytes{}) {}
    explicit ByteFile(const Bytes& bytes) {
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

// Everything written to a temporary stream so far; the stream is left at
// its end.
inline Bytes contents(FILE* f) {
    std::fflush(f);
    const long end = std::ftell(f);
    Bytes b(size_t(end > 0 ? end : 0));
    std::rewind(f);
    if (!b.empty() && std::fread(b.data(), 1, b.size(), f) != b.size()) b.clear();
    std::fseek(f, 0, SEEK_END);
    return b;
}

// What write() puts into a fresh stream, as text.
inline std::string written_text(const std::function<void(FILE*)>& write) {
    ByteFile file;
    if (!file.f) return "";
    write(file.f);
    const Bytes b = contents(file.f);
    return std::string(b.begin(), b.end());
}

}   // namespace byte_files

using byte_files::ByteFile;
using byte_files::contents;
using byte_files::written_text;

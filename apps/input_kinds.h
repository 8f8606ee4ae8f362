// What the interchange programs read, and the test that an input is of that
// kind, made before anything is written: a PNG given to qlx2png, or a QLX
// file given to png2qlx, is called what it is instead of failing deep
// inside the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum class InputKind { qlx, png, netpbm };

// The kind's name in messages: "QLX", "PNG", "netpbm".
const char* input_kind_name(InputKind kind);

// Bytes from a stream's start that the test looks at when the stream
// cannot seek (a pipe): the QLX header, the PNG signature, the netpbm magic
// number.
size_t input_kind_start_bytes(InputKind kind);

// Whether the open file of file_size bytes (a regular file: a QLX file is
// tested with its footer, as qlxinfo does) is of the kind; when it is not,
// reason says why ("its image type 78 is not one of the format's").  The
// stream is left anywhere.
bool test_input_file(InputKind kind, FILE* in, uint64_t file_size, std::string& reason);

// The same test on the first n bytes of a stream (n below
// input_kind_start_bytes when the stream ends before).
bool test_input_start(InputKind kind, const uint8_t* bytes, size_t n, std::string& reason);

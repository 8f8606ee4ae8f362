// Helpers of the rewrite and stamp tests: an input file loaded the way the
// editor's file loop loads it, an output stream that can be made to fail
// after a given number of bytes, and the printed messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "lib/image_file.h"
#include "tests/support/qlx_fixture.h"
#include "lib/status.h"
#include "qlxedit/rewrite_file.h"
#include "lib/trailer.h"

namespace rewrite_test {

using fixture::Bytes;

// A memory sink behind a stdio stream; writes beyond limit fail.
struct Sink {
    Bytes data;
    size_t limit = SIZE_MAX;
};

inline ssize_t sink_write(void* cookie, const char* buf, size_t size) {
    Sink* s = static_cast<Sink*>(cookie);
    size_t room = s->data.size() < s->limit ? s->limit - s->data.size() : 0;
    size_t n = size < room ? size : room;
    s->data.insert(s->data.end(), buf, buf + n);
    return n == 0 && size != 0 ? -1 : ssize_t(n);
}

// Unbuffered, so a failing write is seen by the write that made it.
inline FILE* open_sink(Sink& sink) {
    cookie_io_functions_t io{};
    io.write = sink_write;
    FILE* f = fopencookie(&sink, "w", io);
    if (f) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

// An input file on disk (a temporary stream), read into a record as the
// file loop does: header and ID, footer, extension area, developer directory.
struct LoadedInput {
    FILE* file = nullptr;
    Bytes bytes;
    ImageFileInfo record;
    bool format_2 = false;
    Notices notices;       // what the extension reader reported and read on after
    std::string printed;   // the messages of those notices, a line each
    LoadedInput() = default;
    LoadedInput(const LoadedInput&) = delete;
    LoadedInput& operator=(const LoadedInput&) = delete;
    ~LoadedInput() {
        if (file) std::fclose(file);
    }
};

inline void load_input(const Bytes& bytes, LoadedInput& in) {
    in.bytes = bytes;
    in.file = std::tmpfile();
    ASSERT_NE(in.file, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), in.file), bytes.size());
    }
    ASSERT_EQ(std::fflush(in.file), 0);
    std::rewind(in.file);
    clear_image_file_info(in.record);
    read_image_header(in.file, in.record);
    const Status footer = read_file_footer(in.file, bytes.size(), in.record.footer, &in.format_2);
    ASSERT_EQ(footer, Status::ok) << status_message(footer);
    Status rc = Status::ok;
    uint64_t detail = 0;
    if (in.format_2 && in.record.footer.extension_offset != 0) {
        rc = read_extension_area(in.file, in.record, in.notices);
        detail = in.record.footer.extension_offset;
    }
    if (rc == Status::ok && in.format_2 && in.record.footer.developer_offset != 0) {
        rc = read_developer_directory(in.file, in.record);
        detail = in.record.footer.developer_offset;
    }
    for (const Notice& n : in.notices) in.printed += status_message(n.status, n.detail) + "\n";
    ASSERT_EQ(rc, Status::ok) << status_message(rc, detail);
}

struct Outcome {
    EditFailure rc = EditFailure::copy_failed;
    Bytes out;
    std::string printed;   // what the rewrite printed, then the text of its failure
    ImageFileInfo edited;
};

// Loads bytes, makes the edited record as a copy of the input record,
// lets edit change it, and rewrites.  The input must come out unchanged.
inline Outcome rewrite(const Bytes& bytes, const EditOptions& options = {},
                       const std::function<void(ImageFileInfo&)>& edit = nullptr, size_t write_limit = SIZE_MAX) {
    Outcome o;
    LoadedInput in;
    load_input(bytes, in);
    if (testing::Test::HasFatalFailure()) return o;
    o.edited = in.record;
    if (edit) edit(o.edited);
    Sink sink;
    sink.limit = write_limit;
    FILE* out = open_sink(sink);
    EXPECT_NE(out, nullptr);
    if (!out) return o;
    std::fseek(in.file, 0, SEEK_END);   // the rewrite must place the input itself
    testing::internal::CaptureStdout();
    o.rc = rewrite_file(in.file, out, in.record, o.edited, in.format_2, uint32_t(bytes.size()), options);
    std::fflush(stdout);
    o.printed = testing::internal::GetCapturedStdout() + failure_text(failure_row(EDIT_FAILURES, o.rc));
    std::fclose(out);
    o.out = sink.data;
    // the input is only read
    Bytes after(bytes.size());
    std::rewind(in.file);
    if (!after.empty()) {
        EXPECT_EQ(std::fread(after.data(), 1, after.size(), in.file), after.size());
    }
    EXPECT_TRUE(after == bytes) << "the input file was changed";
    return o;
}

// The extension as the rewrite writes it: size 495, a zero letter a space.
inline fixture::Extension written_extension(fixture::Extension e) {
    e.extension_size = 495;
    if (e.version_letter == 0) e.version_letter = ' ';
    return e;
}

// An old-format file gets an extension area with no fields set.
inline fixture::Extension empty_extension() {
    fixture::Extension e;
    e.version_letter = ' ';
    return e;
}

// Pixel bytes picked from pixels (width w, b bytes each) at the given
// columns and stored lines, row after row.
inline Bytes pick_pixels(const Bytes& pixels, uint32_t w, uint32_t b, uint32_t first_col, uint32_t col_step,
                         uint32_t first_row, uint32_t row_step) {
    Bytes stamp;
    for (uint32_t r = 0; r < 64; ++r) {
        for (uint32_t c = 0; c < 64; ++c) {
            const size_t at = (size_t(first_row + r * row_step) * w + first_col + c * col_step) * b;
            stamp.insert(stamp.end(), pixels.begin() + long(at), pixels.begin() + long(at + b));
        }
    }
    return stamp;
}

// First differing position, for readable failures of whole-file checks.
inline std::string first_difference(const Bytes& got, const Bytes& want) {
    size_t n = got.size() < want.size() ? got.size() : want.size();
    for (size_t i = 0; i < n; ++i) {
        if (got[i] != want[i])
            return "first difference at byte " + std::to_string(i) + " (got " + std::to_string(got[i]) + ", want " +
                   std::to_string(want[i]) + "); sizes " + std::to_string(got.size()) + " and " +
                   std::to_string(want.size());
    }
    if (got.size() != want.size())
        return "sizes differ: got " + std::to_string(got.size()) + ", want " + std::to_string(want.size());
    return "identical";
}

#define EXPECT_SAME_FILE(got, want) EXPECT_TRUE((got) == (want)) << rewrite_test::first_difference((got), (want))

}   // namespace rewrite_test

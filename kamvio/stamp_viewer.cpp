// Finding the file, checking its trailer and drawing its postage stamp.
#include "kamvio/stamp_viewer.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "gravo/blocks.h"
#include "gravo/gravo_config.h"
#include "lib/stamp.h"
#include "platform/escape.h"
#include "platform/files.h"

namespace {

// Finds an image file by name, follows its trailer from footer to extension area to stamp, and
// sends the stamp's rows one by one to the board driver. view_stamp_file runs the sequence: a
// failed check of the file ends it with a single report, while a stamp that cannot be read in full
// still lets the zoom go out. The stream position is shared state, since show_postage_stamp reads
// rows from wherever read_stamp_size left the stream. The number of the last driver operation
// travels back through code, so that a refusal can name it.
bool exists(const std::string& name) {
    FileStatus st;
    return file_status(name, st) == 0 && st.exists;
}

// The extensions tried after the name itself, in order.
const char* const STAMP_EXTENSIONS[] = {".qlx", ".rvn", ".kdl", ".jwb", ".win"};

// An offset as its message shows it: eight hex digits or more.
std::string hex_offset(uint64_t offset) {
    char text[32];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(offset));
    return text;
}

// The operation number is reported only for a refusal; a driver that gave no answer yields a
// report without arguments.
KamvioReport driver_failure(bool answered, uint16_t code) {
    if (!answered) return {KamvioFailure::driver_lost, {}};
    return {KamvioFailure::driver_refused, {std::to_string(code)}};
}

// Sends operation 687 for the rect; drawn on success.
StampResult send_row(GravoConnection& conn, const GravoRect& rect, const std::vector<uint8_t>& row, uint16_t depth,
                     uint16_t* code) {
    const GravoReply r = gravo_write_row(conn, rect, row.data(), row.size(), depth);
    *code = GRAVO_OP_WRITE_ROW;
    if (!r.answered) return StampResult::driver_lost;
    return r.accepted ? StampResult::drawn : StampResult::driver_refused;
}

}   // namespace

bool find_stamp_file(const std::string& name, std::string& found) {
    if (exists(name)) {
        found = name;
        return true;
    }
    std::string candidate = name + STAMP_EXTENSIONS[0];
    if (exists(candidate)) {
        found = candidate;
        return true;
    }
    // The dot is looked up after ".qlx" was appended, so "a.b" goes on to "a.b.rvn" and not to
    // "a.rvn".
    const size_t dot = extension_dot(candidate);
    if (dot == std::string::npos) return false;
    for (size_t i = 1; i < std::size(STAMP_EXTENSIONS); ++i) {
        // Replacing through to the end removes the extension tried before; the text ahead of dot
        // never changes, so dot stays valid for each round.
        candidate.replace(dot, std::string::npos, STAMP_EXTENSIONS[i]);
        if (exists(candidate)) {
            found = candidate;
            return true;
        }
    }
    return false;
}

std::string unfound_name(const std::string& name) {
    const std::string with_extension = name + STAMP_EXTENSIONS[0];
    const size_t dot = extension_dot(with_extension);
    return dot == std::string::npos ? name : with_extension.substr(0, dot);
}

StampResult show_postage_stamp(FILE* in, GravoConnection& conn, const ImageHeader& header, const PostageStamp& stamp,
                               uint16_t* code) {
    *code = 0;
    // Besides skipping the driver, this keeps height - 1 below from wrapping to 65535 when the
    // height is 0.
    if (stamp.width == 0 || stamp.height == 0) return StampResult::drawn;
    std::vector<uint8_t> row;
    try {
        // The buffer is allocated before the first driver call, so no_memory means that nothing
        // was sent.
        row.assign(stamp_row_bytes(header, stamp), 0);
    } catch (const std::bad_alloc&) {
        return StampResult::no_memory;
    }
    const bool top_down = stored_top_down(header);
    GravoRect rect;
    // With a height of 48, a bottom-up stamp starts with top 47 and bottom 48, then 46 and 47,
    // down to 0 and 1.
    const uint16_t first = top_down ? 0 : uint16_t(stamp.height - 1);
    const GravoReply filled = gravo_rect(conn, 0, first, stamp.width, uint16_t(first + 1), rect);
    *code = GRAVO_OP_RECT;
    if (!filled.answered) return StampResult::driver_lost;
    if (!filled.accepted) return StampResult::driver_refused;
    for (uint32_t y = 0; y < stamp.height; ++y) {
        // A row is sent only once it has been read whole, so a short file never puts a partial row
        // on the board.
        if (read_stamp_row(in, row.data(), uint32_t(row.size())) != Status::ok) return StampResult::short_data;
        const StampResult sent = send_row(conn, rect, row, header.pixel_depth, code);
        if (sent != StampResult::drawn) return sent;
        const int step = top_down ? 1 : -1;
        // After the last bottom-up row, top wraps from 0 to 65535, but the loop ends before that
        // rect is used.
        rect.top = uint16_t(rect.top + step);
        rect.bottom = uint16_t(rect.bottom + step);
    }
    return StampResult::drawn;
}

float scale_argument(const char* text) {
    const ParsedReal r = parse_real(text);
    const float value = r.length > 0 ? to_single(r.value) : 0.0f;
    // Written as a test for greater than 0, so that a NaN also gives 1, as do "abc", "0" and "-2".
    return value > 0.0f ? value : 1.0f;
}

std::vector<KamvioReport> view_stamp_file(GravoConnection& conn, const std::string& name, bool scale_given,
                                          float scale) {
    std::string found;
    if (!find_stamp_file(name, found)) return {{KamvioFailure::not_found, {shown_name(unfound_name(name))}}};
    std::printf("Image File: %s\n", shown_name(found).c_str());
    FileStatus st;
    // The status is checked before opening, so a directory or other non-regular file leaves the
    // holder empty and is reported as unopenable.
    FileHolder file(file_status(found, st) == 0 && st.is_regular ? std::fopen(found.c_str(), "rb") : nullptr);
    if (!file) return {{KamvioFailure::unopenable, {shown_name(name)}}};
    ImageHeader header;
    char image_id[IMAGE_ID_SIZE];
    // Must run while the stream is still at the start of the file; the stamp has no depth or row
    // order of its own and takes both from this header.
    read_image_header(file.get(), header, image_id);

    FileFooter footer;
    bool format_2 = false;
    if (read_file_footer(file.get(), st.size, footer, &format_2) != Status::ok)
        return {{KamvioFailure::footer_unreadable, {}}};
    if (!format_2) return {{KamvioFailure::not_extended, {}}};
    if (footer.extension_offset == 0) return {{KamvioFailure::no_extension, {}}};
    ExtensionArea ext;
    if (read_extension_fields(file.get(), footer.extension_offset, ext) != Status::ok)
        return {{KamvioFailure::extension_unreadable, {hex_offset(footer.extension_offset)}}};
    if (ext.postage_stamp_offset == 0) return {{KamvioFailure::no_stamp, {}}};

    // The failures below leave the run going: the zoom still goes out.
    std::vector<KamvioReport> failures;
    PostageStamp stamp;
    if (read_stamp_size(file.get(), ext.postage_stamp_offset, stamp) != Status::ok) {
        failures.push_back({KamvioFailure::stamp_unreadable, {hex_offset(ext.postage_stamp_offset)}});
        stamp = PostageStamp{};   // no row is drawn
    }
    uint16_t code = 0;
    const StampResult shown = show_postage_stamp(file.get(), conn, header, stamp, &code);
    // A driver failure returns here, before the zoom, because that would need the same driver.
    if (shown == StampResult::driver_lost || shown == StampResult::driver_refused) {
        failures.push_back(driver_failure(shown == StampResult::driver_refused, code));
        return failures;
    }
    if (shown == StampResult::short_data) failures.push_back({KamvioFailure::stamp_short, {}});
    if (shown == StampResult::no_memory) failures.push_back({KamvioFailure::no_memory, {}});

    if (scale_given) {
        const int32_t factor = to_fixed(scale);
        const GravoReply zoom = gravo_zoom(conn, factor, factor);
        if (!zoom.ok()) failures.push_back(driver_failure(zoom.answered, GRAVO_OP_ZOOM));
    }
    return failures;
}

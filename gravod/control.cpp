// The --show, --snapshot and --stop requests.
#include "gravod/control.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "gravod/display_board.h"
#include "gravo/runtime.h"
#include "gravod/view.h"
#include "gravo/wire.h"
#include "gravod/unique_fd.h"

namespace {

// The driver's answer to one request.
struct Answer {
    GravodReport failure;   // no driver, or it did not answer
    // Starts at 0, which equals STATUS_DONE, so it means nothing until failure has been found ok.
    uint16_t status = 0;
    std::vector<uint8_t> body;
};

// Makes one connection for one request. Callers must test failure before they look at status or
// body, because both keep their starting values when no driver was reached.
Answer ask(int64_t number, MessageKind kind, const std::vector<uint8_t>& body) {
    Answer a;
    const std::string shown_number = std::to_string(number);
    const std::string folder = runtime_folder_name();
    int fd = -1;
    // The socket is tried only once the folder has passed its check. A bad folder and a socket
    // nobody answers on give the same report, no_driver.
    if (check_runtime_folder(folder, false) != RuntimeFailure::ok ||
        open_vector(socket_name(folder, number), &fd) != VectorState::handler) {
        a.failure = {GravodFailure::no_driver, {shown_number}};
        return a;
    }
    const UniqueFd connection(fd);
    if (!exchange(connection.get(), kind, body, a.status, a.body))
        a.failure = {GravodFailure::no_answer, {shown_number}};
    return a;
}

// Gives the driver a name that does not depend on the folder this command runs in. An empty name
// becomes the current folder followed by a slash.
std::string absolute_name(const std::string& name) {
    if (name[0] == '/') return name;
    std::vector<char> cwd(4096);
    // getcwd fails when the buffer is too short, so the buffer doubles from 4096 bytes. Other
    // failures take the same path; once a buffer above 1 MiB has failed too, the name goes out as
    // it was given.
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (cwd.size() > (1u << 20)) return name;
        cwd.resize(cwd.size() * 2);
    }
    return std::string(cwd.data()) + "/" + name;
}

}   // namespace

GravodReport show_resident_board(int64_t number) {
    const Answer a = ask(number, MessageKind::view, {});
    if (!a.failure.ok()) return a.failure;
    Board board;
    ViewHead head;
    // A refusal and a body that does not parse end in the same report. The pixels land directly in
    // board.rgb, so the size and zoom from the head must follow before the board is drawn.
    if (a.status != STATUS_DONE || !read_view_answer(a.body, head, board.rgb)) return {GravodFailure::no_board, {}};
    board.width = head.width;
    board.height = head.height;
    board.zoom_x = head.zoom_x;
    board.zoom_y = head.zoom_y;
    draw_board(stdout, board, STDOUT_FILENO);
    return {};
}

GravodReport snapshot_resident_board(int64_t number, const std::string& file) {
    const std::string name = absolute_name(file);
    // The name travels as bare bytes without a terminator; the frame's length marks its end.
    const Answer a = ask(number, MessageKind::snapshot, std::vector<uint8_t>(name.begin(), name.end()));
    if (!a.failure.ok()) return a.failure;
    if (a.status != STATUS_DONE) return {GravodFailure::snapshot_refused, {std::string(a.body.begin(), a.body.end())}};
    return {};
}

GravodReport stop_resident_driver(int64_t number) {
    const Answer a = ask(number, MessageKind::stop, {});
    if (!a.failure.ok()) return a.failure;
    return a.status == STATUS_DONE ? GravodReport{} : GravodReport{GravodFailure::stop_refused, {}};
}

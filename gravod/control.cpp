// The --show, --snapshot and --stop requests.
#include "gravod/control.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "gravod/display_board.h"
#include "gravo/runtime.h"
#include "gravod/view.h"
#include "gravo/wire.h"

namespace {

// A connection to the driver of the number, or -1 after the message.
int connect_driver(int64_t number) {
    const std::string folder = runtime_folder_name();
    int fd = -1;
    if (check_runtime_folder(folder, false).empty() &&
        open_vector(socket_name(folder, number), &fd) == VectorState::handler)
        return fd;
    std::fprintf(stderr, "gravod: no driver answers interrupt %lld\n", static_cast<long long>(number));
    return -1;
}

struct Request {
    bool answered = false;
    uint16_t status = 0;
    std::vector<uint8_t> body;
};

Request ask(int64_t number, MessageKind kind, const std::vector<uint8_t>& body) {
    Request r;
    const int fd = connect_driver(number);
    if (fd < 0) return r;
    r.answered = exchange(fd, kind, body, r.status, r.body);
    ::close(fd);
    if (!r.answered)
        std::fprintf(stderr, "gravod: the driver of interrupt %lld did not answer\n", static_cast<long long>(number));
    return r;
}

std::string absolute_name(const std::string& name) {
    if (name[0] == '/') return name;
    std::vector<char> cwd(4096);
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (cwd.size() > (1u << 20)) return name;
        cwd.resize(cwd.size() * 2);
    }
    return std::string(cwd.data()) + "/" + name;
}

}   // namespace

int show_resident_board(int64_t number) {
    const Request r = ask(number, MessageKind::view, {});
    if (!r.answered) return 1;
    Board board;
    if (r.status != STATUS_DONE || r.body.size() < 12) {
        std::fprintf(stderr, "gravod: the driver sent no board\n");
        return 1;
    }
    board.width = get_u16(r.body.data());
    board.height = get_u16(r.body.data() + 2);
    board.zoom_x = get_u32(r.body.data() + 4);
    board.zoom_y = get_u32(r.body.data() + 8);
    board.rgb.assign(r.body.begin() + 12, r.body.end());
    if (board.rgb.size() != size_t(board.width) * board.height * 3) {
        std::fprintf(stderr, "gravod: the driver sent no board\n");
        return 1;
    }
    draw_board(stdout, board, STDOUT_FILENO);
    return 0;
}

int snapshot_resident_board(int64_t number, const std::string& file) {
    const std::string name = absolute_name(file);
    const Request r = ask(number, MessageKind::snapshot, std::vector<uint8_t>(name.begin(), name.end()));
    if (!r.answered) return 1;
    if (r.status != STATUS_DONE) {
        std::fprintf(stderr, "gravod: %s\n", std::string(r.body.begin(), r.body.end()).c_str());
        return 1;
    }
    return 0;
}

int stop_resident_driver(int64_t number) {
    const Request r = ask(number, MessageKind::stop, {});
    return r.answered && r.status == STATUS_DONE ? 0 : 1;
}

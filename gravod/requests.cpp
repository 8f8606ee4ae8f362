// What the driver answers to each kind of request.
#include "gravod/requests.h"

#include <string>

#include "gravo/wire.h"
#include "gravod/snapshot.h"

namespace {

// Carries out one request on the driver according to its kind and appends one answer frame to the
// caller's buffer, behind whatever is already there. Refusals are answered too, and the answer
// repeats the kind of the request, so a client is not left waiting. Only a stop request returns
// true, which is what ends the serving loop.
void queue_answer(std::vector<uint8_t>& out, uint16_t kind, uint16_t status, const std::vector<uint8_t>& body) {
    const std::vector<uint8_t> frame = answer_frame(kind, status, body.data(), body.size());
    out.insert(out.end(), frame.begin(), frame.end());
}

std::vector<uint8_t> snapshot_answer(const Request& request, const Board& board, uint16_t& status) {
    // The name is built from pointer and size, so a zero byte inside it is kept and save_snapshot
    // can refuse it.
    const std::string name(reinterpret_cast<const char*>(request.body), request.size);
    const SnapshotReport saved = save_snapshot(name, board);
    status = saved.ok() ? STATUS_DONE : STATUS_REFUSED;
    const std::string text = failure_text(failure_row(SNAPSHOT_TEXTS, saved.failure), saved.details);
    return std::vector<uint8_t>(text.begin(), text.end());
}

}   // namespace

bool answer_request(Driver& driver, const uint8_t* frame, size_t size, std::vector<uint8_t>& answers,
                    const std::function<void()>& stopping) {
    const Request request = split_request(frame, size);
    const uint16_t kind = request.kind;
    // A number that matches no case falls through to the refusal after the switch.
    switch (MessageKind(kind)) {
        case MessageKind::interrupt: {
            GravoRegisters in, out;
            // The interrupt runs only when the registers could be decoded, and out is encoded only
            // when both steps succeeded; a refusal has an empty body.
            const bool ok = decode_registers(request.body, request.size, in) && driver_interrupt(driver, in, out);
            queue_answer(answers, kind, ok ? STATUS_DONE : STATUS_REFUSED,
                         ok ? encode_registers(out) : std::vector<uint8_t>{});
            return false;
        }
        case MessageKind::call: {
            const CallAnswer a = driver_call(driver, request.body, request.size);
            queue_answer(answers, kind, a.status, call_answer_body(a.value, a.results));
            return false;
        }
        case MessageKind::view: {
            const Board& board = driver.board;
            const ViewHead head{uint16_t(board.width), uint16_t(board.height), board.zoom_x, board.zoom_y};
            queue_answer(answers, kind, STATUS_DONE, view_answer_body(head, board.rgb));
            return false;
        }
        case MessageKind::snapshot: {
            uint16_t status = STATUS_DONE;
            // This call sets status, so it has to finish before the answer is queued.
            const std::vector<uint8_t> body = snapshot_answer(request, driver.board, status);
            queue_answer(answers, kind, status, body);
            return false;
        }
        case MessageKind::stop:
            stopping();   // the socket is gone before the client hears the answer
            queue_answer(answers, kind, STATUS_DONE, {});
            return true;
    }
    queue_answer(answers, kind, STATUS_REFUSED, {});
    return false;
}

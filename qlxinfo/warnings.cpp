// Warnings from library statuses.
#include "qlxinfo/warnings.h"

#include <iterator>

namespace {

#define QLX_STATUS_KEY(name, message) #name,
// Indexed by the numeric status value, so the list's order must match the values of Status.
constexpr const char* STATUS_KEYS[] = {QLX_STATUS_LIST(QLX_STATUS_KEY)};
#undef QLX_STATUS_KEY

}   // namespace

const char* status_key(Status status) {
    const auto i = static_cast<size_t>(status);
    // A value outside the table, even a negative one made huge by the cast, gives "unknown".
    return i < std::size(STATUS_KEYS) ? STATUS_KEYS[i] : "unknown";
}

Warning status_warning(Status status, uint64_t detail) {
    const std::string message = status_message(status, detail);
    std::string text;
    // "a\nb" becomes "a b", "a\n  b" keeps just its two spaces, and a final line end is dropped.
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] != '\n') {
            text += message[i];
        } else if (i + 1 < message.size() && message[i + 1] != ' ') {
            text += ' ';   // a line end becomes a space unless spaces follow it
        }
    }
    return {status_key(status), text};
}

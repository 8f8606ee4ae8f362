// The message table: the text of every status the library reports.
#include "lib/status.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

#define QLX_STATUS_MESSAGE(name, message) message,
// QLX_STATUS_LIST expands here in the enum's own order, so a status's numeric value is its index.
constexpr const char* MESSAGES[] = {QLX_STATUS_LIST(QLX_STATUS_MESSAGE)};
#undef QLX_STATUS_MESSAGE

}   // namespace

std::string status_message(Status status, uint64_t detail) {
    const auto i = static_cast<size_t>(status);
    if (i >= std::size(MESSAGES)) return "Unknown error.";
    const char* message = MESSAGES[i];
    // Texts without a conversion ignore detail; the others get it as the unsigned long that %lu
    // and %08lx expect.
    if (std::strchr(message, '%') == nullptr) return message;
    char text[160];
    std::snprintf(text, sizeof text, message, static_cast<unsigned long>(detail));
    return text;
}

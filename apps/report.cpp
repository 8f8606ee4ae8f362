// Printing library statuses.
#include "apps/report.h"

// Success prints nothing, so a caller can pass a status untested.
void print_status(FILE* stream, Status status, uint64_t detail) {
    if (status == Status::ok) return;
    std::fprintf(stream, "%s\n", status_message(status, detail).c_str());
}

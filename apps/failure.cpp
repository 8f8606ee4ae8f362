// Printing a program's failures from its table.
#include "apps/failure.h"

// Details are used up from left to right, and any beyond the last "%s" are ignored.
std::string failure_text(const FailureText& row, const std::vector<std::string>& details) {
    std::string text;
    auto next = details.begin();
    for (const char* p = row.text; *p != '\0'; ++p) {
        // At the last character p[1] is the terminating zero, so the look ahead stays inside the
        // text.
        if (p[0] == '%' && p[1] == 's') {
            if (next != details.end()) text += *next++;
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

void print_failure(const FailureText& row, const std::vector<std::string>& details) {
    const std::string text = failure_text(row, details);
    std::fputs(text.c_str(), row.channel == Channel::err ? stderr : stdout);
}

// Reading the gravod command line.
#include "gravod/gravod_options.h"

#include <cstring>
#include <utility>
#include <vector>

#include "gravo/gravo_config.h"
#include "platform/escape.h"

// Turns the argument list into one GravodOptions value in a single pass from left to right,
// printing nothing itself. The first bad argument ends the pass: usage() builds a fresh value
// holding the failure and the usage text, so nothing read earlier survives. Two flags record which
// family of options was seen, and their clash is judged after the loop, so the order of the
// arguments does not matter there.
const char* const GRAVOD_USAGE =
    "usage: gravod [--foreground] [--log FILE] [--capacity A,B] [--result CODE=VALUE]... [--signature-mismatch]\n"
    "       gravod --show | --snapshot FILE | --stop\n";

namespace {

// A whole text as one unsigned number (decimal, 0x hex or leading-0 octal) up to max.
bool whole_number(const std::string& text, uint64_t max, uint64_t& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    const ParsedInteger n = parse_integer(text.c_str());
    // The length must cover the whole text, so "12x" fails when the number ends after two
    // characters. The negative test comes before the cast, which would turn -1 into a huge value.
    // On failure value keeps what it had.
    if (n.length != text.size() || n.value < 0 || uint64_t(n.value) > max) return false;
    value = uint64_t(n.value);
    return true;
}

GravodOptions usage(GravodFailure failure, std::vector<std::string> details = {}) {
    GravodOptions o;
    o.mode = GravodMode::usage;
    details.push_back(GRAVOD_USAGE);
    o.problem = {failure, std::move(details)};
    return o;
}

}   // namespace

GravodOptions parse_gravod_options(int argc, const char* const* argv) {
    GravodOptions o;
    bool driver_options = false;
    bool alone = false;   // --show, --snapshot or --stop given
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--foreground") {
            // This may overwrite the mode an earlier --show set, but driver_options then makes the
            // final test refuse the pair.
            o.mode = GravodMode::foreground;
            driver_options = true;
        } else if (arg == "--show" || arg == "--stop") {
            if (alone) return usage(GravodFailure::usage_alone_twice);
            alone = true;
            o.mode = arg == "--show" ? GravodMode::show : GravodMode::stop;
        } else if (arg == "--snapshot") {
            // The name is checked before the clash, so "--stop --snapshot" with nothing after it
            // reports the missing name.
            if (!has_value || argv[i + 1][0] == '\0') return usage(GravodFailure::usage_snapshot_name);
            if (alone) return usage(GravodFailure::usage_alone_twice);
            alone = true;
            o.mode = GravodMode::snapshot;
            o.snapshot = argv[++i];
        } else if (arg == "--log") {
            if (!has_value || argv[i + 1][0] == '\0') return usage(GravodFailure::usage_log_name);
            o.log = argv[++i];
            driver_options = true;
        } else if (arg == "--capacity") {
            // A missing value becomes an empty text, which has no comma and so gets the same
            // refusal as a malformed one.
            const std::string value = has_value ? argv[++i] : "";
            const size_t comma = value.find(',');
            uint64_t a = 0, b = 0;
            // For "640,0x10" the comma is at 3, giving a = 640 and b = 16. A second comma stays in
            // the second part and fails there.
            if (comma == std::string::npos || !whole_number(value.substr(0, comma), 0xFFFFFFFFu, a) ||
                !whole_number(value.substr(comma + 1), 0xFFFFFFFFu, b))
                return usage(GravodFailure::usage_capacity);
            o.driver.capacity_first = uint32_t(a);
            o.driver.capacity_second = uint32_t(b);
            driver_options = true;
        } else if (arg == "--result") {
            const std::string value = has_value ? argv[++i] : "";
            const size_t equals = value.find('=');
            uint64_t code = 0, result = 0;
            // The code is held to 16 bits before result_overridable sees it, and both casts below
            // rely on these limits.
            if (equals == std::string::npos || !whole_number(value.substr(0, equals), 0xFFFF, code) ||
                !result_overridable(uint32_t(code)) || !whole_number(value.substr(equals + 1), 0xFFFF, result))
                return usage(GravodFailure::usage_result);
            // When a code is given twice, the later value replaces the earlier one.
            o.driver.results[uint16_t(code)] = uint16_t(result);
            driver_options = true;
        } else if (arg == "--signature-mismatch") {
            o.driver.signature_mismatch = true;
            driver_options = true;
        } else {
            return usage(GravodFailure::usage_unknown, {shown_name(arg)});
        }
    }
    if (alone && driver_options) return usage(GravodFailure::usage_alone_with_options);
    return o;
}

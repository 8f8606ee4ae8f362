// Reading the gravod command line.
#include "gravod/gravod_options.h"

#include <cstring>

#include "gravo/gravo_config.h"
#include "platform/escape.h"

const char* const GRAVOD_USAGE =
    "usage: gravod [--foreground] [--log FILE] [--capacity A,B] [--result CODE=VALUE]... [--signature-mismatch]\n"
    "       gravod --show | --snapshot FILE | --stop\n";

namespace {

// A whole text as one unsigned number (decimal, 0x hex or leading-0 octal) up to max.
bool whole_number(const std::string& text, uint64_t max, uint64_t& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    const ParsedInteger n = parse_integer(text.c_str());
    if (n.length != text.size() || n.value < 0 || uint64_t(n.value) > max) return false;
    value = uint64_t(n.value);
    return true;
}

GravodOptions usage(const std::string& problem) {
    GravodOptions o;
    o.mode = GravodMode::usage;
    o.problem = problem;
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
            o.mode = GravodMode::foreground;
            driver_options = true;
        } else if (arg == "--show" || arg == "--stop") {
            if (alone) return usage("only one of --show, --snapshot and --stop can be given");
            alone = true;
            o.mode = arg == "--show" ? GravodMode::show : GravodMode::stop;
        } else if (arg == "--snapshot") {
            if (!has_value || argv[i + 1][0] == '\0') return usage("--snapshot takes a file name");
            if (alone) return usage("only one of --show, --snapshot and --stop can be given");
            alone = true;
            o.mode = GravodMode::snapshot;
            o.snapshot = argv[++i];
        } else if (arg == "--log") {
            if (!has_value || argv[i + 1][0] == '\0') return usage("--log takes a file name");
            o.log = argv[++i];
            driver_options = true;
        } else if (arg == "--capacity") {
            const std::string value = has_value ? argv[++i] : "";
            const size_t comma = value.find(',');
            uint64_t a = 0, b = 0;
            if (comma == std::string::npos || !whole_number(value.substr(0, comma), 0xFFFFFFFFu, a) ||
                !whole_number(value.substr(comma + 1), 0xFFFFFFFFu, b))
                return usage("--capacity takes two numbers from 0 to 4294967295, as A,B");
            o.driver.capacity_first = uint32_t(a);
            o.driver.capacity_second = uint32_t(b);
            driver_options = true;
        } else if (arg == "--result") {
            const std::string value = has_value ? argv[++i] : "";
            const size_t equals = value.find('=');
            uint64_t code = 0, result = 0;
            if (equals == std::string::npos || !whole_number(value.substr(0, equals), 0xFFFF, code) ||
                !result_overridable(uint32_t(code)) || !whole_number(value.substr(equals + 1), 0xFFFF, result))
                return usage("--result takes CODE=VALUE, CODE 0, 305 or 512 and VALUE from 0 to 65535");
            o.driver.results[uint16_t(code)] = uint16_t(result);
            driver_options = true;
        } else if (arg == "--signature-mismatch") {
            o.driver.signature_mismatch = true;
            driver_options = true;
        } else {
            return usage("unknown argument " + shown_name(arg));
        }
    }
    if (alone && driver_options) return usage("--show, --snapshot and --stop take no other options");
    return o;
}

// The display start-up sequence.
#include "kamvio/display_start.h"

#include <cstdlib>

#include "gravo/blocks.h"

// Starts the display by a fixed sequence of driver calls, giving up at the first one that fails
// its test. The settings are read once the driver has opened, because their geometry defaults
// depend on the capacity it reports.
bool read_display_config(GravoConnection& conn, DisplayConfig& cfg) {
    cfg = DisplayConfig{};
    parse_display_config(std::getenv("DISPLAYCFG"), cfg);
    uint32_t first = 0, second = 0;
    if (!gravo_capacity(conn, first, second).ok()) return false;
    fill_display_defaults(cfg, reduced_geometry(first, second));
    return true;
}

bool start_display(GravoConnection& conn) { return gravo_find_driver(conn) && start_found_display(conn); }

bool start_found_display(GravoConnection& conn) {
    const GravoReply ready = gravo_open(conn);
    // Success looks different for each call: here any value but 0, for gravo_display exactly 1,
    // for gravo_start exactly 0.
    if (!ready.ok() || ready.value == 0) return false;
    DisplayConfig cfg;
    if (!read_display_config(conn, cfg)) return false;
    // the results of 323 and 310 to 315 are not looked at, only that they came
    if (!gravo_setting(conn, GRAVO_OP_L, cfg.l).answered) return false;
    const GravoReply display = gravo_display(conn, cfg);
    if (!display.ok() || display.value != 1) return false;
    // The table's order is the order in which the settings are sent.
    const struct {
        uint16_t code;
        uint16_t value;
    } timing[] = {{GRAVO_OP_HP, cfg.hp},
                  {GRAVO_OP_HS, cfg.hs},
                  {GRAVO_OP_HB, cfg.hb},
                  {GRAVO_OP_VS, cfg.vs},
                  {GRAVO_OP_VB, cfg.vb}};
    for (const auto& t : timing)
        if (!gravo_setting(conn, t.code, t.value).answered) return false;
    if (cfg.b == 1 && !gravo_plain(conn, GRAVO_OP_B).answered) return false;
    const GravoReply start = gravo_start(conn);
    return start.ok() && start.value == 0;
}

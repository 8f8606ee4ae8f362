// Starting the display through the GRAVO driver with the DISPLAYCFG settings.
#pragma once

#include "gravo/binding.h"
#include "gravo/gravo_config.h"

// Fills cfg from DISPLAYCFG (or the initial values alone when it is not
// set), asks the driver's capacity (operation 3) and fills the geometry
// defaults from it; false when the driver did not answer operation 3.
bool read_display_config(GravoConnection& conn, DisplayConfig& cfg);

// Finds the driver (into conn) and starts the display: operation 0, the
// settings, 323, 305, 310 to 314, 315 when B is set, 512.  false when no
// driver answers, a result says the start failed, or a call goes unanswered.
bool start_display(GravoConnection& conn);
// The same start-up sequence through a driver already found.
bool start_found_display(GravoConnection& conn);

// Talking to the resident driver from the command line: drawing its board
// here, having it save a snapshot, stopping it.
#pragma once

#include <cstdint>
#include <string>

#include "gravod/gravod_failures.h"

GravodReport show_resident_board(int64_t number);
// A relative file name is taken from the current folder.
GravodReport snapshot_resident_board(int64_t number, const std::string& file);
GravodReport stop_resident_driver(int64_t number);

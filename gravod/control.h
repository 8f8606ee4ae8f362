// Talking to the resident driver from the command line: drawing its board
// here, having it save a snapshot, stopping it.  Each returns the exit status.
#pragma once

#include <cstdint>
#include <string>

int show_resident_board(int64_t number);
// A relative file name is taken from the current folder.
int snapshot_resident_board(int64_t number, const std::string& file);
int stop_resident_driver(int64_t number);

// The one place that prints a library status: its message as a line (or two)
// of its own on the given stream.
#pragma once

#include <cstdio>

#include "lib/status.h"

void print_status(FILE* stream, Status status, uint64_t detail = 0);
inline void print_notice(FILE* stream, const Notice& notice) { print_status(stream, notice.status, notice.detail); }

// Saving the board as a PNG file (8-bit RGB, one pixel per board pixel).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "apps/failure.h"
#include "gravod/display_board.h"

// Encodes the board's pixels as PNG into an open stream; false when
// libpng fails (a write failure included).
bool write_board_png(FILE* out, const Board& board);

// Why the driver refused a snapshot.  The text is the body of its answer,
// which the client prints.
#define SNAPSHOT_FAILURE_LIST(X)                           \
    X(ok, {"", Channel::out})                              \
    X(no_name, {"no file name", Channel::err})             \
    X(uncreatable, {"cannot create %s: %s", Channel::err}) \
    X(unwritable, {"cannot write %s", Channel::err})
enum class SnapshotFailure { SNAPSHOT_FAILURE_LIST(QLX_FAILURE_NAME) };
constexpr FailureText SNAPSHOT_TEXTS[] = {SNAPSHOT_FAILURE_LIST(QLX_FAILURE_ROW)};

// A snapshot's failure and the details its text takes.
struct SnapshotReport {
    SnapshotFailure failure = SnapshotFailure::ok;
    std::vector<std::string> details;
    bool ok() const { return failure == SnapshotFailure::ok; }
};

// Writes the PNG file under name, complete or not at all.
SnapshotReport save_snapshot(const std::string& name, const Board& board);

// The programs' file-name rule: a name typed without an extension stands
// for the first existing file of that name with a default extension.
#pragma once

#include <string>

#include "platform/files.h"

inline constexpr const char* default_extensions[] = {".qlx", ".rvn", ".jwb", ".kdl", ".win"};

// Finds the file a typed name stands for: the name as typed, or, when it
// has no extension (extension_dot), the name with each default extension in
// turn.  True when found (name then holds the name to use, perhaps with a
// default extension added), false when not (name holds the name as typed).
// status_out, when given, receives the status query of the name found (its
// kind and size).
bool resolve_file_name(std::string& name, FileStatus* status_out = nullptr);

// The file-name rule: the name as typed, then with each default extension.
#include "apps/file_names.h"

namespace {

bool name_exists(const std::string& name, FileStatus* status_out) {
    FileStatus st;
    if (file_status(name, st) != 0 || !st.exists) return false;
    if (status_out) *status_out = st;
    return true;
}

}   // namespace

bool resolve_file_name(std::string& name, FileStatus* status_out) {
    if (name_exists(name, status_out)) return true;
    // A name that has an extension already (a '.' in its last path part, a
    // leading '.' not counting) is tried only as typed.
    if (extension_dot(name) != std::string::npos) return false;
    const std::string typed = name;
    for (const char* ext : default_extensions) {
        name = typed + ext;
        if (name_exists(name, status_out)) return true;
    }
    name = typed;
    return false;
}

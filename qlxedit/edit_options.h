// The editor's option flags, all off at start; they apply to every file.
#pragma once

struct EditOptions {
    bool noprompt = false;
    bool nostamp = false;
    bool nodev = false;
    bool nocolor = false;
    bool noscan = false;
    bool all = false;
    bool noextend = false;
};

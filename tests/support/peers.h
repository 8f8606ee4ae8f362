// Independent decoders used to check output files (tiffinfo, Ghostscript,
// giflib, PIL, netpbm).  A missing tool fails the test when REQUIRE_PEERS=1
// and skips it otherwise.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace peers {

bool have_tool(const std::string& name);   // an executable on PATH
bool have_python_pil();                    // /usr/bin/python3 with PIL
bool peers_required();                     // REQUIRE_PEERS=1
// Output of a shell command line, its exit status in *status.
std::string shell(const std::string& command, int* status = nullptr);
// The python interpreter that has PIL (Debian's, not a private one).
std::string python_with_pil();

}   // namespace peers

// Use at the top of a test that needs a peer tool.
#define REQUIRE_PEER_TOOL(name)                                                              \
    do {                                                                                     \
        if (!peers::have_tool(name)) {                                                       \
            if (peers::peers_required()) FAIL() << "required peer tool missing: " << (name); \
            GTEST_SKIP() << "peer tool missing: " << (name);                                 \
        }                                                                                    \
    } while (0)

#define REQUIRE_PEER_PIL()                                                               \
    do {                                                                                 \
        if (!peers::have_python_pil()) {                                                 \
            if (peers::peers_required()) FAIL() << "required peer missing: python3-pil"; \
            GTEST_SKIP() << "peer missing: python3-pil";                                 \
        }                                                                                \
    } while (0)

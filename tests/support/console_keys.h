// Runs a piece of console code with keys fed through a pipe on standard
// input (then the end of the input) and returns what it printed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/console.h"

// Runs body with keys on standard input (then end of input) and returns
// what it printed.
inline std::string with_keys(const std::string& keys, const std::function<void()>& body) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], keys.data(), keys.size()), ssize_t(keys.size()));
    close(fds[1]);
    const int saved = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    console_reset_for_tests();
    testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    dup2(saved, 0);
    close(saved);
    console_reset_for_tests();
    return out;
}

// The driver's answer to one request from a client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "gravod/driver.h"

// Handles one complete request frame (length word included, as
// peek_request found it) and appends its answer frame to answers; true when it
// asked the driver to stop (stopping has run then).
bool answer_request(Driver& driver, const uint8_t* frame, size_t size, std::vector<uint8_t>& answers,
                    const std::function<void()>& stopping);

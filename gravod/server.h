// The resident side: the loop that answers every client on the driver's
// socket until a stop request.
#pragma once

#include <functional>

#include "gravod/driver.h"

// Answers clients on listen_fd, any number at once, until one asks the
// driver to stop.  A client that sends garbage or goes away mid-message is
// dropped; the driver goes on.  idle runs whenever every request that came
// in has been handled, and at least once a second; stopping runs when the
// stop request came, before it is answered.
void serve(Driver& driver, int listen_fd, const std::function<void()>& idle, const std::function<void()>& stopping);

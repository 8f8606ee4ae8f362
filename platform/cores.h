// How many processor cores this process may run on.
#pragma once

// The cores the process's affinity mask allows (1 when it cannot be read).
unsigned usable_cores();

#pragma once

#include <sys/types.h>

// A process id that no process has: a child that has already ended and been collected. Tests
// of leftover clean-up name files after it, as a killed run of ours would have left them.
pid_t EndedProcessId();

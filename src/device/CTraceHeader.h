#pragma once

#include <string>

// The first line of a trace: which program wrote it and when. It carries nothing else about
// the run (no command line, environment or profile values), so a trace can be sent on.
struct CTraceHeader {
    static constexpr int kFormat = 1;

    int format = kFormat;
    std::string program;  // "hxd118ctl" or "hxd118tool"
    std::string version;
    std::string revision;
    std::string started;  // UTC, "2026-12-14T01:23:45.678Z"
};

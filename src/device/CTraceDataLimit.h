#pragma once

#include <stdexcept>
#include <string>

// A trace line holds more data than its reader left room for. Thrown before the data is
// unpacked, so that what a line merely claims never takes memory; the reader of a whole trace
// turns it into a message about the trace's limit.
class CTraceDataLimit : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

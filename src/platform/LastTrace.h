#pragma once

#include <filesystem>
#include <optional>

// The trace file written last on this account, so that a support bundle made later (after
// the run that traced has ended) can include it. The record is one line holding the
// absolute path, in $XDG_STATE_HOME/hxd118tool/last-trace, else
// ~/.local/state/hxd118tool/last-trace.

// Records trace as the last one. The record is replaced atomically and its folder made
// private (0700); tracing goes on without it, so every failure here is ignored.
void RememberLastTrace(const std::filesystem::path& trace);

// The last trace recorded, when there is a record naming an absolute path; whether the
// file still exists is for the caller to see.
std::optional<std::filesystem::path> LastTrace();

// Where the record lives (empty when there is no home folder to put it in).
std::filesystem::path LastTraceRecordFile();

#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/CInputFile.h"

// The trace file written last on this account, so that a support bundle made later (after
// the run that traced has ended) can include it. The record is one line holding the
// absolute path, in $XDG_STATE_HOME/hxd118tool/last-trace, else
// ~/.local/state/hxd118tool/last-trace.

// Records trace as the last one. The record is replaced atomically and its folder made
// private (0700); tracing goes on without it, so every failure here is ignored.
void RememberLastTrace(const std::filesystem::path& trace);

// The last trace recorded, when there is a record naming an absolute path; whether the
// file still exists is for the caller to see. The record lies where others may have put
// something in its place, so it is read only when it is the user's own small regular file
// (CInputFile::Links::OwnOnly); when there is one that cannot be used, problem (when given)
// says why, naming it.
std::optional<std::filesystem::path> LastTrace(std::string* problem = nullptr);

// Why the file a record names, opened with the own-file checks, is not a trace this tool
// recorded: its first line must be a trace header. Empty when it is one.
std::string WhyNotARecordedTrace(const std::filesystem::path& trace,
                                 const CInputFile::Opened& file);

// Where the record lives (empty when there is no home folder to put it in).
std::filesystem::path LastTraceRecordFile();

#pragma once

#include <functional>
#include <string>
#include <vector>

// What lines() returns when it runs as the unprivileged user nobody, in a child process:
// root may open every node, so a check of who may open what has to run as someone else.
// The caller must be root.
std::vector<std::string> LinesAsNobody(const std::function<std::vector<std::string>()>& lines);

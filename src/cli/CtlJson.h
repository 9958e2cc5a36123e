#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace ctl {

// The object as one line of JSON text. Never throws for the text inside: paths are bytes
// on Linux and a scanner may send any bytes as its serial number, so every byte that is
// not part of valid UTF-8 is printed as U+FFFD (the replacement character) instead of
// failing the whole output.
std::string JsonLine(const nlohmann::json& object);

}  // namespace ctl

#pragma once

#include <string>
#include <string_view>

namespace ctl {

// A text from the scanner (serial number, identification, component names, error log
// texts...) as one harmless piece of a text output line: control characters show as \n,
// \r, \t or \xHH, C1 controls as \u0080..\u009F, and bytes that are not UTF-8 as \xHH,
// so that a scanner cannot split a line, move the cursor or send a terminal command.
// Everything else, backslashes included, stays as it is.
std::string Printable(std::string_view text);

}  // namespace ctl

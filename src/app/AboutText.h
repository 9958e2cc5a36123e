#pragma once

#include <string>
#include <string_view>

// The About window's two lines, from the build's version record.
namespace AboutText {

// The product line: the template text, a blank and the file version.
std::string ProductLine(std::string_view templateText, std::string_view version);
// The copyright string without the words "Copyright", "CopyRight" and "COPYRIGHT", trimmed.
std::string LegalLine(std::string_view copyright);

}  // namespace AboutText

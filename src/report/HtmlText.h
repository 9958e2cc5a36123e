#pragma once

#include <string>
#include <string_view>

// Text put into an HTML page, as text or inside a quoted attribute: &, <, >, " and ' become
// character references, so that a serial number or an error text from the scanner can never
// open a tag or end an attribute. Bytes that are not valid UTF-8 and control characters other
// than tab and line feed become U+FFFD, so that the page stays valid UTF-8.
std::string HtmlText(std::string_view text);

#pragma once

#include <cstddef>
#include <string_view>

// The length (2 to 4) of the well-formed UTF-8 sequence that starts at text[at], or 0 when
// none does: a stray continuation byte, a cut-off or overlong sequence, a surrogate or a value
// past U+10FFFF. A plain ASCII byte is 0 too; callers treat it on their own. Text from the
// scanner or a file is shown or stored only when it is well formed.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

/*
 * Walks the text byte by byte. ASCII bytes are escaped or kept, and each byte from 0x80 up starts
 * a UTF-8 sequence that Utf8SequenceLength either accepts whole or rejects.
 */
#include "report/HtmlText.h"

#include "base/Utf8Sequence.h"

std::string HtmlText(std::string_view text) {
    std::string html;
    html.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '&':
                    html += "&amp;";
                    break;
                case '<':
                    html += "&lt;";
                    break;
                case '>':
                    html += "&gt;";
                    break;
                case '"':
                    html += "&quot;";
                    break;
                case '\'':
                    html += "&#39;";
                    break;
                case '\t':
                case '\n':
                    html += static_cast<char>(c);
                    break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        // Other control characters, and DEL, become the UTF-8 bytes of U+FFFD.
                        html += "\xEF\xBF\xBD";
                    } else {
                        html += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, i);
        // A rejected lead byte is replaced on its own and the scan goes on at the next byte. One
        // bad byte costs one replacement, and the bytes after it are judged afresh.
        if (length == 0) {
            html += "\xEF\xBF\xBD";
            ++i;
        } else {
            html.append(text.substr(i, length));
            i += length;
        }
    }
    return html;
}

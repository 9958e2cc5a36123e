/*
 * Formats the NG items for the operator. Line builds one item's text from its name, its value and
 * whichever low and high limits are set, and Text puts a translated heading first and indents
 * every line by two spaces. Only the connecting words pass through TranslateText.
 */
#include "qa/CFailedItems.h"

#include "base/Translate.h"

std::string CFailedItems::Line(const CLineResultItem& item) {
    std::string line = item.name;
    // A value equal to the outcome, such as value "NG" with outcome "NG", adds nothing and is left
    // out.
    if (!item.value.empty() && item.value != item.outcome) {
        line += ": " + item.value;
    }
    // Equal limits are checked first and read as one expected value: low and high both "5" give
    // "(expected 5)" rather than "(limits 5 .. 5)".
    if (!item.low.empty() && item.low == item.high) {
        line += " (" + TranslateText("expected") + " " + item.low + ")";
    } else if (!item.low.empty() && !item.high.empty()) {
        line += " (" + TranslateText("limits") + " " + item.low + " .. " + item.high + ")";
    } else if (!item.high.empty()) {
        line += " (" + TranslateText("at most") + " " + item.high + ")";
    } else if (!item.low.empty()) {
        line += " (" + TranslateText("at least") + " " + item.low + ")";
    }
    return line;
}

std::string CFailedItems::Text(const std::vector<CLineResultItem>& items) {
    // No items gives an empty text, without the heading.
    if (items.empty()) {
        return {};
    }
    std::string text = TranslateText("NG items:") + "\n";
    for (const CLineResultItem& item : items) {
        text += "  " + Line(item) + "\n";
    }
    return text;
}

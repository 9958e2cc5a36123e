#pragma once

#include <string>
#include <vector>

#include "qa/CLineResultItem.h"

// What made a run of checks NG, as the operator reads it: each failed item with what was
// measured and its limits, one line each ("<item>: <value> (limits <low> .. <high>)").
// The connecting words are translated; names and values are the checks' own.
class CFailedItems {
public:
    // "<name>: <value>" and the limits the item has: "(expected X)" when both are X,
    // "(limits L .. H)", "(at most H)" or "(at least L)". A value that is only the outcome
    // is left out.
    static std::string Line(const CLineResultItem& item);
    // A heading and one line per item, each indented by two spaces, ending with a line
    // feed; empty when there are none.
    static std::string Text(const std::vector<CLineResultItem>& items);
};

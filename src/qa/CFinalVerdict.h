#pragma once

#include <string>

class CScanner;
class CResultSet;

// The outcome of a checker run as the final page shows it in large letters:
// "Ver. <revision>\n<model label> OK!" when no result is "NG", else "... NG!". A pass also
// gives the scanner's identification text as the status text.
struct CFinalVerdict {
    std::string text;
    std::string statusText;
    bool passed = false;

    static CFinalVerdict Of(const std::string& revision, const std::string& modelLabel,
                            const std::string& identification, const CResultSet& results);
    static CFinalVerdict Of(const CScanner& scanner, const CResultSet& results);
};

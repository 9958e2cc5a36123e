/*
 * Builds the verdict from the result set's AllPass and the scanner's revision, model label and
 * identification text. The scanner overload only reads those three texts and hands them to the
 * string overload.
 */
#include "qa/CFinalVerdict.h"

#include "Scanner/CScanner.h"
#include "qa/CResultSet.h"

CFinalVerdict CFinalVerdict::Of(const std::string& revision, const std::string& modelLabel,
                                const std::string& identification, const CResultSet& results) {
    CFinalVerdict verdict;
    verdict.passed = results.AllPass();
    verdict.text = "Ver. " + revision + "\n" + modelLabel + (verdict.passed ? " OK!" : " NG!");
    if (verdict.passed) {
        // A failed run leaves statusText empty.
        verdict.statusText = identification;
    }
    return verdict;
}

CFinalVerdict CFinalVerdict::Of(const CScanner& scanner, const CResultSet& results) {
    return Of(scanner.FirmwareRevision(), scanner.ModelLabel(), scanner.IdentificationText(),
              results);
}

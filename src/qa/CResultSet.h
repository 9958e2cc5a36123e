#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/Translate.h"
#include "qa/CLineResultItem.h"

// The outcomes of one run of checks on one scanner, shared by every check of the run and read
// by whoever shows them. Each entry is "<name>.result=<value>", the name a check name ("CMOS
// Check") or a check name, "." and an item; the value "OK", "NG" or a text of the check.
// Every operation holds the set's lock: checks record from their worker threads while a
// window reads.
class CResultSet {
public:
    static constexpr std::string_view kOK = "OK";
    static constexpr std::string_view kNG = "NG";
    static constexpr std::string_view kResultMark = ".result=";
    static constexpr const char* kNotRun = Translatable("not run");

    // The word shown beside a check's lamp for the value recorded under it: "OK", "NG", or
    // kNotRun when nothing is recorded; any other text of a check as it is. A lamp is lit for
    // OK only, so without the word an NG and a check that has not run look the same. OK and
    // NG stay as they are in every language, as the results beside the lamps show them.
    static std::string StateWord(std::string_view value);

    // Removes every entry whose text begins with name (so a check's name takes its items
    // with it), and the kept failures so named; an empty name removes nothing.
    void Remove(std::string_view name);
    // Remove(name), then appends "<name>.result=<value>".
    void Record(std::string_view name, std::string_view value);
    // The value of the first entry recorded under exactly this name; empty when none.
    std::string LookUp(std::string_view name) const;
    // Removes every entry and every kept failure.
    void Clear();
    // Every entry in order, each followed by "\n".
    std::string Text() const;
    // A copy of the entries, in order.
    std::vector<std::string> Entries() const;
    // No entry's value (the text after its first "=") is "NG"; entries without "=" are
    // ignored.
    bool AllPass() const;

    // What made a check NG, kept beside the entries: recording a check's own value removes
    // its item entries, but the operator still has to learn which item failed, with what
    // was measured and its limits. Record leaves the kept failures alone; Remove and Clear
    // take them away as they do the entries, so a check's next run starts without them.
    void KeepFailure(CLineResultItem item);
    std::vector<CLineResultItem> Failures() const;

    // An entry split at its first ".result=": name and value; false when it has none.
    static bool Split(std::string_view entry, std::string& name, std::string& value);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
    std::vector<CLineResultItem> failures_;
};

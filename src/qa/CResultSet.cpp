/*
 * Keeps one run's results as "<name>.result=<value>" strings in record order, beside a separate
 * list of kept failures, all under one mutex. Record replaces by name prefix and then appends;
 * LookUp and Split read entries back through the exact mark. Remove and Clear drop entries and
 * failures together, while Record leaves the failures in place.
 */
#include "qa/CResultSet.h"

#include <algorithm>

void CResultSet::Remove(std::string_view name) {
    if (name.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    // A prefix match, so removing "CMOS Check" also drops its "CMOS Check.<item>.result=..."
    // entries.
    std::erase_if(entries_, [name](const std::string& entry) { return entry.starts_with(name); });
    std::erase_if(failures_,
                  [name](const CLineResultItem& item) { return item.name.starts_with(name); });
}

void CResultSet::Record(std::string_view name, std::string_view value) {
    std::lock_guard lock(mutex_);
    // The erase and the append share one lock, so a reader never sees the name half replaced; an
    // empty name erases nothing.
    if (!name.empty()) {
        std::erase_if(entries_,
                      [name](const std::string& entry) { return entry.starts_with(name); });
    }
    std::string entry(name);
    entry += kResultMark;
    entry += value;
    entries_.push_back(std::move(entry));
}

std::string CResultSet::LookUp(std::string_view name) const {
    std::string prefix(name);
    prefix += kResultMark;
    std::lock_guard lock(mutex_);
    // The prefix ends with the mark, so "CMOS Check" does not match a "CMOS
    // Check.<item>.result=..." entry.
    for (const std::string& entry : entries_) {
        if (entry.starts_with(prefix)) {
            return entry.substr(prefix.size());
        }
    }
    return {};
}

void CResultSet::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    failures_.clear();
}

void CResultSet::KeepFailure(CLineResultItem item) {
    std::lock_guard lock(mutex_);
    failures_.push_back(std::move(item));
}

std::vector<CLineResultItem> CResultSet::Failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

std::string CResultSet::Text() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const std::string& entry : entries_) {
        text += entry;
        text += '\n';
    }
    return text;
}

std::vector<std::string> CResultSet::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

bool CResultSet::AllPass() const {
    std::lock_guard lock(mutex_);
    // Splits at the first '=', not at kResultMark: for "A.result=NG" the text after it is "NG", so
    // the set is not all-pass.
    return std::none_of(entries_.begin(), entries_.end(), [](const std::string& entry) {
        const auto equals = entry.find('=');
        return equals != std::string::npos && std::string_view(entry).substr(equals + 1) == kNG;
    });
}

bool CResultSet::Split(std::string_view entry, std::string& name, std::string& value) {
    const auto mark = entry.find(kResultMark);
    if (mark == std::string_view::npos) {
        return false;
    }
    name = entry.substr(0, mark);
    value = entry.substr(mark + kResultMark.size());
    return true;
}

std::string CResultSet::StateWord(std::string_view value) {
    // An empty value, as LookUp answers for a name with no entry, becomes kNotRun.
    return value.empty() ? std::string(kNotRun) : std::string(value);
}

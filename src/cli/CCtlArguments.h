#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The words of one command after the command name: its positional arguments and the
// options it declared (flags and options with a value).
class CCtlArguments {
public:
    void AddPositional(std::string value) { positional_.push_back(std::move(value)); }
    void AddFlag(std::string name) { flags_.insert(std::move(name)); }
    void SetValue(std::string name, std::string value) {
        values_[std::move(name)] = std::move(value);
    }

    std::size_t Count() const { return positional_.size(); }
    const std::string& At(std::size_t index) const { return positional_.at(index); }
    // The positional argument at index, or nothing when fewer were given.
    std::optional<std::string> Optional(std::size_t index) const;

    bool Has(std::string_view option) const;
    std::optional<std::string> Value(std::string_view option) const;

private:
    std::vector<std::string> positional_;
    std::set<std::string, std::less<>> flags_;
    std::map<std::string, std::string, std::less<>> values_;
};

/*
 * Answers lookups on one command's parsed words: positional arguments by index, and options by
 * name, where a flag and an option given a value both count as present.
 */
#include "cli/CCtlArguments.h"

std::optional<std::string> CCtlArguments::Optional(std::size_t index) const {
    if (index < positional_.size()) {
        return positional_[index];
    }
    return std::nullopt;
}

bool CCtlArguments::Has(std::string_view option) const {
    return flags_.find(option) != flags_.end() || values_.find(option) != values_.end();
}

std::optional<std::string> CCtlArguments::Value(std::string_view option) const {
    const auto found = values_.find(option);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

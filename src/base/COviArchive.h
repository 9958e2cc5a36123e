#pragma once

#include <string>
#include <string_view>

class CProfileStore;

// A typed profile value: it remembers where it lives in the profile and what it was when
// read, so that saving writes back only a value that really changed. A value changed and
// changed back counts as unchanged and is not written.
class COviArchive {
public:
    virtual ~COviArchive() = default;

    // 0 for this base, 1 for an integer, 2 for a string.
    virtual int TypeTag() const { return 0; }
    virtual bool IsModified() const { return false; }

    const std::string& Section() const { return section_; }
    const std::string& Entry() const { return entry_; }

protected:
    void Remember(std::string_view section, std::string_view entry);

private:
    std::string section_;
    std::string entry_;
};

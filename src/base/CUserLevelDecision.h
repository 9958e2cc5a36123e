#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/CUserLevelKeys.h"
#include "base/UserLevel.h"

class CProfileStore;

// Decides the user level at start-up, trying in turn:
//   1. the key file beside the executable (its first line);
//   2. the profile value "Key" of section "General";
//   3. the password prompt, again and again: a wrong key is not reported, the prompt simply
//      comes back, until a key selects a level or the prompt is cancelled.
// The chosen level's line goes to the log; the key itself never does.
class CUserLevelDecision {
public:
    // Asks for a key with masked input; nullopt when the user cancels.
    using PasswordPrompt = std::function<std::optional<std::string>()>;

    struct Sources {
        std::filesystem::path keyFile;  // empty: no key file
        const CProfileStore* profile = nullptr;
        PasswordPrompt askPassword;  // empty: no prompt (ends at the profile)
    };

    explicit CUserLevelDecision(CUserLevelKeys keys = {});

    // The level, or Undecided when the prompt was cancelled (or there is none and neither
    // the key file nor the profile held a valid key).
    UserLevel Decide(const Sources& sources) const;

    // The first line of the key file without its line end; nullopt when it cannot be read.
    static std::optional<std::string> ReadKeyFile(const std::filesystem::path& path);

private:
    CUserLevelKeys keys_;
};

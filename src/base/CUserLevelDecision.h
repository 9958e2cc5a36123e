#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/CUserLevelKeys.h"
#include "base/UserLevel.h"

class CProfileStore;

// Decides the user level at start-up, trying in turn:
//   1. the key file beside the executable (its first line), read only for a build tree or
//      an unpacked copy (CConfigLocations);
//   2. the system key file (/etc/hxd118tool/hxd118tool.key), used only when it belongs to
//      root and nobody else may write it: it gives a level to every user who can read it;
//   3. the profile value "Key" of section "General";
//   4. the password prompt, again and again, until a key selects a level or the prompt is
//      cancelled. The Password dialog simply comes back after a wrong key; a prompt that
//      cannot show that it came back (a terminal's) is told so through wrongKey first.
// The chosen level's line goes to the log; the key itself never does.
//
// A key file that is there but not used is not passed over in silence: the notice (and the
// log) says which file was found and why. A byte order mark and CR LF, as editors write
// them, are accepted; blanks around the key are not guessed away. A key file that anyone
// may write is refused, as tools refuse keys with loose permissions: anyone could give
// themselves a level through it.
class CUserLevelDecision {
public:
    // Asks for a key with masked input; nullopt when the user cancels.
    using PasswordPrompt = std::function<std::optional<std::string>()>;
    // Shows a sentence to the user.
    using Notice = std::function<void(const std::string&)>;

    struct Sources {
        std::filesystem::path keyFile;  // empty: no key file
        const CProfileStore* profile = nullptr;
        PasswordPrompt askPassword;  // empty: no prompt (ends at the profile)
        Notice notice;               // empty: only the log hears why a key file is not used
        // Told, before the prompt comes back, that the key typed selects no level (never
        // the key itself). Empty: the prompt comes back without a word.
        Notice wrongKey;
        // The administrator's key file, tried after keyFile; empty: none. Its owner must be
        // systemKeyOwner (root; a test gives its own user).
        std::filesystem::path systemKeyFile;
        uid_t systemKeyOwner = 0;
    };

    struct KeyFile {
        std::optional<std::string> key;  // the key, when the file is there and usable
        std::string problem;             // why a file that is there is not used; names it
    };

    explicit CUserLevelDecision(CUserLevelKeys keys = {});

    // The level, or Undecided when the prompt was cancelled (or there is none and neither
    // the key file nor the profile held a valid key).
    UserLevel Decide(const Sources& sources) const;

    // The first line of the key file without a byte order mark and its line end. No key and
    // no problem when there is no file (or no path).
    static KeyFile ReadKeyFile(const std::filesystem::path& path);
    // The same for the system key file, which is refused (with the reason) unless it belongs
    // to owner and neither its group nor others may write it.
    static KeyFile ReadSystemKeyFile(const std::filesystem::path& path, uid_t owner = 0);

private:
    CUserLevelKeys keys_;
};

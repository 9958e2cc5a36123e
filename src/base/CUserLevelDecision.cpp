#include "base/CUserLevelDecision.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "base/CIniFile.h"
#include "base/CInputFile.h"
#include "base/CLogWriter.h"
#include "base/CProfileStore.h"

namespace {

constexpr std::string_view kKeyFileBom = "\xEF\xBB\xBF";

std::string KeyFileNotUsed(const std::filesystem::path& path, const std::string& why) {
    return "The key file " + path.string() + " was found but is not used: " + why + ".";
}

// The key in a file that passed its owner and mode checks.
CUserLevelDecision::KeyFile KeyOfKeyFile(const std::filesystem::path& path,
                                         const CInputFile::Result& file) {
    CUserLevelDecision::KeyFile result;
    std::string_view text = file.contents;
    if (text.starts_with(kKeyFileBom)) {
        text.remove_prefix(kKeyFileBom.size());
    }
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    if (line.empty()) {
        result.problem = KeyFileNotUsed(path, "its first line is empty");
        return result;
    }
    if (CIniFile::Trim(line) != line) {
        result.problem = KeyFileNotUsed(path, "the key in it has blanks around it");
        return result;
    }
    result.key = std::string(line);
    return result;
}

// A key file read whole and held to `refusal`, which says why its owner or mode forbid its use
// (empty when they do not). A missing file gives neither a key nor a problem.
CUserLevelDecision::KeyFile KeyOfOwnedKeyFile(
    const std::filesystem::path& path,
    const std::function<std::string(const CInputFile::Result&)>& refusal) {
    CUserLevelDecision::KeyFile result;
    if (path.empty()) {
        return result;
    }
    const CInputFile::Result file = CInputFile::Read(path, CInputFile::kKeyLimit);
    if (file.status == CInputFile::Status::Missing) {
        return result;
    }
    if (!file.Ok()) {
        result.problem = KeyFileNotUsed(path, file.reason);
        return result;
    }
    if (const std::string why = refusal(file); !why.empty()) {
        result.problem = KeyFileNotUsed(path, why);
        return result;
    }
    return KeyOfKeyFile(path, file);
}

}  // namespace

CUserLevelDecision::CUserLevelDecision(CUserLevelKeys keys) : keys_(std::move(keys)) {}

CUserLevelDecision::KeyFile CUserLevelDecision::ReadKeyFile(const std::filesystem::path& path) {
    return KeyOfOwnedKeyFile(path, [](const CInputFile::Result& file) -> std::string {
        // The key file lies beside the program: the user's own, or root's where the program was
        // unpacked by root. Another user's file could hand out a level its owner chose.
        if (file.owner != ::geteuid() && file.owner != 0) {
            return "it belongs to another user; only your own key file, or one of root's beside "
                   "an unpacked program, is used";
        }
        if ((file.mode & S_IWOTH) != 0) {
            return "anyone may write it; let only its owner write it (chmod o-w)";
        }
        return {};
    });
}

CUserLevelDecision::KeyFile CUserLevelDecision::ReadSystemKeyFile(const std::filesystem::path& path,
                                                                  uid_t owner) {
    return KeyOfOwnedKeyFile(path, [owner](const CInputFile::Result& file) -> std::string {
        // The system key gives its level to every user who may read it, so only the one who
        // administers the machine may have put it there or may change it.
        if (file.owner != owner) {
            return "it belongs to user " + std::to_string(file.owner) + ", not to " +
                   (owner == 0 ? std::string("root") : std::to_string(owner)) +
                   "; only the administrator's key file is used (chown root:root)";
        }
        if ((file.mode & (S_IWGRP | S_IWOTH)) != 0) {
            return "others than its owner may write it; let only its owner write it "
                   "(chmod go-w)";
        }
        return {};
    });
}

UserLevel CUserLevelDecision::Decide(const Sources& sources) const {
    const auto tell = [&sources](const std::string& text) {
        CLogWriter::Instance().WriteText(text);
        if (sources.notice) {
            sources.notice(text);
        }
    };
    for (int attempt = 0;; ++attempt) {
        std::string key;
        if (attempt == 0) {
            // The program's own key file first, then the administrator's: the first one
            // whose key selects a level decides.
            for (const bool system : {false, true}) {
                const std::filesystem::path& path =
                    system ? sources.systemKeyFile : sources.keyFile;
                KeyFile file =
                    system ? ReadSystemKeyFile(path, sources.systemKeyOwner) : ReadKeyFile(path);
                if (!file.problem.empty()) {
                    tell(file.problem);
                }
                key = file.key.value_or("");
                if (key.empty()) {
                    continue;
                }
                if (keys_.LevelOf(key) != UserLevel::Undecided) {
                    break;
                }
                tell(KeyFileNotUsed(path, "the key in it is not a key of any level"));
                key.clear();
            }
        } else if (attempt == 1) {
            if (sources.profile != nullptr) {
                key = sources.profile->GetString("General", "Key", "");
            }
        } else {
            if (!sources.askPassword) {
                return UserLevel::Undecided;
            }
            auto typed = sources.askPassword();
            if (!typed) {
                return UserLevel::Undecided;
            }
            key = std::move(*typed);
        }
        const UserLevel level = keys_.LevelOf(key);
        if (level != UserLevel::Undecided) {
            CLogWriter::Instance().WriteText(UserLevelLogLine(level));
            return level;
        }
        if (attempt >= 2 && sources.wrongKey) {
            sources.wrongKey("Wrong key: it selects no user level.");
        }
    }
}

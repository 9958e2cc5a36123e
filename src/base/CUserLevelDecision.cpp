#include "base/CUserLevelDecision.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/CIniFile.h"
#include "base/CInputFile.h"
#include "base/CLogWriter.h"
#include "base/CProfileStore.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string NotUsed(const std::filesystem::path& path, const std::string& why) {
    return "The key file " + path.string() + " was found but is not used: " + why + ".";
}

}  // namespace

CUserLevelDecision::CUserLevelDecision(CUserLevelKeys keys) : keys_(std::move(keys)) {}

CUserLevelDecision::KeyFile CUserLevelDecision::ReadKeyFile(const std::filesystem::path& path) {
    KeyFile result;
    if (path.empty()) {
        return result;
    }
    const CInputFile::Result file = CInputFile::Read(path, CInputFile::kKeyLimit);
    if (file.status == CInputFile::Status::Missing) {
        return result;
    }
    if (!file.Ok()) {
        result.problem = NotUsed(path, file.reason);
        return result;
    }
    // The key file lies beside the program: the user's own, or root's where the program was
    // installed. Another user's file could hand out a level its owner chose.
    if (file.owner != ::geteuid() && file.owner != 0) {
        result.problem = NotUsed(path,
                                 "it belongs to another user; only your own key file, or "
                                 "one of root's beside an installed program, is used");
        return result;
    }
    if ((file.mode & S_IWOTH) != 0) {
        result.problem = NotUsed(path,
                                 "anyone may write it; let only its owner write it "
                                 "(chmod o-w)");
        return result;
    }
    std::string_view text = file.contents;
    if (text.starts_with(kUtf8Bom)) {
        text.remove_prefix(kUtf8Bom.size());
    }
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    if (line.empty()) {
        result.problem = NotUsed(path, "its first line is empty");
        return result;
    }
    if (CIniFile::Trim(line) != line) {
        result.problem = NotUsed(path, "the key in it has blanks around it");
        return result;
    }
    result.key = std::string(line);
    return result;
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
            KeyFile file = ReadKeyFile(sources.keyFile);
            if (!file.problem.empty()) {
                tell(file.problem);
            }
            key = file.key.value_or("");
            if (!key.empty() && keys_.LevelOf(key) == UserLevel::Undecided) {
                tell(NotUsed(sources.keyFile, "the key in it is not a key of any level"));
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

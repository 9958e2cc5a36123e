#include "base/CUserLevelDecision.h"

#include <fstream>

#include "base/CLogWriter.h"
#include "base/CProfileStore.h"

CUserLevelDecision::CUserLevelDecision(CUserLevelKeys keys) : keys_(std::move(keys)) {}

std::optional<std::string> CUserLevelDecision::ReadKeyFile(const std::filesystem::path& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

UserLevel CUserLevelDecision::Decide(const Sources& sources) const {
    for (int attempt = 0;; ++attempt) {
        std::string key;
        if (attempt == 0) {
            key = ReadKeyFile(sources.keyFile).value_or("");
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
    }
}

#include "cli/CtlUserLevel.h"

#include <memory>

#include "base/CToolIniFile.h"
#include "base/CUserLevelDecision.h"
#include "platform/CProfileIniFileStore.h"

namespace ctl {

UserLevel DecideUserLevel(const CCtlEnvironment& environment) {
    std::unique_ptr<CProfileIniFileStore> profile;
    if (!environment.profile.empty()) {
        profile = std::make_unique<CProfileIniFileStore>(environment.profile);
    }
    CUserLevelDecision::PasswordPrompt prompt;
    if (environment.stdinIsTerminal && environment.askKey) {
        prompt = environment.askKey;
    }
    const CUserLevelDecision decision(
        CUserLevelKeys::FromToolIni(CToolIniFile(environment.toolIni)));
    const UserLevel level = decision.Decide({environment.keyFile, profile.get(), prompt});
    return level == UserLevel::Undecided ? UserLevel::NoKey : level;
}

}  // namespace ctl

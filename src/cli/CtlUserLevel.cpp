#include "cli/CtlUserLevel.h"

#include <memory>

#include "base/CToolIniFile.h"
#include "base/CUserLevelDecision.h"
#include "platform/CProfileIniFileStore.h"

namespace ctl {

UserLevel DecideUserLevel(const CCtlEnvironment& environment,
                          const std::function<void(const std::string&)>& notice) {
    std::unique_ptr<CProfileIniFileStore> profile;
    if (!environment.profile.empty()) {
        profile = std::make_unique<CProfileIniFileStore>(environment.profile);
        if (!profile->LoadError().empty()) {
            notice("the profile is not used: " + profile->LoadError());
        }
    }
    const CToolIniFile toolIni(environment.toolIni);
    if (const std::string error = toolIni.ReadError(); !error.empty()) {
        notice("the tool INI file is not used, its keys are the defaults: " + error);
    }
    CUserLevelDecision::PasswordPrompt prompt;
    if (environment.stdinIsTerminal && environment.askKey) {
        prompt = environment.askKey;
    }
    const CUserLevelDecision decision(CUserLevelKeys::FromToolIni(toolIni));
    const UserLevel level = decision.Decide({environment.keyFile, profile.get(), prompt, notice});
    return level == UserLevel::Undecided ? UserLevel::NoKey : level;
}

}  // namespace ctl

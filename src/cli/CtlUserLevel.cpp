/*
 * Decides the user level of a run and refuses commands whose requirement that level does not meet.
 * DecideUserLevel gathers the profile, the tool INI file's keys and, on a terminal, the prompt,
 * and hands them to CUserLevelDecision. RequireUserLevel wraps the prompt so that it first says
 * what needs the key. It then calls DecideUserLevel and throws LevelRefusal's text when the level
 * falls short. KeyFeedbackFor and LevelHelp tie this to the run's error output and to --help.
 */
#include "cli/CtlUserLevel.h"

#include <memory>
#include <stdexcept>

#include "base/CToolIniFile.h"
#include "base/CUserLevelDecision.h"
#include "cli/CCtlContext.h"
#include "platform/CProfileIniFileStore.h"

namespace ctl {

KeyFeedback KeyFeedbackFor(CCtlContext& context) {
    return {
        [&context](const std::string& text) { context.Notice(text); },
        [&context](const std::string& text) { context.Err() << "hxd118ctl: " << text << '\n'; }};
}

std::string LevelHelp(const CCtlLevelRequirement& requirement) {
    if (requirement.Empty()) {
        // An empty requirement with no name of its own says it changes nothing on the scanner.
        return "Needs no key: " +
               (requirement.name.empty() ? "it changes nothing on the scanner" : requirement.name) +
               ".\n";
    }
    return "Needs the " + requirement.name +
           ": a key from the key file (/etc/hxd118tool/hxd118tool.key),\n"
           "the profile value \"Key\" in section [General], or the prompt when standard\n"
           "input is a terminal (see hxd118ctl(1), USER LEVELS).\n";
}

UserLevel DecideUserLevel(const CCtlEnvironment& environment, const KeyFeedback& feedback) {
    const auto notice = [&feedback](const std::string& text) {
        if (feedback.notice) {
            feedback.notice(text);
        }
    };
    std::unique_ptr<CProfileIniFileStore> profile;
    if (!environment.profile.empty()) {
        profile = std::make_unique<CProfileIniFileStore>(environment.profile);
        // A profile load error becomes a notice, and the run goes on.
        if (!profile->LoadError().empty()) {
            notice("the profile is not used: " + profile->LoadError());
        }
    }
    const CToolIniFile toolIni(environment.toolIni);
    if (const std::string error = toolIni.ReadError(); !error.empty()) {
        notice("the tool INI file is not used, its keys are the defaults: " + error);
    }
    CUserLevelDecision::PasswordPrompt prompt;
    CUserLevelDecision::Notice wrongKey;
    // Both conditions are needed: without a terminal, or with no askKey, prompt and wrongKey stay
    // empty, so no key is asked for.
    if (environment.stdinIsTerminal && environment.askKey) {
        prompt = environment.askKey;
        // The Password dialog comes back after a wrong key, and so does the prompt; on a
        // terminal the new prompt line alone does not show that the key was refused.
        wrongKey = [&feedback](const std::string& text) {
            if (feedback.tell) {
                feedback.tell(text + " Type it again, or an empty line to give up.");
            }
        };
    }
    const CUserLevelDecision decision(CUserLevelKeys::FromToolIni(toolIni));
    CUserLevelDecision::Sources sources;
    sources.keyFile = environment.keyFile;
    sources.systemKeyFile = environment.systemKeyFile;
    sources.profile = profile.get();
    sources.askPassword = prompt;
    sources.notice = notice;
    sources.wrongKey = wrongKey;
    const UserLevel level = decision.Decide(sources);
    // Undecided never leaves this function; callers see NoKey instead.
    return level == UserLevel::Undecided ? UserLevel::NoKey : level;
}

std::string LevelRefusal(const CCtlEnvironment& environment,
                         const CCtlLevelRequirement& requirement, const std::string& what,
                         UserLevel level) {
    std::string text = "hxd118ctl: " + what + " needs the " + requirement.name + "; ";
    if (level == UserLevel::NoKey || level == UserLevel::Undecided) {
        text += "no valid key was given";
    } else {
        text += "the key given selects the " + std::string(UserLevelName(level));
    }
    text += ". A key is read from the first line of the key file ";
    // With both key files set the text names "KEYFILE or SYSTEMKEYFILE"; with neither it reads "of
    // the installation".
    if (!environment.keyFile.empty()) {
        text += environment.keyFile.string();
        if (!environment.systemKeyFile.empty()) {
            text += " or " + environment.systemKeyFile.string();
        }
    } else {
        text += environment.systemKeyFile.empty() ? std::string("of the installation")
                                                  : environment.systemKeyFile.string();
    }
    text += ", from the value \"Key\" in section [General] of the profile";
    if (!environment.profile.empty()) {
        text += " " + environment.profile.string();
    }
    text += ", or typed at the prompt when standard input is a terminal.";
    return text;
}

void RequireUserLevel(const CCtlEnvironment& environment, const CCtlLevelRequirement& requirement,
                      const std::string& what, const KeyFeedback& feedback) {
    if (requirement.Empty()) {
        return;
    }
    // A bare "Key:" would not say what the key is for.
    CCtlEnvironment asking = environment;
    if (environment.askKey) {
        // The wrapper says what needs which level before the first prompt only; asked stays true
        // afterwards, so a wrong key brings back the prompt without that line. Its captures are
        // references, which hold because asking lives only until DecideUserLevel returns below.
        asking.askKey = [&environment, &feedback, &requirement, &what, asked = false]() mutable {
            if (!asked && feedback.tell) {
                feedback.tell(what + " needs the " + requirement.name + ".");
            }
            asked = true;
            return environment.askKey();
        };
    }
    const UserLevel level = DecideUserLevel(asking, feedback);
    if (!requirement.Allows(level)) {
        // The refusal carries LevelRefusal's text for the level that was decided, built from the
        // environment as the caller gave it.
        throw std::runtime_error(LevelRefusal(environment, requirement, what, level));
    }
}

}  // namespace ctl

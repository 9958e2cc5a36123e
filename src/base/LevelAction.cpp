/*
 * Maps each LevelAction to a fixed list of user levels kept in static vectors. LevelOffers
 * searches that list. LowestKeyLevelOffering picks the list's level with the smallest LevelNumber,
 * leaving out NoKey and Undecided. The vectors are returned by reference, so callers can hold a
 * list without copying it.
 */
#include "base/LevelAction.h"

#include <algorithm>

namespace {

using enum UserLevel;

// Every level the main window runs at: the checker and factory levels reach it too (the
// factory window's repair step opens it at the factory level).
const std::vector<UserLevel> kMainWindow = {Service,       NoKey,   Checker,
                                            SensorMonitor, Factory, Administrator};
// Each list names its members directly; none is computed from LevelNumber order.
const std::vector<UserLevel> kSensorMonitorAndUp = {SensorMonitor, Factory, Administrator};
const std::vector<UserLevel> kFactoryAndUp = {Factory, Administrator};
const std::vector<UserLevel> kFactory = {Factory};
const std::vector<UserLevel> kChecker = {Checker};
const std::vector<UserLevel> kAdministrator = {Administrator};

}  // namespace

const std::vector<UserLevel>& LevelsOffering(LevelAction action) {
    // Every enumerator is named here, so a compiler warning about unhandled values can point out a
    // new action that was left without a list.
    switch (action) {
        case LevelAction::RegistrationAdjustment:
        case LevelAction::FirmLoad:
        case LevelAction::Close:
        case LevelAction::About:
        case LevelAction::DconCheck:
        case LevelAction::CheckDevice:
        case LevelAction::Counter:
        case LevelAction::ManualAdjust:
        case LevelAction::Health:
        case LevelAction::F1Sequence:
            return kMainWindow;
        case LevelAction::CmosMonitor:
            return kSensorMonitorAndUp;
        case LevelAction::ADCon:
        case LevelAction::Hardware:
            return kFactoryAndUp;
        case LevelAction::ClearCounters:
        case LevelAction::FactoryWindow:
            return kFactory;
        case LevelAction::CheckerWizard:
            return kChecker;
        case LevelAction::TestScan:
        case LevelAction::ImprintRegistration:
        case LevelAction::AnaproAdjustment:
        case LevelAction::DfdAdjustment:
        case LevelAction::DocumentSensorAdjustment:
        case LevelAction::RegistrationData:
        case LevelAction::FirmLoadAutoReset:
        case LevelAction::SecondCounter:
            return kAdministrator;
    }
    // Only a value outside the enumerators, such as an integer cast to LevelAction, reaches this
    // line; it is then offered at Administrator alone.
    return kAdministrator;
}

bool LevelOffers(LevelAction action, UserLevel level) {
    const auto& levels = LevelsOffering(action);
    return std::find(levels.begin(), levels.end(), level) != levels.end();
}

UserLevel LowestKeyLevelOffering(LevelAction action) {
    // Starting from Administrator means a list without any key level still gives Administrator, as
    // does TestScan, whose list is {Administrator}.
    UserLevel lowest = Administrator;
    for (UserLevel level : LevelsOffering(action)) {
        // NoKey and Undecided are skipped because no key selects them.
        if (level != NoKey && level != Undecided && LevelNumber(level) < LevelNumber(lowest)) {
            lowest = level;
        }
    }
    return lowest;
}

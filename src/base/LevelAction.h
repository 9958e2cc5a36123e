#pragma once

#include <vector>

#include "base/UserLevel.h"

// What the tool offers, and at which user levels: the buttons of the main window, the
// controls that a window keeps for one level, and the front ends that a level runs. The
// desktop windows show their controls from this table and hxd118ctl asks for the level of
// the same action from it, so the two cannot drift apart.
enum class LevelAction {
    // The main window's buttons shown at every level it runs at.
    RegistrationAdjustment,  // "&Registration Adjustment..." (the preview registration)
    FirmLoad,                // "&Firm Load..."
    Close,
    About,
    DconCheck,     // "&Dcon Check...": keys, LEDs and a preview scan
    CheckDevice,   // "Check De&vice..."
    Counter,       // "Co&unter": the total count
    ManualAdjust,  // "&Manual Adjust..."
    Health,        // "Health(&K)...": the health report (hxd118ctl report), reads only
    // The F1 key: the preview registration, then the Dokotai data written to flash.
    F1Sequence,
    // The main window's buttons for some levels only.
    CmosMonitor,  // "CM&OS Monitor...", whose "&Save To Flash" stores the colour-mode values
    ADCon,
    Hardware,       // "&Hardware...": memory read and write
    ClearCounters,  // "C&lear"
    // The engineering box of the main window.
    TestScan,  // the engineering settings window: LED, analog and bit adjustments, raw dump
    ImprintRegistration,
    AnaproAdjustment,  // the sensor connection check
    DfdAdjustment,     // the double-feed adjustment, with the full registration inside it
    DocumentSensorAdjustment,
    RegistrationData,
    // Controls inside windows that only one level gets.
    FirmLoadAutoReset,  // the firmware load window's "&Auto Reset"
    SecondCounter,      // the counters window's second counter and its "Set(&X)"
    // Front ends that a level runs instead of the main window.
    CheckerWizard,
    FactoryWindow,  // serial number, registration, analog check, shipment setup
};

// The levels at which the tool offers the action (NoKey among them where the main window
// would show it, although the desktop tool never runs without a key).
const std::vector<UserLevel>& LevelsOffering(LevelAction action);

bool LevelOffers(LevelAction action, UserLevel level);

// The lowest level that a key selects and that the action is offered at.
UserLevel LowestKeyLevelOffering(LevelAction action);

/*
 * Turns scan settings into the engineering window's choices and back, checks the second test
 * scan's list selections, and keeps the last file path in the profile. Open reads the settings
 * into Choices and clears duplex when the data order is not 16. Copy writes the choices back and
 * always sets data order 16.
 */
#include "service/CBriskoSettingLogic.h"

#include "base/CProfileStore.h"
#include "commands/CSetting.h"

CBriskoSettingLogic::Choices CBriskoSettingLogic::Open(CSetting& settings) {
    Choices choices;
    choices.colour = settings.imageComposition == 5;
    choices.resolutionIndex = 0;
    // A resolution not in the list leaves index 0 (100); for example, 300 ends at index 2. The
    // loop starts at 1 because 0 is already the default.
    for (int i = 1; i < 4; ++i) {
        if (settings.xResolution == kResolutions[i]) {
            choices.resolutionIndex = i;
        }
    }
    if (settings.dataOrder == 16) {
        choices.sideListEnabled = true;
        // Any non-zero duplex selects entry 0 (Duplex), and 0 selects entry 1 (Simplex).
        choices.sideIndex = settings.duplex != 0 ? kDuplex : kSimplex;
    } else {
        settings.duplex = 0;
        choices.sideListEnabled = false;
        choices.sideIndex = 0;
    }
    choices.shading = Shading::None;
    return choices;
}

void CBriskoSettingLogic::Copy(const Choices& choices, CSetting& settings) {
    settings.dataOrder = 16;
    settings.filterA[0] = 0;
    settings.filterB[0] = 0;
    settings.filterC[0] = 0;
    settings.imageComposition = choices.colour ? 5 : 2;
    settings.samplesPerPixel = choices.colour ? 3 : 1;
    // An index of -1 (nothing selected) or one past 3 leaves the X resolution as it was.
    if (choices.resolutionIndex >= 0 && choices.resolutionIndex < 4) {
        settings.xResolution = static_cast<std::uint16_t>(kResolutions[choices.resolutionIndex]);
    }
    // Any side other than Duplex, including -1, writes simplex.
    settings.duplex = choices.sideIndex == kDuplex ? 1 : 0;
}

int CBriskoSettingLogic::ShadingCode(Shading shading) {
    switch (shading) {
        case Shading::WithShading:
            return 11;
        case Shading::OnlyShadingData:
            return 22;
        case Shading::HsotCorrection:
            return 33;
        case Shading::Tencho:
            return 44;
        case Shading::None:
            break;
    }
    return 0;
}

std::optional<std::string> CBriskoSettingLogic::TestScan2Problem(int sideIndex,
                                                                 int resolutionIndex) {
    // The checks run in this order, so (-1, -1) reports "select side" first.
    if (sideIndex < 0) {
        return std::string("select side");
    }
    if (sideIndex != kDuplex && sideIndex != kSimplex) {
        return std::string("invalid side");
    }
    if (resolutionIndex < 0) {
        return std::string("select resolution");
    }
    if (resolutionIndex >= 4) {
        return std::string("invalid resolution");
    }
    return std::nullopt;
}

std::string CBriskoSettingLogic::LastFile(const CProfileStore& profile) {
    return profile.GetString(kProfileSection, kProfileEntry, "");
}

void CBriskoSettingLogic::SetLastFile(CProfileStore& profile, const std::string& path) {
    profile.SetString(kProfileSection, kProfileEntry, path);
}

#pragma once

#include <optional>
#include <string>

class CProfileStore;
class CSetting;

// The engineering settings window without its widgets: what its choices start as, how they
// go into the scan settings, and the checks and codes of its second test scan.
class CBriskoSettingLogic {
public:
    // The resolution list, in the window's order.
    static constexpr int kResolutions[4] = {100, 200, 300, 600};
    // The side list's entries (a sorted list: "Duplex" before "Simplex").
    static constexpr int kDuplex = 0;
    static constexpr int kSimplex = 1;

    enum class Shading { None, WithShading, OnlyShadingData, HsotCorrection, Tencho };

    struct Choices {
        bool colour = false;
        int resolutionIndex = 0;   // -1: none selected
        int sideIndex = kSimplex;  // -1: none selected
        bool sideListEnabled = true;
        Shading shading = Shading::None;
    };

    // The choices a window opening on these settings shows. A data order other than line
    // order cannot scan both sides here, so duplex is cleared in the settings and the side
    // list is disabled on its first entry.
    static Choices Open(CSetting& settings);
    // Line order, the front's filter pairs off, composition and samples of the colour choice,
    // the X resolution of the list and the sides of the side list.
    static void Copy(const Choices& choices, CSetting& settings);

    // The code "TestScan2" passes for the shading option.
    static int ShadingCode(Shading shading);
    // Why "TestScan2" cannot go on with these list selections ("select side", "invalid
    // side", "select resolution", "invalid resolution"); nothing when it can.
    static std::optional<std::string> TestScan2Problem(int sideIndex, int resolutionIndex);
    // The list's resolution at an index 0..3.
    static int Resolution(int index) { return kResolutions[index]; }

    // The file the test scans last saved to.
    static std::string LastFile(const CProfileStore& profile);
    static void SetLastFile(CProfileStore& profile, const std::string& path);
    static constexpr const char* kProfileSection = "Brisko";
    static constexpr const char* kProfileEntry = "BriskoFile";
};

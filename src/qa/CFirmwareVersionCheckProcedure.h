#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qa/CCheckProcedure.h"

class CScannerCorvid;

// The checker's third check, "Firmware Version Check": reads the version of every firmware
// component of the scanner and compares it, exactly, with the expected version: key "Num" of
// section "MAIN" in the checker INI file (CConfigLocations: "Bin/Tool.ini" below the folder
// of a program that is not installed, else /etc/hxd118tool/Tool.ini; empty when missing, so that
// every component then fails), or a version given by the caller. Components named "DFD SUB" are
// left out. It records "OK" or "NG" itself and posts the report
// ("<check name>\r\n" and one line "<device> = <version>" with " ............. OK!" or
// " ########NG########" per component) as one status text. A command error while reading is
// shown as a notice and the check fails.
//
// Line items: one per compared component, "Firmware Version Check.<device>", the version as
// its value and the expected version as both limits.
class CFirmwareVersionCheckProcedure : public CCheckProcedure {
public:
    static constexpr const char* kName = "Firmware Version Check";
    static constexpr const char* kLeftOut = "DFD SUB";

    struct Component {
        std::string device;
        std::string version;
    };

    // expected: the version to compare with instead of the checker INI file's.
    CFirmwareVersionCheckProcedure(Context context, CScannerCorvid& scanner,
                                   std::optional<std::string> expected = std::nullopt);
    ~CFirmwareVersionCheckProcedure() override;

    // Reads the expected version from this file instead of the one beside the executable; it
    // is read afresh on every run, so an edit counts from the next scanner on. Set it before
    // the first run.
    void SetCheckerIni(std::filesystem::path checkerIni) { checkerIni_ = std::move(checkerIni); }

    std::string CheckName() const override { return kName; }
    bool AdvanceWhenDone() const override { return true; }

    // The running program's checker INI file, as CConfigLocations chooses it.
    static std::filesystem::path CheckerIniPath();
    // "<folder of the executable>/Bin/Tool.ini"; empty when the executable is unknown.
    static std::filesystem::path CheckerIniPathBeside(const std::filesystem::path& executable);
    // The expected version from the checker INI file.
    static std::string ExpectedFromIni(const std::filesystem::path& checkerIni);

    // The report text and whether a compared component differs.
    static std::string Report(const std::vector<Component>& components, const std::string& expected,
                              bool& failed);

    // What the last run read and compared with.
    std::vector<Component> Components() const;
    std::string Expected() const;

protected:
    int Check() override;

private:
    CScannerCorvid& scanner_;
    std::optional<std::string> expectedOverride_;
    std::filesystem::path checkerIni_;
    mutable std::mutex mutex_;
    std::vector<Component> components_;
    std::string expected_;
};

#pragma once

#include <filesystem>

#include "qa/qt/CCheckTemplatePropertyPage.h"

class CScannerCorvid;

// The third page of the checker wizard: every firmware component's version against the
// expected version, listed with an OK or NG mark as the status text.
class CPspFirmwareVersionCheckDlg : public CCheckTemplatePropertyPage {
    Q_OBJECT
public:
    // checkerIni: the file whose "Num" is the version every component must carry, read on
    // every run of the check.
    CPspFirmwareVersionCheckDlg(CScannerCorvid& scanner, const Setup& setup,
                                std::filesystem::path checkerIni, QWidget* parent = nullptr);
};

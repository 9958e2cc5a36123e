#pragma once

#include <string>

#include "qa/qt/CCheckTemplatePropertyPage.h"

class CScannerCorvid;

// The third page of the checker wizard: every firmware component's version against the
// expected version, listed with an OK or NG mark as the status text.
class CPspFirmwareVersionCheckDlg : public CCheckTemplatePropertyPage {
    Q_OBJECT
public:
    // expected: the version every component must carry (the checker INI file's "Num").
    CPspFirmwareVersionCheckDlg(CScannerCorvid& scanner, const Setup& setup, std::string expected,
                                QWidget* parent = nullptr);
};

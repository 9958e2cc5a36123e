#pragma once

#include "qa/qt/CCheckTemplatePropertyPage.h"

class CScannerCorvid;

// The second page of the checker wizard: the front sensor's response to each LED colour.
// "Retry" runs the check again; "Ski&p" stops it and records it as failed.
class CPspCmosCheckDlg : public CCheckTemplatePropertyPage {
    Q_OBJECT
public:
    CPspCmosCheckDlg(CScannerCorvid& scanner, const Setup& setup, QWidget* parent = nullptr);
};

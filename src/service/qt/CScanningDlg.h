#pragma once

#include <QDialog>

#include "service/CScanningParameters.h"

class QLabel;
class QPushButton;
class CScannerCorvid;

// The engineering scan window: shows what the settings window chose and scans one sheet
// with it into the chosen bitmap file. The scan runs in the adjustment window.
class CScanningDlg : public QDialog {
    Q_OBJECT
public:
    CScanningDlg(CScannerCorvid& scanner, CScanningParameters parameters,
                 QWidget* parent = nullptr);

    // Scans and saves; a failure is shown in a message box. Answers the adjustment window's
    // result (1 when the file was written).
    int Scan();
    QLabel* ResultText() const { return result_; }

private:
    CScannerCorvid& scanner_;
    CScanningParameters parameters_;
    QLabel* result_ = nullptr;
};

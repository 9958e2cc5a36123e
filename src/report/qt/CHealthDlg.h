#pragma once

#include <QDialog>

#include "health/CHealthReport.h"

class QLabel;
class QPushButton;
class QTableWidget;

// "Health...": a health report as the page shows it, the verdict, the attributes with their
// state and what to do, and the pictures of the report drawn by the same code; "&Save..."
// writes the page (hxd118ctl report). The report is made before the window opens.
class CHealthDlg : public QDialog {
    Q_OBJECT
public:
    explicit CHealthDlg(CHealthReport report, QWidget* parent = nullptr);

    // Writes the page to the file; false with the reason shown when it cannot be written.
    bool SaveTo(const QString& file);

private:
    void Save();

    CHealthReport report_;
    QLabel* verdict_ = nullptr;
    QTableWidget* attributes_ = nullptr;
    QPushButton* save_ = nullptr;
};

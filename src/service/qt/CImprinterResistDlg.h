#pragma once

#include <QDialog>

#include "service/CImprinterRegistLogic.h"

class QLineEdit;
class CScannerCorvid;
struct CToolContext;

// "Imprinter Regist": where the imprinter prints, from the leading and the trailing edge of
// the sheet, in millimetres; set behind a wait window, and tested on a sheet.
class CImprinterResistDlg : public QDialog {
    Q_OBJECT
public:
    CImprinterResistDlg(const CToolContext& context, QWidget* parent = nullptr);

    QLineEdit* LeadingField() const { return leading_; }
    QLineEdit* TrailingField() const { return trailing_; }

    // "&Set": writes the fields when either was changed, then shows the scanner's values.
    // False when nothing was written because of bad input or a command error (shown).
    bool Set();
    // "| <- T&est -> |": Set, then one sheet through the scanner.
    void Test();

private:
    void Show(const CImprinterRegistLogic::Fields& fields);
    // Runs the work in a wait window; a command error is shown there. True on success.
    bool RunWaiting(const std::function<void(CScannerCorvid&)>& work);

    CScannerCorvid& scanner_;
    CImprinterRegistLogic logic_;
    QLineEdit* leading_ = nullptr;
    QLineEdit* trailing_ = nullptr;
};

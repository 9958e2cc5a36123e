#pragma once

#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "service/CAdjustmentLogic.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The adjustment window: starts its worker when it opens, shows the last status text of the
// scanner (after "No.%d" when a sheet number is set) and every text in its log, raises the
// messages the work has for the user, and ends with 1, or 2 after an error, whose text it
// shows in a message box. It closes itself when the work has ended, unless it was asked to
// hold the results: then the log stays on screen until the user closes the window.
class CAdjustmentDlg : public QDialog {
    Q_OBJECT
public:
    using Flags = CAdjustmentLogic::Flags;
    using Callback = CAdjustmentLogic::Callback;

    // The flagged operations, or the callback alone.
    CAdjustmentDlg(CScannerCorvid& scanner, Flags flags, QWidget* parent = nullptr);
    CAdjustmentDlg(CScannerCorvid& scanner, Callback callback, QWidget* parent = nullptr);
    ~CAdjustmentDlg() override;

    void SetSheetNumber(int number) { logic_->SetSheetNumber(number); }
    void SetToolIni(const CToolIniFile* toolIni) { logic_->SetToolIni(toolIni); }
    void SetHoldResults(bool hold) { holdResults_ = hold; }

    // Shows the window modally until the work has ended (and, when holding results, until
    // the user closes it); answers 1, or 2 after an error.
    int Run();
    // 1 or 2 once the work has ended, else 0.
    int Result() const { return result_; }

    QLabel* TextField() const { return text_; }
    QPlainTextEdit* LogView() const { return log_; }
    QPushButton* CloseButton() const { return close_; }
    // Every text the work posted, in order.
    const QStringList& Texts() const { return texts_; }

protected:
    void showEvent(QShowEvent* event) override;
    // Closing is refused while the work runs: the scanner would be left in the middle of it.
    void reject() override;

private:
    void Build();
    void Poll();
    void ShowTexts();
    void ShowNotices();
    void Finish();

    std::unique_ptr<CAdjustmentLogic> logic_;
    bool started_ = false;
    bool holdResults_ = false;
    int result_ = 0;
    QStringList texts_;
    QLabel* text_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer poll_;
};

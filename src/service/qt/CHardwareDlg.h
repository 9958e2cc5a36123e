#pragma once

#include <QDialog>
#include <array>

#include "service/CHardwareLogic.h"

class QLineEdit;
class QPushButton;
struct CToolContext;

// "Hardware": single byte, word and double-word reads and writes of scanner memory at hex
// addresses, and the way to the memory dump.
class CHardwareDlg : public QDialog {
    Q_OBJECT
public:
    CHardwareDlg(const CToolContext& context, QWidget* parent = nullptr);

    struct Row {
        QLineEdit* address = nullptr;
        QPushButton* read = nullptr;
        QPushButton* write = nullptr;
        QLineEdit* value = nullptr;
    };
    const Row& RowAt(int row) const { return rows_.at(row); }

    // "OK": the address fields go to the profile and the window closes.
    void accept() override;

private:
    void ReadRow(int row);
    void WriteRow(int row);
    void Report(const CHardwareLogic::Outcome& outcome);

    const CToolContext& context_;
    CHardwareLogic logic_;
    std::array<Row, CHardwareLogic::kRows> rows_;
};

/*
 * Builds the Hardware dialog as three group boxes covering rows 0 to 8 (BYTE row 0, WORD rows 1 to
 * 4, DWORD rows 5 to 8), each row holding an address, R and W buttons and a value. The address
 * fields are filled from CHardwareLogic after its Load. R and W hand the row index and the raw
 * field texts to the logic, and Report turns the returned status into silence, a warning or an
 * error. OK copies every address field back to the logic and saves before closing; Close discards
 * the edits.
 */
#include "service/qt/CHardwareDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Scanner/CScannerCorvid.h"
#include "base/CToolContext.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "service/qt/CDumpDialog.h"

CHardwareDlg::CHardwareDlg(const CToolContext& context, QWidget* parent)
    : QDialog(parent), context_(context), logic_(*context.scanner, *context.profile) {
    setWindowTitle("Hardware");
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    layout->addLayout(groups);

    struct Group {
        const char* title;
        int firstRow;
        int lastRow;
    };
    for (const Group& g : {Group{"&BYTE", 0, 0}, Group{"&WORD", 1, 4}, Group{"&DWORD", 5, 8}}) {
        auto* box = new QGroupBox(g.title, this);
        auto* grid = new QGridLayout(box);
        for (int row = g.firstRow; row <= g.lastRow; ++row) {
            // There are two hex digits per byte of the row's width. For example, a row 4 bytes
            // wide allows 8 digits and gets a value field at least 8*12+12 = 108 pixels wide.
            const int digits = CHardwareLogic::RowWidth(row) * 2;
            Row& r = rows_[row];
            r.address = new QLineEdit(box);
            // An address has at most 8 hex digits; the "h" label after it marks the value as hex.
            r.address->setMaxLength(8);
            r.address->setMinimumWidth(90);
            r.read = new QPushButton("R", box);
            r.write = new QPushButton("W", box);
            r.value = new QLineEdit(box);
            r.value->setMaxLength(digits);
            r.value->setMinimumWidth(digits * 12 + 12);
            for (QPushButton* b : {r.read, r.write}) {
                // Auto-default is switched off on the buttons so that Enter in a field does not
                // fire a read or a write.
                b->setAutoDefault(false);
                b->setMaximumWidth(32);
            }
            // Grid lines restart at 0 inside each group box.
            const int line = row - g.firstRow;
            grid->addWidget(r.address, line, 0);
            grid->addWidget(new QLabel("h", box), line, 1);
            grid->addWidget(r.read, line, 2);
            grid->addWidget(r.write, line, 3);
            grid->addWidget(r.value, line, 4);
            grid->addWidget(new QLabel("h", box), line, 5);
            // The row is captured by value, so each button keeps acting on its own row after the
            // loop ends.
            connect(r.read, &QPushButton::clicked, [this, row] { ReadRow(row); });
            connect(r.write, &QPushButton::clicked, [this, row] { WriteRow(row); });
        }
        // An empty stretching row under the last line takes any extra height, so the rows stay
        // packed at the top of the box.
        grid->setRowStretch(g.lastRow - g.firstRow + 1, 1);
        groups->addWidget(box, 0, Qt::AlignTop);
    }

    auto* buttons = new QHBoxLayout;
    auto* memory = new QPushButton("&Memory...", this);
    auto* ok = new QPushButton("OK", this);
    auto* close = new QPushButton("&Close", this);
    for (QPushButton* b : {memory, ok, close}) b->setAutoDefault(false);
    buttons->addWidget(memory);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(memory, &QPushButton::clicked, [this] {
        // The dump dialog is modal and exists only for the length of exec.
        CDumpDialog dump(context_, this);
        dump.exec();
    });
    connect(ok, &QPushButton::clicked, this, &CHardwareDlg::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
    logic_.Load();
    for (int row = 0; row < CHardwareLogic::kRows; ++row) {
        // The address texts come from the logic and are read only after Load has run.
        rows_[row].address->setText(QString::fromStdString(logic_.AddressText(row)));
    }
}

void CHardwareDlg::ReadRow(int row) {
    // Only an Ok outcome replaces the value field with the text that was read. Any other status
    // leaves the old value showing.
    const auto outcome = logic_.Read(row, rows_[row].address->text().toStdString());
    if (outcome.status == CHardwareLogic::Status::Ok) {
        rows_[row].value->setText(QString::fromStdString(outcome.text));
    }
    Report(outcome);
}

void CHardwareDlg::WriteRow(int row) {
    // The address and value texts are sent as typed. The value field is not touched afterwards.
    Report(logic_.Write(row, rows_[row].address->text().toStdString(),
                        rows_[row].value->text().toStdString()));
}

void CHardwareDlg::Report(const CHardwareLogic::Outcome& outcome) {
    // Ok stays silent. InvalidParam shows a fixed translated warning, and CommandError shows the
    // text that the logic returned.
    switch (outcome.status) {
        case CHardwareLogic::Status::Ok:
            break;
        case CHardwareLogic::Status::InvalidParam:
            UiMessages::ShowWarning(this, UiText::Tr("Invalid param"));
            break;
        case CHardwareLogic::Status::CommandError:
            UiMessages::ShowError(this, QString::fromStdString(outcome.text));
            break;
    }
}

void CHardwareDlg::accept() {
    // Only the addresses are kept; the value fields are not saved.
    for (int row = 0; row < CHardwareLogic::kRows; ++row) {
        logic_.SetAddressText(row, rows_[row].address->text().toStdString());
    }
    logic_.Save();
    QDialog::accept();
}

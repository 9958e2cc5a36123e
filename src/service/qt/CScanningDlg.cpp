/*
 * Builds the engineering scan window and runs one scan of it through the adjustment window. The
 * constructor lays out five labelled rows, a note, a result label and the two buttons, translates
 * the window, and only then fills the value labels. Scan hands CAdjustmentDlg a procedure that
 * scans with the parameters and posts the saved file's name as progress text. It then writes the
 * outcome into the result label.
 */
#include "service/qt/CScanningDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "Scanner/CScannerCorvid.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiText.h"
#include "service/CScanningLogic.h"
#include "service/qt/CAdjustmentDlg.h"

CScanningDlg::CScanningDlg(CScannerCorvid& scanner, CScanningParameters parameters, QWidget* parent)
    : QDialog(parent), scanner_(scanner), parameters_(std::move(parameters)) {
    setWindowTitle("Scanning");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The values are filled in after the window's texts are translated: a path or a number
    // is no text to translate.
    const QString values[] = {
        QString::fromStdString(parameters_.path),
        UiText::Tr(parameters_.colour == 0 ? "Color" : "Gray"),
        QString("%1 dpi").arg(parameters_.resolution),
        UiText::Tr(parameters_.sideIndex == 0 ? "Duplex" : "Simplex"),
        QString::number(parameters_.shadingCode),
    };
    std::vector<QLabel*> valueLabels;
    // The five names pair by index with the five entries of values, and the filling loop after
    // translation relies on that order.
    for (const char* name : {"File :", "Color :", "Resolution :", "Side :", "Option :"}) {
        valueLabels.push_back(new QLabel(this));
        form->addRow(new QLabel(name, this), valueLabels.back());
    }
    layout->addLayout(form);
    // Said plainly, so that nobody takes the picture for one made with the option.
    auto* note =
        new QLabel("One side in 8 bits, shaded by the scanner; the option is not applied.", this);
    note->setWordWrap(true);
    layout->addWidget(note);
    result_ = new QLabel(this);
    result_->setObjectName("scanResult");
    result_->setWordWrap(true);
    layout->addWidget(result_);

    auto* row = new QHBoxLayout;
    auto* scan = new QPushButton("Sca&n", this);
    auto* close = new QPushButton("&Close", this);
    scan->setDefault(true);
    row->addStretch();
    row->addWidget(scan);
    row->addWidget(close);
    layout->addLayout(row);
    // The click handler drops Scan's return value; only the result label shows the outcome.
    connect(scan, &QPushButton::clicked, this, [this] { Scan(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    UiText::TranslateWindow(this);
    for (std::size_t i = 0; i < valueLabels.size(); ++i) {
        valueLabels[i]->setText(values[i]);
    }
    UiKeyboard::FollowLayout(this);
}

int CScanningDlg::Scan() {
    // The procedure captures its own copy of the parameters by value rather than reaching into
    // this window's member while the adjustment window runs it.
    const CScanningParameters parameters = parameters_;
    CAdjustmentDlg window(
        scanner_,
        [parameters](CScannerCorvid& scanner) {
            const auto file = CScanningLogic::Scan(scanner, parameters);
            scanner.PostProgressText("Saved " + file.string());
        },
        this);
    // Run returns when the adjustment window ends. Only kCompleted shows the saved path, and every
    // other result shows the failure text. The result is returned unchanged.
    const int result = window.Run();
    result_->setText(result == CAdjustmentLogic::kCompleted
                         ? UiText::Tr("Saved") + " " + QString::fromStdString(parameters_.path)
                         : UiText::Tr("The scan failed."));
    return result;
}

#include "qa/qt/CPspFinalPageDlg.h"

#include <QBoxLayout>

#include "Scanner/CScannerCorvid.h"
#include "qa/CFinalVerdict.h"
#include "qa/qt/CTextStatic.h"

CPspFinalPageDlg::CPspFinalPageDlg(CScannerCorvid& scanner, const Setup& setup, QWidget* parent)
    // No check of its own: the empty base check ends at once.
    : CCheckTemplatePropertyPage(
          setup,
          [](CCheckProcedure::Context context) {
              return std::make_unique<CCheckProcedure>(std::move(context));
          },
          Buttons{
              .skipActs = false, .skipEnabled = false, .retryAllActs = true, .retryShown = false},
          parent),
      scanner_(scanner) {
    text_ = new CTextStatic(this);
    text_->setObjectName("verdict");
    WideArea()->addWidget(text_);
}

QString CPspFinalPageDlg::VerdictText() const {
    return text_->Text();
}

void CPspFinalPageDlg::Activate() {
    CCheckTemplatePropertyPage::Activate();
    // The verdict is the one of the run that first reached this page; after "Retry All" it
    // stays as it was.
    if (computed_) {
        return;
    }
    computed_ = true;
    const CFinalVerdict verdict = CFinalVerdict::Of(scanner_, Results());
    text_->SetText(QString::fromStdString(verdict.text));
    if (!verdict.statusText.empty()) {
        ShowStatus(QString::fromStdString(verdict.statusText));
    }
    emit VerdictShown(verdict.passed);
}

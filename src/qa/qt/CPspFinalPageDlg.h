#pragma once

#include "qa/qt/CCheckTemplatePropertyPage.h"

class CScannerCorvid;
class CTextStatic;

// The last page of the checker wizard: the scanner's firmware revision, its model label and
// the verdict of the whole run in large letters. "Retry All" starts the run over.
class CPspFinalPageDlg : public CCheckTemplatePropertyPage {
    Q_OBJECT
public:
    CPspFinalPageDlg(CScannerCorvid& scanner, const Setup& setup, QWidget* parent = nullptr);

    QString VerdictText() const;

signals:
    // The verdict was computed: the run reached its end for the first time.
    void VerdictShown(bool passed);

protected:
    void Activate() override;

private:
    CScannerCorvid& scanner_;
    CTextStatic* text_ = nullptr;
    bool computed_ = false;
};

/*
 * Builds the four-page checker wizard for one scanner, whose sensor, CMOS and firmware pages
 * record into one shared result set before the final page shows the verdict. When that verdict
 * arrives, the wizard collects the three check pages' line items into a line record, appends it to
 * the line results file if one is named, and emits RunEnded. Closing or destroying the wizard
 * first waits for every page's worker thread.
 */
#include "qa/qt/CCheckerWizard.h"

#include "Scanner/CScannerCorvid.h"
#include "base/CConfigLocations.h"
#include "base/CToolIniFile.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "qa/CCheckerLineRecord.h"
#include "qa/CFirmwareVersionCheckProcedure.h"
#include "qa/CLineResultsFile.h"
#include "qa/qt/CPspCmosCheckDlg.h"
#include "qa/qt/CPspFinalPageDlg.h"
#include "qa/qt/CPspFirmwareVersionCheckDlg.h"
#include "qa/qt/CPspSensorCheckDlg.h"

CCheckerWizard::Files CCheckerWizard::Files::ForExecutable() {
    Files files;
    const CConfigLocations locations = CConfigLocations::ForRunningProgram();
    files.toolIni = locations.ToolIni();
    files.checkerIni = locations.CheckerIni();
    files.lineResults = CLineResultsFile::FromToolIni(CToolIniFile(files.toolIni));
    return files;
}

CCheckerWizard::CCheckerWizard(CScannerCorvid& scanner, const Files& files, QWidget* parent)
    : QWizard(parent), scanner_(scanner), lineResults_(files.lineResults) {
    setWindowTitle(QString::fromStdString(scanner.ModelLabel()) + " " + UiText::Tr("checker"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    // The pages move on by themselves; going back would run a check out of its order.
    setButtonLayout(
        {QWizard::Stretch, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton});
    setButtonText(QWizard::NextButton, UiText::Tr("&Next >"));
    setButtonText(QWizard::FinishButton, UiText::Tr("Finish"));
    setButtonText(QWizard::CancelButton, UiText::Tr("Cancel"));

    // Every page gets the same setup, so all checks record into results_ and wait on the scanner's
    // clock.
    const CCheckTemplatePropertyPage::Setup setup{results_, files.toolIni, scanner.WaitClock()};
    sensor_ = new CPspSensorCheckDlg(scanner, setup, this);
    cmos_ = new CPspCmosCheckDlg(scanner, setup, this);
    firmware_ = new CPspFirmwareVersionCheckDlg(scanner, setup, files.checkerIni, this);
    final_ = new CPspFinalPageDlg(scanner, setup, this);
    connect(final_, &CPspFinalPageDlg::VerdictShown, this, &CCheckerWizard::OnVerdictShown);
    addPage(sensor_);
    addPage(cmos_);
    addPage(firmware_);
    addPage(final_);
    // Room for the verdict and, below it, the results with a few failed items whole.
    setMinimumSize(640, 500);
}

CCheckerWizard::~CCheckerWizard() {
    WaitForWorkers();
}

// Only CCheckTemplatePropertyPage pages have workers; qobject_cast yields null for any other page,
// and that page is skipped.
void CCheckerWizard::WaitForWorkers() {
    for (const int id : pageIds()) {
        if (auto* page = qobject_cast<CCheckTemplatePropertyPage*>(this->page(id))) {
            page->WaitForWorker();
        }
    }
}

void CCheckerWizard::OnVerdictShown(bool passed) {
    // An empty path means there is no line results file, but the RunEnded signal still goes out.
    if (!lineResults_.empty()) {
        try {
            CLineResultsFile::Append(lineResults_, LineRecord());
        } catch (const std::exception& error) {
            // The verdict on the screen stands; the line's file misses this scanner.
            UiMessages::ShowError(this, UiText::Tr("The line results file cannot be written:") +
                                            " " + QString::fromStdString(error.what()));
        }
    }
    emit RunEnded(passed);
}

// Waiting before QWizard::done keeps the dialog from closing while a check thread still reports to
// its page.
void CCheckerWizard::done(int result) {
    WaitForWorkers();
    QWizard::done(result);
}

CLineRecord CCheckerWizard::LineRecord() const {
    std::vector<CLineResultItem> items;
    for (CCheckTemplatePropertyPage* page : {static_cast<CCheckTemplatePropertyPage*>(sensor_),
                                             static_cast<CCheckTemplatePropertyPage*>(cmos_),
                                             static_cast<CCheckTemplatePropertyPage*>(firmware_)}) {
        // LineItems is taken from each check in turn (sensor, then CMOS, then firmware), and the
        // items are moved into one list in that order.
        for (CLineResultItem& item : page->Check().LineItems()) {
            items.push_back(std::move(item));
        }
    }
    // The pass flag comes from the shared result set, not from the collected items.
    return CCheckerLineRecord::Make(scanner_, start_, std::move(items), results_.AllPass());
}

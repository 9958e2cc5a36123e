/*
 * Builds the firmware version page on the shared check page. Its factory makes a
 * CFirmwareVersionCheckProcedure on the scanner and hands it the checker file path.
 */
#include "qa/qt/CPspFirmwareVersionCheckDlg.h"

#include "qa/CFirmwareVersionCheckProcedure.h"

CPspFirmwareVersionCheckDlg::CPspFirmwareVersionCheckDlg(CScannerCorvid& scanner,
                                                         const Setup& setup,
                                                         std::filesystem::path checkerIni,
                                                         QWidget* parent)
    : CCheckTemplatePropertyPage(
          setup,
          [&scanner, checkerIni](CCheckProcedure::Context context) {
              // checkerIni is captured by value, so each procedure the factory makes gets the same
              // path. The scanner is captured by reference and must outlive the page.
              auto check =
                  std::make_unique<CFirmwareVersionCheckProcedure>(std::move(context), scanner);
              check->SetCheckerIni(checkerIni);
              return check;
          },
          // "Retry All" has no action here.
          Buttons{
              .skipActs = true, .skipEnabled = true, .retryAllActs = false, .retryShown = false},
          parent) {}

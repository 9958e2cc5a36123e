#include "qa/qt/CPspFirmwareVersionCheckDlg.h"

#include "qa/CFirmwareVersionCheckProcedure.h"

CPspFirmwareVersionCheckDlg::CPspFirmwareVersionCheckDlg(CScannerCorvid& scanner,
                                                         const Setup& setup, std::string expected,
                                                         QWidget* parent)
    : CCheckTemplatePropertyPage(
          setup,
          [&scanner, expected](CCheckProcedure::Context context) {
              return std::make_unique<CFirmwareVersionCheckProcedure>(std::move(context), scanner,
                                                                      expected);
          },
          // "Retry All" has no action here.
          Buttons{
              .skipActs = true, .skipEnabled = true, .retryAllActs = false, .retryShown = false},
          parent) {}

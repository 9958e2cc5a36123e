/*
 * Builds the colour-response page on the shared check page. Its factory makes a
 * CCmosCheckProcedure that holds the scanner by reference, so the scanner must outlive the page.
 */
#include "qa/qt/CPspCmosCheckDlg.h"

#include "qa/CCmosCheckProcedure.h"

CPspCmosCheckDlg::CPspCmosCheckDlg(CScannerCorvid& scanner, const Setup& setup, QWidget* parent)
    : CCheckTemplatePropertyPage(
          setup,
          [&scanner](CCheckProcedure::Context context) {
              return std::make_unique<CCmosCheckProcedure>(std::move(context), scanner);
          },
          Buttons{.skipActs = true, .skipEnabled = true, .retryAllActs = false, .retryShown = true},
          parent) {}

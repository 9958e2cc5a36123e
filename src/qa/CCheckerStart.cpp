/*
 * Runs the two opening steps on a newly connected scanner, turning each command error into text so
 * that both steps always run.
 */
#include "qa/CCheckerStart.h"

#include "Scanner/CScanner.h"
#include "commands/Commands.h"
#include "commands/IssueCommand.h"
#include "device/CCmdError.h"

CCheckerStart CCheckerStart::Run(CScanner& scanner) {
    CCheckerStart start;
    constexpr Byte kCheckerInquiryLength = 0x30;
    try {
        commands::IssueIn(scanner, commands::InquiryPageF0(kCheckerInquiryLength));
    } catch (const CCmdError& error) {
        // An INQUIRY failure does not skip the hardware error check below.
        start.inquiryError = error.Text();
    }
    try {
        scanner.CheckHardwareError();
    } catch (const CCmdError& error) {
        start.hardwareError = error.Text();
    }
    return start;
}

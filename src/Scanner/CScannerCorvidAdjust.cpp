// The scanner object's adjustment operations hand over to their procedure families, so
// that each procedure is read in one place under Scanner/adjust/.
#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CAdjustDataWriter.h"
#include "Scanner/adjust/CAnaproAdjustment.h"
#include "Scanner/adjust/CDokotaiAdjustment.h"
#include "Scanner/adjust/CDoubleFeedAdjustment.h"
#include "Scanner/adjust/CLightAdjustment.h"
#include "Scanner/adjust/CQuickAdjustment.h"
#include "Scanner/adjust/CRegistrationAdjustment.h"
#include "Scanner/adjust/CRegistrationData.h"
#include "Scanner/adjust/CScaleRateAdjustment.h"
#include "Scanner/adjust/CSensorAdjustment.h"

int CScannerCorvid::AdjustLeds() {
    // Each operation builds a fresh procedure object on this scanner for one call, so nothing is
    // kept in the procedure object between calls.
    return CLightAdjustment(*this).Run();
}

void CScannerCorvid::AdjustAnapro() {
    CAnaproAdjustment(*this).Run();
}

int CScannerCorvid::AdjustLampAnapro(bool finishing) {
    // finishing selects the finishing variant, otherwise the plain one runs; the procedure's
    // answer is passed on.
    return CQuickAdjustment(*this).Run(finishing ? CQuickAdjustment::Variant::kFinishing
                                                 : CQuickAdjustment::Variant::kPlain);
}

void CScannerCorvid::BitAdjustment() {
    CSensorAdjustment(*this).BitAdjustment();
}

void CScannerCorvid::ConnectCheck() {
    CSensorAdjustment(*this).ConnectCheck();
}

void CScannerCorvid::SensorAdjustmentSequence() {
    CSensorAdjustment(*this).Sequence();
}

void CScannerCorvid::RegistrationAdjustment() {
    CRegistrationAdjustment(*this).RegistrationAdjustment();
}

int CScannerCorvid::PreviewRegistrationAdjustment() {
    // Only the value field of the preview result reaches the caller.
    return CRegistrationAdjustment(*this).PreviewRegistration().value;
}

std::int16_t CScannerCorvid::ReadRegistrationValue() {
    // Reading and writing each use their own CRegistrationData object, so nothing is cached here
    // between the two.
    return CRegistrationData(*this).ReadValue();
}

void CScannerCorvid::WriteRegistrationValue(std::int16_t value) {
    CRegistrationData(*this).WriteValue(value);
}

bool CScannerCorvid::DoubleFeedAdjustment() {
    // The run's other results are dropped; the caller sees only whether it completed.
    return CDoubleFeedAdjustment(*this).Run().completed;
}

bool CScannerCorvid::FeedSensorAdjustment() {
    // A negative answer from the feed-sensor procedure is failure; zero or more is success.
    return CDoubleFeedAdjustment(*this).FeedSensorAdjustment() >= 0;
}

std::uint16_t CScannerCorvid::ScaleRateAdjustment(const CToolIniFile* toolIni) {
    // toolIni is handed on as given, null included; the caller gets the written rate from the
    // run's result.
    return CScaleRateAdjustment(*this, toolIni).Run().written;
}

void CScannerCorvid::WriteAdjustDataToScanner(const std::filesystem::path& file) {
    CAdjustDataWriter(*this).Write(file);
}

int CScannerCorvid::DokotaiAdjustment() {
    return CDokotaiAdjustment(*this).Run();
}

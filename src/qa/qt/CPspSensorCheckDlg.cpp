/*
 * Builds the checker wizard's key and sensor page: a row of input pictures above a row of lamps,
 * added to the shared page area. A 100 ms timer polls the running CSensorCheckProcedure for its
 * state word and its detected word. ShowStates maps bits 31, 30, 29 and 1 of each word onto the
 * picture and the lamp in the same column.
 */
#include "qa/qt/CPspSensorCheckDlg.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>

#include "Scanner/CScannerCorvid.h"
#include "base/qt/UiText.h"
#include "qa/CSensorCheckProcedure.h"
#include "qa/qt/CCheckLamp.h"
#include "Scanner/qt/CSensorInputPicture.h"

namespace {

// Pairs a picture kind with its mask in the scanner's 32-bit state word.
struct ShownInput {
    CSensorInputPicture::Input input;
    std::uint32_t bit;
};

// Bit 31 stop key, 30 start key, 29 power key, 1 registration sensor.
constexpr std::array<ShownInput, 4> kShown = {{
    {CSensorInputPicture::Input::StopKey, 1u << 31},
    {CSensorInputPicture::Input::StartKey, 1u << 30},
    {CSensorInputPicture::Input::PowerKey, 1u << 29},
    {CSensorInputPicture::Input::RegistrationSensor, 1u << 1},
}};

constexpr int kShowIntervalMs = 100;

}  // namespace

CPspSensorCheckDlg::CPspSensorCheckDlg(CScannerCorvid& scanner, const Setup& setup, QWidget* parent)
    : CCheckTemplatePropertyPage(
          setup,
          [&scanner](CCheckProcedure::Context context) {
              // The downcast of Check() below relies on this factory, which always makes a
              // CSensorCheckProcedure.
              return std::make_unique<CSensorCheckProcedure>(std::move(context), scanner);
          },
          // Neither Skip nor Retry All acts here: the keys have to be seen.
          Buttons{
              .skipActs = false, .skipEnabled = true, .retryAllActs = false, .retryShown = false},
          parent),
      sensorCheck_(static_cast<CSensorCheckProcedure&>(Check())) {
    auto* inputs = new QGridLayout;
    for (std::size_t i = 0; i < kShown.size(); ++i) {
        pictures_[i] = new CSensorInputPicture(kShown[i].input, this);
        inputLamps_[i] = new CCheckLamp(this);
        inputs->addWidget(pictures_[i], 0, static_cast<int>(i), Qt::AlignCenter);
        inputs->addWidget(inputLamps_[i], 1, static_cast<int>(i), Qt::AlignCenter);
    }
    PageArea()->addSpacing(8);
    PageArea()->addLayout(inputs);
    connect(&timer_, &QTimer::timeout, this, &CPspSensorCheckDlg::ShowStates);
    timer_.start(kShowIntervalMs);
}

void CPspSensorCheckDlg::ShowStates() {
    const std::uint32_t state = sensorCheck_.ShownState();
    const std::uint32_t detected = sensorCheck_.ShownDetected();
    // For example, state 0x80000002 turns on the stop key and the registration pictures. A lamp
    // lights only for bits that are also set in the detected word.
    for (std::size_t i = 0; i < kShown.size(); ++i) {
        pictures_[i]->SetOn((state & kShown[i].bit) != 0);
        inputLamps_[i]->SetLit((detected & kShown[i].bit) != 0);
    }
}

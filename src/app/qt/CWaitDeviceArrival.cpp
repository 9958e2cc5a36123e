/*
 * Builds the reconnection wait around CWaitDeviceArrivalLogic, which gets three actions on the
 * scanner: reselect it, close it and try to open it. Run starts the logic, then a timer calls Poll
 * at the logic's interval while the modal loop runs. Poll passes each reported arrival to the
 * logic and closes the window with the logic's result once that result is no longer Waiting.
 */
#include "app/qt/CWaitDeviceArrival.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

#include "Scanner/CScannerCorvid.h"
#include "base/qt/UiText.h"
#include "device/CCmdError.h"
#include "device/IDeviceArrivalSource.h"

CWaitDeviceArrival::CWaitDeviceArrival(CScannerCorvid& scanner, IDeviceArrivalSource* arrivals,
                                       const QString& message, QWidget* parent)
    : QDialog(parent),
      scanner_(scanner),
      arrivals_(arrivals),
      logic_({[this] { scanner_.Reselect(); }, [this] { scanner_.Close(); },
              [this] {
                  try {
                      return scanner_.Open(0u);
                  } catch (const CCmdError&) {
                      // A scanner that is back but not yet answering is tried again at the
                      // next arrival.
                      return false;
                  }
              }}) {
    // With no close button and the empty accept and reject, only Poll's call to done ends the
    // loop.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    layout->addWidget(icon, 0, Qt::AlignTop);
    // The caller's message is one English text; the caution text comes translated line by
    // line, and translating it again would look German texts up as English ones.
    text_ = new QLabel(message.isEmpty()
                           ? QString::fromStdString(CWaitDeviceArrivalLogic::CautionText())
                           : UiText::Tr(message.toStdString()),
                       this);
    text_->setWordWrap(true);
    // The standard caution text gets a minimum width of 460, a caller's message 240.
    text_->setMinimumWidth(message.isEmpty() ? 460 : 240);
    layout->addWidget(text_, 1);
    connect(&timer_, &QTimer::timeout, this, &CWaitDeviceArrival::Poll);
}

int CWaitDeviceArrival::Run() {
    // A failed reset ends at once with 2, before the timer starts or the window shows.
    if (logic_.Start(IWaitClock::Steady().Now()) == CWaitDeviceArrivalLogic::Result::ResetFailed) {
        return static_cast<int>(CWaitDeviceArrivalLogic::Result::ResetFailed);
    }
    timer_.start(static_cast<int>(CWaitDeviceArrivalLogic::kPollInterval.count()));
    QDialog::exec();
    timer_.stop();
    // The answer comes from the logic, not from exec, so it is 1, 2 or 3 as the logic decided.
    return static_cast<int>(logic_.Current());
}

void CWaitDeviceArrival::Poll() {
    const auto now = IWaitClock::Steady().Now();
    if (arrivals_ != nullptr && arrivals_->Available()) {
        // Each arrival taken counts once: three arrivals in one poll call OnArrival three times
        // with the same time.
        for (std::size_t n = arrivals_->TakeArrivals().size(); n > 0; --n) {
            logic_.OnArrival(now);
        }
    }
    if (logic_.Poll(now) != CWaitDeviceArrivalLogic::Result::Waiting) {
        done(static_cast<int>(logic_.Current()));
    }
}

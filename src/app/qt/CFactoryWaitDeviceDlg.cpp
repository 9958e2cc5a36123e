/*
 * Waits for an operator to attach a scanner: while Run is in exec, a 100 ms timer drains the
 * arrival source and hands each name to CFactoryWaitDeviceLogic, built from the wanted names,
 * product ids and a presence check that asks the scanner. An arrival the logic accepts and the
 * check confirms ends the window with 1; "&End", Escape or the close box end it with 2.
 */
#include "app/qt/CFactoryWaitDeviceDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Scanner/CScannerCorvid.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiText.h"
#include "device/IDeviceArrivalSource.h"

CFactoryWaitDeviceDlg::CFactoryWaitDeviceDlg(CScannerCorvid& scanner,
                                             IDeviceArrivalSource* arrivals,
                                             std::vector<std::string> deviceNames,
                                             std::vector<std::uint16_t> productIds,
                                             CFactoryWaitDeviceLogic::Log log, QWidget* parent)
    : QDialog(parent),
      arrivals_(arrivals),
      logic_(
          std::move(deviceNames), std::move(productIds),
          [&scanner](const std::vector<std::string>& names) {
              // The scanner is captured by reference, so it must outlive the window.
              return scanner.WantedDevicesPresent(names);
          },
          std::move(log)) {
    setWindowTitle("Factory Mode");
    auto* layout = new QVBoxLayout(this);
    auto* model = new QLabel("HXD-118", this);
    QFont big = model->font();
    // Twice the label's default point size, bold, for the model name.
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    model->setFont(big);
    model->setAlignment(Qt::AlignCenter);
    layout->addWidget(model);
    auto* text = new QLabel("Please attach a scanner to PC.", this);
    text->setAlignment(Qt::AlignCenter);
    text->setMinimumWidth(280);
    layout->addWidget(text);
    auto* end = new QPushButton("&End", this);
    layout->addWidget(end, 0, Qt::AlignCenter);
    connect(end, &QPushButton::clicked, [this] { done(2); });
    connect(&timer_, &QTimer::timeout, this, &CFactoryWaitDeviceDlg::Poll);
    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
}

int CFactoryWaitDeviceDlg::Run() {
    // The timer runs only while exec does, so Poll is never called before the window shows or
    // after it ends.
    timer_.start(100);
    const int result = exec();
    timer_.stop();
    // Escape or the close box count as "&End".
    return result == 1 ? 1 : 2;
}

void CFactoryWaitDeviceDlg::Poll() {
    // With no available source the window only waits for "&End".
    if (arrivals_ == nullptr || !arrivals_->Available()) {
        return;
    }
    for (const std::string& name : arrivals_->TakeArrivals()) {
        // The first name that passes both checks ends the window; the rest of that batch is taken
        // but never looked at.
        if (logic_.OnArrival(name) && logic_.CheckPresent()) {
            done(1);
            return;
        }
    }
}

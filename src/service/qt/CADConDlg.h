#pragma once

#include <QDialog>
#include <QTimer>
#include <array>

#include "service/CADConMonitor.h"

class QLineEdit;
class QPushButton;
class QSpinBox;
struct CToolContext;

// "AD Converter Monitor": the 16 converter channels as running averages every 100 ms, and
// the double-feed adjustment mode switch.
class CADConDlg : public QDialog {
    Q_OBJECT
public:
    CADConDlg(const CToolContext& context, QWidget* parent = nullptr);
    ~CADConDlg() override;

    QLineEdit* ChannelField(int channel) const { return channels_.at(channel); }
    QSpinBox* AverageField() const { return average_; }
    QPushButton* DfdButton() const { return dfd_; }
    // One poll of the timer.
    void Tick();

private:
    CADConMonitor monitor_;
    std::array<QLineEdit*, CADConMonitor::kChannels> channels_{};
    QSpinBox* average_ = nullptr;
    QPushButton* dfd_ = nullptr;
    QTimer timer_;
};

/*
 * Shows the AD converter monitor: a grid of read-only channel fields, an averaging count spin box
 * and a checkable double-feed adjustment button, all backed by a CADConMonitor. The constructor
 * opens the monitor, fills the spin from it and starts a 100 ms timer. Each Tick asks the monitor
 * for a new reading and copies its channel texts into the fields, and the destructor stops the
 * timer before closing the monitor.
 */
#include "service/qt/CADConDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "Scanner/CScannerCorvid.h"
#include "base/CToolContext.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiText.h"

CADConDlg::CADConDlg(const CToolContext& context, QWidget* parent)
    : QDialog(parent), monitor_(*context.scanner, *context.profile) {
    setWindowTitle("AD Converter Monitor");
    auto* grid = new QGridLayout(this);
    constexpr int kPerColumn = 8;
    for (int c = 0; c < CADConMonitor::kChannels; ++c) {
        auto* field = new QLineEdit(this);
        field->setReadOnly(true);
        field->setFixedWidth(60);
        channels_[c] = field;
        // Channels fill columns of eight: channel 10 goes to row 2, with its label in grid column
        // 2 and its field in column 3.
        const int column = (c / kPerColumn) * 2;
        grid->addWidget(new QLabel(QString("Channel%1 :").arg(c), this), c % kPerColumn, column);
        grid->addWidget(field, c % kPerColumn, column + 1);
    }

    auto* bottom = new QHBoxLayout;
    auto* averageLabel = new QLabel("&Average :", this);
    average_ = new QSpinBox(this);
    average_->setRange(CADConMonitor::kMinAverage, CADConMonitor::kMaxAverage);
    averageLabel->setBuddy(average_);
    dfd_ = new QPushButton("DFD Adj", this);
    dfd_->setCheckable(true);
    auto* close = new QPushButton("&Close", this);
    for (QPushButton* b : {dfd_, close}) b->setAutoDefault(false);
    bottom->addWidget(averageLabel);
    bottom->addWidget(average_);
    bottom->addStretch();
    bottom->addWidget(dfd_);
    bottom->addWidget(close);
    // The bottom row sits under the eight channel rows and spans four grid columns.
    grid->addLayout(bottom, kPerColumn, 0, 1, 4);

    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
    // The monitor is opened before its count is read into the spin.
    monitor_.Open();
    // The profile may hold a count outside the spin's range; the monitor keeps it as read.
    average_->setValue(monitor_.AverageCount());
    // Connected after the first setValue, so showing the stored count does not write it back to
    // the monitor.
    connect(average_, &QSpinBox::valueChanged,
            [this](int count) { monitor_.SetAverageCount(count); });
    // The spin refuses 0 and 31 while typing; leaving the field with such a text puts the
    // current count back.
    connect(average_, &QSpinBox::editingFinished, [this] {
        if (!CADConMonitor::IsValidAverage(average_->text().toInt())) {
            average_->setValue(monitor_.AverageCount());
        }
    });
    connect(dfd_, &QPushButton::clicked, [this] {
        monitor_.ToggleDoubleFeedAdjust();
        // The checked state is taken from the monitor after the toggle, so the button shows the
        // mode the monitor reports rather than the click's own toggle.
        dfd_->setChecked(monitor_.DoubleFeedAdjustOn());
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&timer_, &QTimer::timeout, this, &CADConDlg::Tick);
    timer_.start(100);
}

CADConDlg::~CADConDlg() {
    timer_.stop();
    monitor_.Close();
}

void CADConDlg::Tick() {
    // A false answer means there is no new reading, and the fields keep their texts.
    if (!monitor_.Tick()) {
        return;
    }
    for (int c = 0; c < CADConMonitor::kChannels; ++c) {
        const QString text = QString::fromStdString(monitor_.ChannelText(c));
        // Setting an unchanged text would only make the field flicker.
        if (channels_[c]->text() != text) {
            channels_[c]->setText(text);
        }
    }
}

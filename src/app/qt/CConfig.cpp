#include "app/qt/CConfig.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "base/qt/UiKeyboard.h"
#include "base/qt/UiText.h"

namespace {

// Paragraphs, each translated on its own.
QStringList HintFor(CDeviceSelection::Kind device) {
    const char* const kRights =
        "A scanner that is attached but not found may lack access rights: a udev rule must give "
        "your user read and write access to its USB device (see docs/device-link.md).";
    const char* const kSimulated =
        "To use the simulated scanner instead, start the tool with HXD118_DEVICE=sim, or set "
        "Device=sim in section General of the profile.";
    switch (device) {
        case CDeviceSelection::Kind::Sim:
            return {
                UiText::Tr("Searched: the simulated scanner. Another program may be using "
                           "it: close that program, then press Rescan.")};
        case CDeviceSelection::Kind::Aspi:
            return {UiText::Tr("Searched: SCSI generic devices (/dev/sg*) only, as the device "
                               "aspi asks."),
                    UiText::Tr(kSimulated)};
        case CDeviceSelection::Kind::Replay:
            return {UiText::Tr("Searched: the command trace being replayed. It was recorded "
                               "where no scanner was found.")};
        case CDeviceSelection::Kind::Sti:
            break;
    }
    return {UiText::Tr("Searched: USB scanners of the maker (vendor 2E6A or 2E6B, product "
                       "0118), then SCSI generic devices (/dev/sg*)."),
            UiText::Tr(kRights), UiText::Tr(kSimulated)};
}

}  // namespace

CConfig::CConfig(Rescan rescan, QWidget* parent, CDeviceSelection::Kind device)
    : QDialog(parent), rescan_(std::move(rescan)) {
    setWindowTitle("Config");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel("No Devices Found.", this);
    text->setObjectName("noDevices");
    text->setAlignment(Qt::AlignCenter);
    text->setMinimumWidth(240);
    layout->addWidget(text);
    // Translated apart from the window's own texts: the paragraphs are joined first.
    hint_ = new QLabel(this);
    hint_->setObjectName("searchHint");
    hint_->setWordWrap(true);
    hint_->setMinimumWidth(440);
    layout->addWidget(hint_);
    auto* button = new QPushButton("&Rescan", this);
    button->setDefault(true);
    layout->addWidget(button, 0, Qt::AlignCenter);
    connect(button, &QPushButton::clicked, this, &CConfig::RescanNow);
    UiText::TranslateWindow(this);
    hint_->setText(HintFor(device).join("\n\n"));
    UiKeyboard::FollowLayout(this);
}

void CConfig::RescanNow() {
    if (!rescan_ || rescan_()) {
        accept();
    }
}

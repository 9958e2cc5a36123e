#include "app/qt/CConfig.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <filesystem>

#include "base/BuildInfo.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiText.h"
#include "platform/CScannerAccessProbe.h"

namespace {

constexpr const char* kRights =
    "A scanner that is attached but not found may lack access rights: a udev rule must give "
    "your user read and write access to its USB device (see docs/device-link.md).";

// Paragraphs, each translated on its own.
QStringList HintFor(CDeviceSelection::Kind device) {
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

CConfig::CConfig(Rescan rescan, QWidget* parent, CDeviceSelection::Kind device, AccessProbe probe)
    : QDialog(parent), rescan_(std::move(rescan)), device_(device), probe_(std::move(probe)) {
    if (!probe_) {
        probe_ = [](bool usb, bool scsiGeneric) {
            return CScannerAccessProbe().Inaccessible(usb, scsiGeneric);
        };
    }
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
    UpdateHint();
    UiKeyboard::FollowLayout(this);
}

void CConfig::UpdateHint() {
    QStringList paragraphs = HintFor(device_);
    if (device_ != CDeviceSelection::Kind::Sim) {
        const std::vector<std::string> places =
            probe_(device_ == CDeviceSelection::Kind::Sti, true);
        if (!places.empty()) {
            QStringList names;
            for (const auto& place : places) {
                names << QString::fromStdString(place);
            }
            std::error_code error;
            const bool installed = std::filesystem::exists(BuildInfo::kUdevRulesFile, error);
            // Said plainly for the scanner found, in place of the general guess.
            paragraphs.removeAll(UiText::Tr(kRights));
            paragraphs.prepend(UiText::Tr(CScannerAccessProbe::ExplanationTemplate(installed))
                                   .arg(names.join(", "), QString(BuildInfo::kUdevRulesFile)));
        }
    }
    hint_->setText(paragraphs.join("\n\n"));
}

void CConfig::RescanNow() {
    if (!rescan_ || rescan_()) {
        accept();
    } else {
        UpdateHint();
    }
}

/*
 * Builds the "No Devices Found." dialog. It says where the chosen device kind was searched, lists
 * the scanners this computer sees and whether this user may open them, and offers Rescan plus, for
 * kinds other than the simulator, a switch to the simulated scanner. The probe and the lister
 * default to the real access probe and attached-scanner list, and callers can replace them.
 * UpdateHint rebuilds both labels at construction and after each rescan that finds nothing. A good
 * rescan accepts the dialog; a good switch to the simulator rejects it.
 */
#include "app/qt/CConfig.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <filesystem>

#include "base/BuildInfo.h"
#include "base/qt/UiKeyboard.h"
#include "base/qt/UiText.h"
#include "platform/CAttachedScannerList.h"
#include "platform/CScannerAccessProbe.h"

namespace {

// The %1 is filled in after translating, so the document path stays out of the translated wording.
constexpr const char* kRights =
    "A scanner that is attached but not found may lack access rights: a udev rule must give "
    "your user read and write access to its USB device (see %1).";

// The rights paragraph with the installed document it points to.
QString RightsParagraph() {
    // UpdateHint removes this paragraph by comparing its text, so it has to come out the same on
    // every call.
    return UiText::Tr(kRights).arg(QString(BuildInfo::kDocFolder) + "/device-link.md");
}

// Paragraphs, each translated on its own.
QStringList HintFor(CDeviceSelection::Kind device) {
    // Left untranslated here; each case that shows it translates it.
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
            return {
                UiText::Tr("Searched: the command trace being replayed. It was recorded "
                           "where no scanner was found.")};
        // Sti leaves the switch and gets the full hint below: the search order, the rights
        // paragraph and the simulator paragraph.
        case CDeviceSelection::Kind::Sti:
            break;
    }
    return {UiText::Tr("Searched: USB scanners of the maker (vendor 2E6A or 2E6B, product "
                       "0118), then SCSI generic devices (/dev/sg*)."),
            RightsParagraph(), UiText::Tr(kSimulated)};
}

// One line of the device list: where, what, and whether this user may open it.
QString ListLine(const AttachedScanner& scanner) {
    const QString where = QString::fromStdString(scanner.busPath);
    // Any link other than USB is described as SCSI generic.
    QString line = scanner.link == AttachedScanner::Link::Usb
                       ? UiText::Tr("USB %1").arg(where)
                       : UiText::Tr("SCSI generic %1").arg(where);
    QStringList facts;
    // The id pair appears only when both ids are known, each as four lower-case hex digits padded
    // with zeros; for example 0x2E6A and 0x118 give 2e6a:0118.
    if (scanner.vendorId && scanner.productId) {
        facts << QString("%1:%2")
                     .arg(*scanner.vendorId, 4, 16, QChar('0'))
                     .arg(*scanner.productId, 4, 16, QChar('0'));
    }
    if (!scanner.node.empty()) {
        facts << QString::fromStdString(scanner.node);
    }
    if (!scanner.serial.empty()) {
        facts << UiText::Tr("serial %1").arg(QString::fromStdString(scanner.serial));
    }
    if (scanner.program == AttachedScanner::Program::Boot) {
        facts << UiText::Tr("boot program");
    }
    // mayOpen is optional; when access is unknown, nothing is said about it.
    if (scanner.mayOpen) {
        facts << (*scanner.mayOpen ? UiText::Tr("this user may open it")
                                   : UiText::Tr("this user may not open it"));
    }
    // With no facts at all, the line ends in ": " with nothing after it.
    return line + ": " + facts.join(", ");
}

}  // namespace

CConfig::CConfig(Rescan rescan, QWidget* parent, CDeviceSelection::Kind device, AccessProbe probe,
                 Lister lister, OpenSimulator openSimulator)
    : QDialog(parent),
      rescan_(std::move(rescan)),
      device_(device),
      probe_(std::move(probe)),
      lister_(std::move(lister)),
      openSimulator_(std::move(openSimulator)) {
    // The default lister and probe look at this computer; passing others lets the dialog run
    // without hardware.
    if (!lister_) {
        lister_ = [] { return CAttachedScannerList().Find(); };
    }
    if (!probe_) {
        probe_ = [](bool usb, bool scsiGeneric) {
            return CScannerAccessProbe().Inaccessible(usb, scsiGeneric);
        };
    }
    setWindowTitle("Config");
    auto* layout = new QVBoxLayout(this);
    // The English captions set here are translated by TranslateWindow at the end of the
    // constructor.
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
    list_ = new QLabel(this);
    list_->setObjectName("deviceList");
    list_->setWordWrap(true);
    list_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    list_->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* button = new QPushButton("&Rescan", this);
    button->setDefault(true);
    buttons->addWidget(button);
    connect(button, &QPushButton::clicked, this, &CConfig::RescanNow);
    // The simulator button appears only when a way to open the simulator was given and the
    // simulator is not already the device being searched.
    if (openSimulator_ && device_ != CDeviceSelection::Kind::Sim) {
        simulatorButton_ = new QPushButton(UiText::Tr("Try the &simulated scanner"), this);
        simulatorButton_->setObjectName("openSimulator");
        buttons->addWidget(simulatorButton_);
        connect(simulatorButton_, &QPushButton::clicked, this, &CConfig::OpenSimulatorNow);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    UiText::TranslateWindow(this);
    UpdateHint();
    UiKeyboard::FollowLayout(this);
}

void CConfig::UpdateHint() {
    QStringList paragraphs = HintFor(device_);
    // For the simulator the access probe is not asked.
    if (device_ != CDeviceSelection::Kind::Sim) {
        const std::vector<std::string> places =
            probe_(device_ == CDeviceSelection::Kind::Sti, true);
        if (!places.empty()) {
            QStringList names;
            for (const auto& place : places) {
                names << QString::fromStdString(place);
            }
            std::error_code error;
            // The error_code form turns an unreadable location into "not installed" rather than
            // throwing.
            const bool installed = std::filesystem::exists(BuildInfo::kUdevRulesFile, error);
            // Said plainly for the scanner found, in place of the general guess.
            paragraphs.removeAll(RightsParagraph());
            // The specific explanation goes first. Its template depends on whether the udev rules
            // file is present, with %1 the inaccessible places joined by commas and %2 the rules
            // file path.
            paragraphs.prepend(UiText::Tr(CScannerAccessProbe::ExplanationTemplate(installed))
                                   .arg(names.join(", "), QString(BuildInfo::kUdevRulesFile)));
        }
    }
    hint_->setText(paragraphs.join("\n\n"));

    // A heading, then one indented line per scanner, or an indented "none" when the lister finds
    // nothing.
    QStringList lines{UiText::Tr("Scanners this computer sees:")};
    const std::vector<AttachedScanner> attached = lister_();
    for (const auto& scanner : attached) {
        lines << "    " + ListLine(scanner);
    }
    if (attached.empty()) {
        lines << "    " + UiText::Tr("none");
    }
    list_->setText(lines.join("\n"));
}

void CConfig::OpenSimulatorNow() {
    // When the simulator cannot be opened the dialog stays as it is; on success it closes with
    // reject, which the caller can tell apart from the accept that follows a good rescan.
    if (openSimulator_ && openSimulator_()) {
        reject();
    }
}

void CConfig::RescanNow() {
    // Without a rescan function, Rescan closes the dialog at once. A failed rescan keeps it open
    // and rebuilds the hint and list, so devices attached or rights changed since the last look
    // show up.
    if (!rescan_ || rescan_()) {
        accept();
    } else {
        UpdateHint();
    }
}

/*
 * Builds the hand-operated window of the simulated scanner: each button calls one operation of a
 * CSimOperatorPanel built over the shared scanner, and a 100 ms timer refreshes a plain-text
 * summary of keys, sensor, cover, tray and the FF 52h sensor word. Show also pulls the cover
 * button and the sheet list back into line with the scanner's state, since scripts can change them
 * too. The same tick keeps the window a transient child of whichever modal window is on top, so
 * its buttons stay usable while the tool's modal windows run.
 */
#include "sim/qt/CVirtualScannerPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "base/qt/UiText.h"
#include "sim/CSimScanner.h"

namespace {

using Key = CSimOperatorPanel::Key;
// The order matches the button names and keys_, so KeyButton and the destructor can map a key to
// its button by index.
constexpr std::array<Key, 3> kKeys = {Key::Stop, Key::Start, Key::Power};

// Negative counts are an endless stack; 1 takes the singular, and e.g. 10 gives "10 sheets".
QString TrayText(int sheets) {
    if (sheets < 0) {
        return UiText::Tr("an endless stack");
    }
    if (sheets == 0) {
        return UiText::Tr("empty");
    }
    return sheets == 1 ? UiText::Tr("1 sheet") : UiText::Tr("%1 sheets").arg(sheets);
}

}  // namespace

CVirtualScannerPanel::CVirtualScannerPanel(std::shared_ptr<CSimScanner> simulator, QWidget* parent)
    : QWidget(parent, Qt::Window), simulator_(std::move(simulator)), panel_(*simulator_) {
    setWindowTitle("Virtual Scanner");
    auto* layout = new QVBoxLayout(this);

    auto* keys = new QGroupBox("Keys (hold down)", this);
    auto* keyRow = new QHBoxLayout(keys);
    const char* names[] = {"S&top", "St&art", "&Power"};
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        keys_[i] = new QPushButton(names[i], keys);
        keys_[i]->setAutoDefault(false);
        const Key key = kKeys[i];
        // Held exactly as long as the button is down (mouse or space bar): one press of the
        // panel is one press of the key.
        connect(keys_[i], &QPushButton::pressed, this, [this, key] { panel_.HoldKey(key, true); });
        connect(keys_[i], &QPushButton::released, this,
                [this, key] { panel_.HoldKey(key, false); });
        keyRow->addWidget(keys_[i]);
    }
    layout->addWidget(keys);

    auto* inputs = new QGroupBox("Sensors and cover", this);
    auto* inputRow = new QHBoxLayout(inputs);
    registration_ = new QPushButton("Cover the &registration sensor", inputs);
    cover_ = new QPushButton("Open the &cover", inputs);
    for (QPushButton* b : {registration_, cover_}) {
        // Checkable buttons stay down between clicks, and clicked passes the new state, so the
        // sensor stays covered and the cover open until clicked again.
        b->setCheckable(true);
        b->setAutoDefault(false);
        inputRow->addWidget(b);
    }
    connect(registration_, &QPushButton::clicked, this,
            [this](bool on) { panel_.CoverRegistrationSensor(on); });
    connect(cover_, &QPushButton::clicked, this, [this](bool on) { panel_.OpenCover(on); });
    layout->addWidget(inputs);

    auto* tray = new QGroupBox("Paper tray", this);
    auto* trayGrid = new QGridLayout(tray);
    addSheet_ = new QPushButton("Add a &sheet", tray);
    addTen_ = new QPushButton("Add te&n sheets", tray);
    takeOff_ = new QPushButton("Take the paper o&ff", tray);
    for (QPushButton* b : {addSheet_, addTen_, takeOff_}) {
        b->setAutoDefault(false);
    }
    sheetKind_ = new QComboBox(tray);
    sheetKind_->addItem(UiText::Tr("Test chart"));
    sheetKind_->addItem(UiText::Tr("Blank paper"));
    trayGrid->addWidget(addSheet_, 0, 0);
    trayGrid->addWidget(addTen_, 0, 1);
    trayGrid->addWidget(takeOff_, 0, 2);
    auto* kindLabel = new QLabel("S&heets :", tray);
    kindLabel->setBuddy(sheetKind_);
    trayGrid->addWidget(kindLabel, 1, 0);
    trayGrid->addWidget(sheetKind_, 1, 1, 1, 2);
    connect(addSheet_, &QPushButton::clicked, this, [this] { panel_.AddSheets(1); });
    connect(addTen_, &QPushButton::clicked, this, [this] { panel_.AddSheets(10); });
    connect(takeOff_, &QPushButton::clicked, this, [this] { panel_.TakePaperOff(); });
    // activated fires only on a user choice, not on setCurrentIndex from Show, so syncing the list
    // never calls UseBlankSheets back.
    connect(sheetKind_, &QComboBox::activated, this,
            [this](int index) { panel_.UseBlankSheets(index == 1); });
    layout->addWidget(tray);

    auto* live = new QGroupBox("The scanner now", this);
    auto* liveLayout = new QVBoxLayout(live);
    state_ = new QLabel(live);
    state_->setObjectName("virtualScannerState");
    // Plain text keeps the state lines from being taken as rich text.
    state_->setTextFormat(Qt::PlainText);
    liveLayout->addWidget(state_);
    layout->addWidget(live);

    UiText::TranslateWindow(this);
    connect(&timer_, &QTimer::timeout, this, &CVirtualScannerPanel::Tick);
    timer_.start(100);
    // The first view is shown at once instead of after the first 100 ms tick.
    Show(panel_.Read());
}

CVirtualScannerPanel::~CVirtualScannerPanel() {
    timer_.stop();
    // A key must not stay held because the panel went away while its button was down.
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        // Only keys whose button is still down get a release.
        if (keys_[i]->isDown()) {
            panel_.HoldKey(kKeys[i], false);
        }
    }
}

QPushButton* CVirtualScannerPanel::KeyButton(Key key) const {
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (kKeys[i] == key) {
            return keys_[i];
        }
    }
    // A key outside kKeys has no button.
    return nullptr;
}

void CVirtualScannerPanel::Tick() {
    FollowModalWindow();
    Show(panel_.Refresh());
}

void CVirtualScannerPanel::Show(const CSimOperatorPanel::View& view) {
    const auto held = [](bool on) { return on ? UiText::Tr("held") : UiText::Tr("released"); };
    // The sensor word is shown as eight upper-case, zero-padded hex digits, e.g. 1A2 as
    // "000001A2h".
    const QString text =
        UiText::Tr("Stop key: %1").arg(held(view.stopHeld)) + "\n" +
        UiText::Tr("Start key: %1").arg(held(view.startHeld)) + "\n" +
        UiText::Tr("Power key: %1").arg(held(view.powerHeld)) + "\n" +
        UiText::Tr("Registration sensor: %1")
            .arg(view.registrationCovered ? UiText::Tr("covered") : UiText::Tr("clear")) +
        "\n" +
        UiText::Tr("Cover: %1").arg(view.coverOpen ? UiText::Tr("open") : UiText::Tr("closed")) +
        "\n" + UiText::Tr("Tray: %1").arg(TrayText(view.sheetsOnTray)) + "\n" +
        QString("FF 52h : %1h")
            .arg(QString::number(view.sensorState, 16).rightJustified(8, '0').toUpper());
    // Setting the label only on change avoids redrawing it every 100 ms.
    if (state_->text() != text) {
        state_->setText(text);
    }
    // The cover and the kind of sheets may also be changed by a script or hxd118ctl sim.
    if (cover_->isChecked() != view.coverOpen) {
        cover_->setChecked(view.coverOpen);
    }
    if (sheetKind_->currentIndex() != (view.blankSheets ? 1 : 0)) {
        sheetKind_->setCurrentIndex(view.blankSheets ? 1 : 0);
    }
}

// Qt blocks every window but the modal one on top and its own windows. The panel makes
// itself a window of that modal window (its transient child), so that the keys can be
// pressed while a check or a wait window runs. Beside each new main window of the tool (a
// modal window of its own, not one opened from another) it moves to that window's right.
void CVirtualScannerPanel::FollowModalWindow() {
    QWidget* modal = QApplication::activeModalWidget();
    // followed_ is a QPointer, so once a followed modal closes it reads null and the next modal
    // window is taken up again.
    if (modal == nullptr || modal == followed_ || !isVisible()) {
        return;
    }
    QWindow* own = windowHandle();
    QWindow* top = modal->windowHandle();
    if (own == nullptr || top == nullptr) {
        return;
    }
    followed_ = modal;
    own->setTransientParent(top);
    // Only a parentless modal window moves the panel, and only once per window, so the operator
    // can move the panel afterwards.
    if (modal->parentWidget() == nullptr && modal != placedBeside_) {
        placedBeside_ = modal;
        const QRect frame = modal->frameGeometry();
        QPoint place(frame.right() + 12, frame.top());
        if (const QScreen* screen = modal->screen()) {
            const QRect room = screen->availableGeometry();
            // Clamps the panel onto the available screen: with a right edge of 1919 and a
            // 400-pixel-wide panel, x is at most 1519, and y never goes above the top.
            place.setX(std::min(place.x(), room.right() - frameGeometry().width()));
            place.setY(std::max(place.y(), room.top()));
        }
        move(place);
    }
}

/*
 * Runs the factory sensor check window. The constructor lays out a picture and two overlapping
 * marks for each input, starts a 100 ms timer and then starts the CFactorySensorCheck worker. Each
 * tick copies the worker's raw, released and operated words into the pictures and marks, and
 * closes with result 2 once Tick says so. Every exit goes through done, which runs Finish once to
 * stop the timer and Close the check; the destructor calls Finish too.
 */
#include "qa/qt/CSensorCheck.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "qa/CFactorySensorCheck.h"
#include "qa/qt/CSensorCheckMark.h"
#include "Scanner/qt/CSensorInputPicture.h"

namespace {

// The sensor state bits of the inputs, in the order of CSensorCheck::Input.
constexpr std::array<std::uint32_t, CSensorCheck::kInputCount> kBits = {1u << 31, 1u << 30,
                                                                        1u << 29, 1u << 1};
// This is indexed by the Input enum, like kBits, so position i in both arrays describes the same
// input.
constexpr std::array<CSensorInputPicture::Input, CSensorCheck::kInputCount> kPictures = {
    CSensorInputPicture::Input::StopKey, CSensorInputPicture::Input::StartKey,
    CSensorInputPicture::Input::PowerKey, CSensorInputPicture::Input::RegistrationSensor};

const QColor kReleasedBlue(0x10, 0x40, 0xe0);
const QColor kOperatedRed(0xe0, 0x10, 0x10);

}  // namespace

CSensorCheck::CSensorCheck(CScannerCorvid& scanner, CProfileStore& profile, QWidget* parent)
    : QDialog(parent) {
    setWindowIcon(QApplication::windowIcon());
    setWindowTitle(UiText::Tr("Sensor Check"));
    // The settings live in the section named after the caption as the operator sees it.
    check_ = std::make_unique<CFactorySensorCheck>(scanner, profile, windowTitle().toStdString());

    auto* grid = new QGridLayout;
    // The keys in a column, the registration sensor beside the power key; each input's two
    // marks share the place beside it.
    const std::array<std::pair<int, int>, kInputCount> places = {std::pair{0, 0}, std::pair{1, 0},
                                                                 std::pair{2, 0}, std::pair{2, 2}};
    // Both marks share the cell to the right of their picture and start hidden. Each tick shows
    // the marks whose word has the input's bit set.
    for (int i = 0; i < kInputCount; ++i) {
        pictures_[i] = new CSensorInputPicture(kPictures[i], this);
        releasedMarks_[i] = new CSensorCheckMark(kReleasedBlue, this);
        operatedMarks_[i] = new CSensorCheckMark(kOperatedRed, this);
        releasedMarks_[i]->hide();
        operatedMarks_[i]->hide();
        const auto [row, column] = places[i];
        grid->addWidget(pictures_[i], row, column, Qt::AlignCenter);
        grid->addWidget(releasedMarks_[i], row, column + 1, Qt::AlignCenter);
        grid->addWidget(operatedMarks_[i], row, column + 1, Qt::AlignCenter);
    }
    // Columns 1 and 3 hold only the marks, which start hidden. Reserving their width stops the
    // grid from shifting when a mark first appears.
    grid->setColumnMinimumWidth(1, releasedMarks_[0]->sizeHint().width());
    grid->setColumnMinimumWidth(3, releasedMarks_[0]->sizeHint().width());

    // The dialog's one button: Enter presses it too, and it never closes the window.
    registrationButton_ = new QPushButton(UiText::Tr("Registration Sensor"), this);
    registrationButton_->setDefault(true);
    registrationButton_->setAutoDefault(true);
    connect(registrationButton_, &QPushButton::clicked, this,
            &CSensorCheck::AdjustForRegistrationSensor);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(registrationButton_, 0, Qt::AlignHCenter);

    connect(&timer_, &QTimer::timeout, this, &CSensorCheck::ShowStates);
    timer_.start(kTimerIntervalMs);
    // Without a worker the window still opens; it then shows nothing and the operator
    // closes it.
    displayOn_ = check_->Start();
}

CSensorCheck::~CSensorCheck() {
    Finish(nullptr);
}

void CSensorCheck::ShowStates() {
    if (!displayOn_ || finished_) {
        return;
    }
    const CSensorCheckWorker& worker = check_->Worker();
    const std::uint32_t raw = worker.Raw();
    const std::uint32_t released = worker.Released();
    const std::uint32_t operated = worker.Operated();
    for (int i = 0; i < kInputCount; ++i) {
        pictures_[i]->SetOn((raw & kBits[i]) != 0);
        releasedMarks_[i]->setVisible((released & kBits[i]) != 0);
        operatedMarks_[i]->setVisible((operated & kBits[i]) != 0);
    }
    // Tick reports when the close counter has run out. done then closes the check before the
    // dialog ends.
    if (check_->Tick()) {
        done(kClosedResult);
    }
}

void CSensorCheck::AdjustForRegistrationSensor() {
    // The adjustment blocks this thread until it returns, so the wait cursor is the only sign of
    // work. Any error is shown afterwards.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<std::string> error = check_->AdjustForRegistrationSensor();
    QApplication::restoreOverrideCursor();
    if (error) {
        UiMessages::ShowError(this, QString::fromStdString(*error));
    }
}

void CSensorCheck::Finish(QWidget* messageParent) {
    // done, closeEvent and the destructor can all reach Finish, but Close runs only on the first
    // call. From the destructor, messageParent is null and the error box has no parent.
    if (finished_) {
        return;
    }
    finished_ = true;
    timer_.stop();
    const std::optional<std::string> error = check_->Close();
    if (error) {
        UiMessages::ShowError(messageParent, QString::fromStdString(*error));
    }
}

void CSensorCheck::done(int result) {
    // Finish runs before QDialog::done so that its error box can still use this window as its
    // parent.
    Finish(this);
    QDialog::done(result);
}

void CSensorCheck::closeEvent(QCloseEvent* event) {
    // The close box also goes through done, so it ends with result 2 and runs the closing duties.
    done(kClosedResult);
    event->accept();
}

#include "qa/qt/CCheckTemplatePropertyPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWizard>
#include <algorithm>

#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"
#include "qa/CFailedItems.h"
#include "qa/qt/CCheckLamp.h"

namespace {

// The checks whose lamps every page shows, in the order they run.
const char* const kLampChecks[] = {"Sensor Check", "CMOS Check", "Firmware Version Check"};

}  // namespace

CCheckTemplatePropertyPage::CCheckTemplatePropertyPage(const Setup& setup,
                                                       const CheckFactory& makeCheck,
                                                       Buttons buttons, QWidget* parent)
    : QWizardPage(parent),
      results_(setup.results),
      check_(makeCheck(CCheckProcedure::Context{setup.results, *this, CToolIniFile(setup.toolIni),
                                                setup.clock})),
      buttons_(buttons) {
    auto* grid = new QGridLayout(this);
    status_ = new QLabel(this);
    status_->setObjectName("status");
    status_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    status_->setWordWrap(true);
    status_->setMinimumWidth(300);
    // Room for the firmware versions' report, so that the page does not jump when it comes.
    status_->setMinimumHeight(status_->fontMetrics().lineSpacing() * 6);
    status_->setFrameShape(QFrame::StyledPanel);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* left = new QVBoxLayout;
    for (const char* name : kLampChecks) {
        auto* row = new QHBoxLayout;
        auto* lamp = new CCheckLamp(this);
        lamp->setObjectName(name);
        lamps_[name] = lamp;
        row->addWidget(lamp);
        // The state in a word as well, since an unlit lamp stands for NG and for not run.
        // The word has the room of the longest one, so that nothing beside it moves.
        auto* word = new QLabel(this);
        word->setObjectName(QString(name) + " state");
        int widest = 0;
        for (const std::string_view state :
             {CResultSet::kOK, CResultSet::kNG, std::string_view(CResultSet::kNotRun)}) {
            widest = std::max(widest, word->fontMetrics().horizontalAdvance(UiText::Tr(state)));
        }
        word->setMinimumWidth(widest + word->fontMetrics().averageCharWidth());
        lampWords_[name] = word;
        row->addWidget(word);
        row->addWidget(new QLabel(name, this));
        row->addStretch();
        left->addLayout(row);
    }
    pageArea_ = new QVBoxLayout;
    left->addLayout(pageArea_);
    left->addStretch();
    status_->setMargin(4);

    resultBox_ = new QPlainTextEdit(this);
    resultBox_->setObjectName("results");
    resultBox_->setReadOnly(true);
    // A list to read, not to work in: Tab goes to the buttons, a click still lets it scroll.
    resultBox_->setFocusPolicy(Qt::ClickFocus);
    // Room for the entries and a few failed items with their values and limits, whole: the
    // box takes the page's width, the buttons go below it.
    resultBox_->setMinimumHeight(resultBox_->fontMetrics().lineSpacing() * 7 + 8);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    auto* retryAll = new QPushButton("Retry All", this);
    auto* skip = new QPushButton("Ski&p", this);
    buttonRow->addWidget(retryAll);
    buttonRow->addWidget(skip);
    skip->setEnabled(buttons_.skipEnabled);
    if (buttons_.retryShown) {
        retry_ = new QPushButton("Retry", this);
        buttonRow->addWidget(retry_);
        connect(retry_, &QPushButton::clicked, this, &CCheckTemplatePropertyPage::Retry);
    }
    connect(retryAll, &QPushButton::clicked, this, &CCheckTemplatePropertyPage::RetryAll);
    connect(skip, &QPushButton::clicked, this, &CCheckTemplatePropertyPage::Skip);
    // Pressing Return in the wizard must not reach these buttons.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
    }

    wideArea_ = new QVBoxLayout;
    grid->addLayout(left, 0, 0);
    grid->addWidget(status_, 0, 1);
    grid->addLayout(wideArea_, 1, 0, 1, 2);
    grid->addWidget(resultBox_, 2, 0, 1, 2);
    grid->addLayout(buttonRow, 3, 0, 1, 2, Qt::AlignBottom);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    UiText::TranslateWindow(this);
    RefreshResults();
}

CCheckTemplatePropertyPage::~CCheckTemplatePropertyPage() {
    WaitForWorker();
}

void CCheckTemplatePropertyPage::initializePage() {
    Activate();
}

void CCheckTemplatePropertyPage::cleanupPage() {
    WaitForWorker();
}

bool CCheckTemplatePropertyPage::isComplete() const {
    return IsLastPage() || awaitingChoice_;
}

bool CCheckTemplatePropertyPage::IsLastPage() const {
    return nextId() == -1;
}

void CCheckTemplatePropertyPage::Activate() {
    // isComplete answers for the wizard's buttons: none while the check runs, Finish on the
    // last page.
    awaitingChoice_ = false;
    emit completeChanged();
    StartWorker();
    // A press while the check runs would do nothing: the button says so.
    if (retry_ != nullptr) {
        retry_->setEnabled(!Running());
    }
    RefreshResults();
}

void CCheckTemplatePropertyPage::StartWorker() {
    if (Running()) {
        return;
    }
    ++generation_;
    try {
        // Clears the check's own results, then runs it on its worker.
        check_->Start();
    } catch (const std::system_error&) {
        // No thread, no check: the wizard cannot go on.
        if (wizard() != nullptr) {
            static_cast<QDialog*>(wizard())->done(2);
        }
    }
}

void CCheckTemplatePropertyPage::WaitForWorker() {
    if (waiting_) {
        return;
    }
    waiting_ = true;
    // The check polls this between its steps and ends with -1.
    if (check_->Running()) {
        check_->RequestStop();
    }
    check_->Wait();
    waiting_ = false;
}

void CCheckTemplatePropertyPage::OnCheckEnded(int result, unsigned generation) {
    if (generation != generation_) {
        return;
    }
    WaitForWorker();
    if (retry_ != nullptr) {
        retry_->setEnabled(true);
    }
    const bool current = wizard() != nullptr && wizard()->currentPage() == this;
    // A failed check on a page with "Retry" waits for the operator: moving on at once would
    // leave "Retry" no moment to be pressed. A skipped check (-2) moves on as asked.
    if (current && buttons_.retryShown && result == -1 && !IsLastPage()) {
        awaitingChoice_ = true;
        emit completeChanged();
    } else if (current && wizard()->isVisible() && check_->AdvanceWhenDone() && !IsLastPage()) {
        MoveToNextPage();
    }
    emit CheckFinished(result);
}

void CCheckTemplatePropertyPage::MoveToNextPage() {
    if (wizard() != nullptr) {
        wizard()->next();
    }
}

void CCheckTemplatePropertyPage::Skip() {
    if (!buttons_.skipActs || skipRequested_) {
        return;
    }
    skipRequested_ = true;
    if (Running()) {
        // The check sees the request, ends with -1 and is recorded as failed; its end moves
        // the wizard on.
        check_->RequestSkip();
        WaitForWorker();
    } else if (!IsLastPage()) {
        MoveToNextPage();
    }
    skipRequested_ = false;
}

void CCheckTemplatePropertyPage::RetryAll() {
    if (!buttons_.retryAllActs) {
        return;
    }
    WaitForWorker();
    results_.Clear();
    RefreshResults();
    if (wizard() != nullptr) {
        wizard()->restart();
    }
}

void CCheckTemplatePropertyPage::Retry() {
    Activate();
}

void CCheckTemplatePropertyPage::ShowStatus(const QString& text) {
    status_->setText(text);
}

QString CCheckTemplatePropertyPage::StatusText() const {
    return status_->text();
}

QString CCheckTemplatePropertyPage::ResultText() const {
    return resultBox_->toPlainText();
}

CCheckLamp* CCheckTemplatePropertyPage::Lamp(const std::string& checkName) const {
    const auto found = lamps_.find(checkName);
    return found == lamps_.end() ? nullptr : found->second;
}

QString CCheckTemplatePropertyPage::LampWord(const std::string& checkName) const {
    const auto found = lampWords_.find(checkName);
    return found == lampWords_.end() ? QString() : found->second->text();
}

void CCheckTemplatePropertyPage::ShowQueuedStatus() {
    for (;;) {
        QString text;
        {
            std::lock_guard lock(statusLock_);
            if (statusTexts_.empty()) {
                return;
            }
            text = std::move(statusTexts_.front());
            statusTexts_.pop_front();
        }
        ShowStatus(text);
    }
}

void CCheckTemplatePropertyPage::RefreshResults() {
    // The entries as recorded, then what made a check NG: a check's own NG has taken its
    // item entries with it.
    std::string text = results_.Text();
    if (const std::string failed = CFailedItems::Text(results_.Failures()); !failed.empty()) {
        text += "\n" + failed;
    }
    resultBox_->setPlainText(QString::fromStdString(text));
    for (const auto& [name, lamp] : lamps_) {
        const std::string value = results_.LookUp(name);
        lamp->SetLit(value == CResultSet::kOK);
        lampWords_.at(name)->setText(UiText::Tr(CResultSet::StateWord(value)));
    }
}

void CCheckTemplatePropertyPage::StatusText(const std::string& text) {
    {
        std::lock_guard lock(statusLock_);
        statusTexts_.push_back(QString::fromStdString(text));
    }
    QMetaObject::invokeMethod(
        this, [this] { ShowQueuedStatus(); }, Qt::QueuedConnection);
}

void CCheckTemplatePropertyPage::ResultsChanged() {
    QMetaObject::invokeMethod(
        this, [this] { RefreshResults(); }, Qt::QueuedConnection);
}

void CCheckTemplatePropertyPage::CheckEnded(int result) {
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(
        this, [this, result, generation] { OnCheckEnded(result, generation); },
        Qt::QueuedConnection);
}

void CCheckTemplatePropertyPage::Notice(const std::string& text) {
    QMetaObject::invokeMethod(
        this, [this, text] { UiMessages::ShowError(this, QString::fromStdString(text)); },
        Qt::QueuedConnection);
}

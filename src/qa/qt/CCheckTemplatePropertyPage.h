#pragma once

#include <QString>
#include <QWizardPage>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "qa/CCheckProcedure.h"
#include "qa/ICheckStatusSink.h"

class CCheckLamp;
class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class IWaitClock;

// One page of the checker wizard: when it becomes the current page it runs its check on a
// worker thread of its own, shows what the check reports as the status text at the top
// right, shows the outcomes of every check of the run as lamps and as a list, and moves on
// to the next page when the check ends (where the page says so).
//
// The worker never touches a widget: texts, result changes and error messages reach the
// page as queued calls. Leaving the page or closing the wizard asks the check to stop at its
// next poll and waits for the worker.
class CCheckTemplatePropertyPage : public QWizardPage, private ICheckStatusSink {
    Q_OBJECT
public:
    // Which of the buttons act on this page; a button without an action is shown but does
    // nothing, so that the pages look alike.
    struct Buttons {
        bool skipActs = false;
        bool skipEnabled = true;
        bool retryAllActs = false;
        bool retryShown = false;
    };

    // What every page's check is made with: the run's result set, the tool INI file with a
    // section per check, and the clock its pauses and time limits run on.
    struct Setup {
        CResultSet& results;
        std::filesystem::path toolIni;
        IWaitClock& clock;
    };
    // Makes the page's check, reporting to the page.
    using CheckFactory =
        std::function<std::unique_ptr<CCheckProcedure>(CCheckProcedure::Context context)>;

    CCheckTemplatePropertyPage(const Setup& setup, const CheckFactory& makeCheck, Buttons buttons,
                               QWidget* parent = nullptr);
    ~CCheckTemplatePropertyPage() override;

    // The page's activation: wizard buttons, own results cleared, the check started.
    void initializePage() override;
    // Going back from the page waits for its worker.
    void cleanupPage() override;
    // Next stays off while the check runs: the page moves on by itself when its check ends.
    // A page with "Retry" stays after a failed check, with Next on, until the operator
    // chooses. Finish is there on the last page.
    bool isComplete() const override;

    // Asks the check to stop at its next poll and waits until the worker has ended. Does
    // nothing when no worker runs or the page is already waiting for it.
    void WaitForWorker();
    bool Running() const { return check_->Running(); }
    bool Waiting() const { return waiting_; }
    // The check failed and the page waits for "Retry", "Ski&p" or Next.
    bool AwaitingChoice() const { return awaitingChoice_; }

    QString StatusText() const;
    QString ResultText() const;
    // The lamp of a check ("Sensor Check", "CMOS Check", "Firmware Version Check"); null
    // when the page has none.
    CCheckLamp* Lamp(const std::string& checkName) const;
    // The word beside that lamp ("OK", "NG", "not run", translated); empty when none.
    QString LampWord(const std::string& checkName) const;
    CCheckProcedure& Check() { return *check_; }
    CResultSet& Results() { return results_; }

signals:
    // The check has ended and the page has handled it (moved on where it does).
    void CheckFinished(int result);

protected:
    // Where a page puts controls of its own, below the lamps.
    QBoxLayout* PageArea() const { return pageArea_; }
    // Where a page puts a control across the whole width, between the lamps and the results.
    QBoxLayout* WideArea() const { return wideArea_; }
    bool IsLastPage() const;
    // Shows the text as the status text now (on the window's thread).
    void ShowStatus(const QString& text);
    // The activation in steps, so that a page can add to it.
    virtual void Activate();

private:
    void StartWorker();
    void OnCheckEnded(int result, unsigned generation);
    void ShowQueuedStatus();
    void RefreshResults();
    void Skip();
    void RetryAll();
    void Retry();
    void MoveToNextPage();

    // From the worker thread.
    void StatusText(const std::string& text) override;
    void Notice(const std::string& text) override;
    void ResultsChanged() override;
    void CheckEnded(int result) override;

    CResultSet& results_;
    std::unique_ptr<CCheckProcedure> check_;
    Buttons buttons_;

    bool waiting_ = false;
    bool skipRequested_ = false;
    bool awaitingChoice_ = false;
    // Each activation has its own number, so that the end of an earlier run that is still
    // queued when the page is left and shown again is not taken for the end of this one.
    std::atomic<unsigned> generation_{0};

    std::mutex statusLock_;
    std::deque<QString> statusTexts_;

    QLabel* status_ = nullptr;
    QPlainTextEdit* resultBox_ = nullptr;
    QPushButton* retry_ = nullptr;
    QBoxLayout* pageArea_ = nullptr;
    QBoxLayout* wideArea_ = nullptr;
    std::map<std::string, CCheckLamp*> lamps_;
    std::map<std::string, QLabel*> lampWords_;
};

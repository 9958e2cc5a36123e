#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <concepts>
#include <memory>

class CFactorySensorCheck;
class CProfileStore;
class CScannerCorvid;
class CSensorCheckMark;
class CSensorInputPicture;
class QPushButton;

// The factory's sensor check window ("Sensor Check"), opened modally from the factory
// window's first step. It shows the stop, start and power keys and the registration sensor
// as the scanner reports them, a blue check mark once each has been seen released and a red
// one once seen operated, and closes by itself (result 2) about a second after the operator
// has operated the four and the exit sensor. The "Registration Sensor" button (also Enter)
// runs the quick lamp and analog adjustment so that the registration sensor sees light; the
// window then stays open, and closing it feeds a short sheet through. Escape does nothing.
class CSensorCheck : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClosedResult = 2;
    static constexpr int kTimerIntervalMs = 100;
    enum Input { kStopKey, kStartKey, kPowerKey, kRegistrationSensor, kInputCount };

    CSensorCheck(CScannerCorvid& scanner, CProfileStore& profile, QWidget* parent = nullptr);
    // From the application's start-up session (its scanner and profile): the factory window
    // opens it as CSensorCheck(session, parent) without this folder depending on the
    // application's.
    template <typename Session>
    requires requires(const Session& s) {
        { s.scanner } -> std::convertible_to<CScannerCorvid&>;
        { s.profile } -> std::convertible_to<CProfileStore&>;
    }
    explicit CSensorCheck(const Session& session, QWidget* parent = nullptr)
        : CSensorCheck(session.scanner, session.profile, parent) {}
    ~CSensorCheck() override;

    // The timer's tick: pictures and marks from the worker's words, and the close counter.
    void ShowStates();

    CFactorySensorCheck& Check() { return *check_; }
    CSensorInputPicture* Picture(Input input) const { return pictures_[input]; }
    CSensorCheckMark* ReleasedMark(Input input) const { return releasedMarks_[input]; }
    CSensorCheckMark* OperatedMark(Input input) const { return operatedMarks_[input]; }
    QPushButton* RegistrationSensorButton() const { return registrationButton_; }

    void done(int result) override;
    // Escape does nothing: the operator leaves by the close box or by finishing the test.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void AdjustForRegistrationSensor();
    // The closing duties, once: the worker ends; after the adjustment a short sheet.
    void Finish(QWidget* messageParent);

    std::unique_ptr<CFactorySensorCheck> check_;
    std::array<CSensorInputPicture*, kInputCount> pictures_{};
    std::array<CSensorCheckMark*, kInputCount> releasedMarks_{};
    std::array<CSensorCheckMark*, kInputCount> operatedMarks_{};
    QPushButton* registrationButton_ = nullptr;
    QTimer timer_;
    bool displayOn_ = false;
    bool finished_ = false;
};

#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "qa/CFactoryQAModeLogic.h"
#include "Scanner/qt/CSensorInputPicture.h"

class CSensorCheckMark;
class QLineEdit;
class QPushButton;

// "Factory Mode": the production steps for one scanner on the line as numbered buttons, a
// lamp beside each step once done, and the scanner's keys and registration sensor live. Ends
// with 2 after "7. Close" (also the close box and Escape) and 4 after the shipment setup.
class CFactoryQAMode : public QDialog {
    Q_OBJECT
public:
    // What the window opens that lives elsewhere in the tool.
    struct Hosts {
        // A modal wait window running the procedure on a worker (the tool's CWaitDialog):
        // its result, or -1 after a command error, whose text it shows.
        std::function<int(const QString& text, bool blinking, std::function<int()> procedure,
                          QWidget* parent)>
            runWait;
        // The main window for rework, modal at the current user level.
        std::function<void(QWidget* parent)> repair;
        // The factory sensor check window; none: step 1 shows its lamp only.
        std::function<void(QWidget* parent)> sensorCheck;
        // The file the operator chooses as the measurement application; nullopt on Cancel.
        // None: a file dialog.
        std::function<std::optional<QString>(QWidget* parent)> chooseApplication;
    };

    enum class Button {
        SensorCheck,
        FocusSerial,
        SetSerial,
        Registration,
        AnalogCheck,
        Measurement,
        Shipment,
        Close,
        Repair,
        SelectApp
    };

    CFactoryQAMode(CFactoryQAModeLogic::Environment environment, Hosts hosts,
                   QWidget* parent = nullptr);
    ~CFactoryQAMode() override;

    QPushButton* ButtonFor(Button button) const { return buttons_.at(static_cast<int>(button)); }
    QLineEdit* TitleField() const { return title_; }
    QLineEdit* SerialField() const { return serial_; }
    QLineEdit* PrefixField() const { return prefix_; }
    QLineEdit* RemainderField() const { return remainder_; }
    CSensorCheckMark* Lamp(CFactoryQAModeLogic::Step step) const { return lamps_[step]; }
    CSensorInputPicture* Picture(CSensorInputPicture::Input input) const {
        return pictures_[static_cast<int>(input)];
    }
    CFactoryQAModeLogic& Logic() { return *logic_; }

    // The steps, as their buttons run them.
    void RunSensorCheck();
    void FocusSerialNumber();
    void RunSerialNumberStep();
    // The Enter key in the serial number field.
    void RunSerialNumberProcedure();
    void RunRegistration();
    void RunAnalogCheck();
    void RunMeasurement();
    void RunShipmentSetup();
    void RunClose();
    void RunRepair();
    void SelectApplication();
    // The key monitor's state word reached the window.
    void ShowState(std::uint32_t state);

    // Ends the window without step 7 (an unattended run, which must leave the scanner and
    // the result file alone).
    void EndUnattended() { done(CFactoryQAModeLogic::kResultClosed); }

protected:
    // The close box and Escape run step 7.
    void reject() override;

private:
    QPushButton* AddButton(Button button, const char* caption);
    // Shows the lamps, the title and the fields as the logic has them.
    void Refresh();
    // Runs a step; a command error it lets through is shown in a top-most box.
    void Guarded(const std::function<void()>& step);

    Hosts hosts_;
    std::unique_ptr<CFactoryQAModeLogic> logic_;
    std::array<QPushButton*, 10> buttons_{};
    std::array<CSensorCheckMark*, CFactoryQAModeLogic::kStepCount> lamps_{};
    std::array<CSensorInputPicture*, 4> pictures_{};
    QLineEdit* title_ = nullptr;
    QLineEdit* serial_ = nullptr;
    QLineEdit* prefix_ = nullptr;
    QLineEdit* remainder_ = nullptr;
    bool ending_ = false;
};

#pragma once

#include <cstdint>

class CSimScanner;

// What the virtual scanner panel does to the simulated scanner, and what it shows of it: the
// same operator's hand as hxd118ctl sim and the scripted operator, reaching the scanner of
// this process at once. Keys are held while the panel's button is down; the registration
// sensor and the cover stay as the panel leaves them; sheets go onto the tray and come off;
// the sheets fed are the test chart or blank paper.
class CSimOperatorPanel {
public:
    enum class Key { Stop, Start, Power };
    static int BitOf(Key key);

    // The scanner's inputs as they are now, whoever set them (the panel, a script, a sheet
    // passing, hxd118ctl sim).
    struct View {
        std::uint32_t sensorState = 0;
        bool stopHeld = false;
        bool startHeld = false;
        bool powerHeld = false;
        bool registrationCovered = false;
        bool coverOpen = false;
        int sheetsOnTray = 0;  // negative: an endless stack
        bool blankSheets = false;
        bool operator==(const View&) const = default;
    };

    explicit CSimOperatorPanel(CSimScanner& simulator) : simulator_(simulator) {}

    void HoldKey(Key key, bool held);
    void CoverRegistrationSensor(bool covered);
    void OpenCover(bool open);
    // Sheets on top of what lies on the tray; an endless stack stays endless.
    void AddSheets(int sheets);
    void TakePaperOff();
    void UseBlankSheets(bool blank);

    // Plays the operator steps that are due (the scripted operator's and those queued by
    // hxd118ctl sim press) and reads the inputs as they are now. For the panel's timer.
    View Refresh();
    View Read() const;

private:
    CSimScanner& simulator_;
};

#pragma once

#include <array>
#include <filesystem>

// How warm the LEDs of both sides are. A cold LED gives a little less light (each side's
// warmUpLoss, SimOptics); lit, it warms towards full light with the side's warmUpSeconds;
// dark, it cools again with its coolDownSeconds. The LEDs are lit while the scanner is in
// use: from a command that finds them dark until idleOffMs after the last command, or until a
// reset turns them off.
//
// Times are wall-clock milliseconds since the epoch, so that the history kept in the state
// folder ("leds.json") means the same to the next process: a lamp used a moment ago is still
// warm there, and one left dark for long is cold again. A time before the stored history (a
// clock set back) counts as no time passing.
class CSimLedWarmth {
public:
    static constexpr const char* kFileName = "leds.json";
    // While the LEDs stay lit the file is brought up to date at most this often, so that a
    // process that ends without saving loses little of their history.
    static constexpr long long kSaveIntervalMs = 10000;

    struct Side {
        double warmUpSeconds = 40.0;
        double coolDownSeconds = 180.0;
    };

    // Cold and dark LEDs, as on a new scanner.
    CSimLedWarmth(std::array<Side, 2> sides, long long idleOffMs);

    // The scanner is used at wallMs: dark LEDs light up, lit ones stay lit.
    void Use(long long wallMs);
    // The LEDs go dark at wallMs (a reset).
    void Off(long long wallMs);
    // 1 for a cold LED, 0 for a warm one, at wallMs.
    double Coldness(int side, long long wallMs) const;
    bool LitAt(long long wallMs) const;

    // Whether the stored history is behind: always after the LEDs lit or went dark; with
    // `exact` also for any use since the last save, else only once kSaveIntervalMs have passed.
    bool NeedsSaving(bool exact) const;
    // Stores the history atomically; throws std::runtime_error when it cannot be written.
    void Save(const std::filesystem::path& folder);
    // Takes the stored history; no file, or a damaged one, leaves the LEDs as they are.
    void Load(const std::filesystem::path& folder);

private:
    // The last moment the LEDs are lit in the current lit spell.
    long long LitUntil() const { return lastUseMs_ + idleOffMs_; }

    std::array<Side, 2> sides_;
    long long idleOffMs_;
    // The current spell, lit or dark, began at sinceMs_ with these coldnesses.
    bool lit_ = false;
    long long sinceMs_ = 0;
    std::array<double, 2> coldnessAtStart_{1.0, 1.0};
    long long lastUseMs_ = 0;
    long long savedLastUseMs_ = 0;
    bool spellChanged_ = false;
};

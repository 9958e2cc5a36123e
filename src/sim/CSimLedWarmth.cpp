/*
 * Models each side's LED coldness as exponential warm-up while lit and cool-down towards 1 while
 * dark, with each spell starting from the coldnesses captured when it began. A lit spell ends on
 * its own idleOffMs after the last use, so Coldness warms up to that moment and cools after it
 * without any call being made. Use and Off start new spells explicitly, and Save and Load keep the
 * current spell in a JSON file so a later process continues it.
 */
#include "sim/CSimLedWarmth.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "sim/SimFiles.h"

namespace {

// What is left of a coldness after `seconds` of warming with time constant tau.
double Warmed(double coldness, double seconds, double tau) {
    // A non-positive time constant means the LED warms at once. Otherwise, for example, a fully
    // cold LED after 40 s with tau 40 keeps exp(-1), about 0.37, of its coldness.
    if (tau <= 0.0) {
        return 0.0;
    }
    return coldness * std::exp(-std::max(0.0, seconds) / tau);
}

// A coldness after `seconds` of cooling towards 1 with time constant tau.
double Cooled(double coldness, double seconds, double tau) {
    // A non-positive time constant means the LED is fully cold again at once.
    if (tau <= 0.0) {
        return 1.0;
    }
    return 1.0 - (1.0 - coldness) * std::exp(-std::max(0.0, seconds) / tau);
}

double Seconds(long long fromMs, long long toMs) {
    // A negative span, such as when the clock has been set back, counts as zero seconds.
    return static_cast<double>(std::max(0LL, toMs - fromMs)) / 1000.0;
}

}  // namespace

CSimLedWarmth::CSimLedWarmth(std::array<Side, 2> sides, long long idleOffMs)
    : sides_(sides), idleOffMs_(std::max(0LL, idleOffMs)) {}

bool CSimLedWarmth::LitAt(long long wallMs) const {
    return lit_ && wallMs <= LitUntil();
}

double CSimLedWarmth::Coldness(int side, long long wallMs) const {
    const Side& s = sides_[static_cast<std::size_t>(std::clamp(side, 0, 1))];
    const double start = coldnessAtStart_[static_cast<std::size_t>(std::clamp(side, 0, 1))];
    if (!lit_) {
        return Cooled(start, Seconds(sinceMs_, wallMs), s.coolDownSeconds);
    }
    const long long litUntil = LitUntil();
    // Past LitUntil, the LED warms up to that moment and then cools for the rest of the time, even
    // though lit_ is still true.
    if (wallMs <= litUntil) {
        return Warmed(start, Seconds(sinceMs_, wallMs), s.warmUpSeconds);
    }
    const double atOff = Warmed(start, Seconds(sinceMs_, litUntil), s.warmUpSeconds);
    return Cooled(atOff, Seconds(litUntil, wallMs), s.coolDownSeconds);
}

void CSimLedWarmth::Use(long long wallMs) {
    // A lit spell that has already timed out counts as dark, so a new spell starts from the
    // coldness reached by then.
    if (!LitAt(wallMs)) {
        coldnessAtStart_ = {Coldness(0, wallMs), Coldness(1, wallMs)};
        lit_ = true;
        sinceMs_ = wallMs;
        lastUseMs_ = wallMs;
        spellChanged_ = true;
        return;
    }
    lastUseMs_ = std::max(lastUseMs_, wallMs);
}

void CSimLedWarmth::Off(long long wallMs) {
    coldnessAtStart_ = {Coldness(0, wallMs), Coldness(1, wallMs)};
    lit_ = false;
    sinceMs_ = wallMs;
    spellChanged_ = true;
}

bool CSimLedWarmth::NeedsSaving(bool exact) const {
    if (spellChanged_) {
        return true;
    }
    if (!lit_) {
        return false;
    }
    // This counts only uses newer than the last save; after the spell times out no new uses
    // arrive, so nothing further is due.
    const long long behind = lastUseMs_ - savedLastUseMs_;
    return exact ? behind != 0 : behind >= kSaveIntervalMs;
}

void CSimLedWarmth::Save(const std::filesystem::path& folder) {
    nlohmann::json root;
    root["lit"] = lit_;
    root["sinceMs"] = sinceMs_;
    root["lastUseMs"] = lastUseMs_;
    root["coldness"] = coldnessAtStart_;
    SimFiles::WriteAtomically(folder / kFileName, root.dump(2) + "\n");
    // WriteAtomically runs before these flags are cleared, so if it throws, the history is still
    // reported as behind.
    spellChanged_ = false;
    savedLastUseMs_ = lastUseMs_;
}

void CSimLedWarmth::Load(const std::filesystem::path& folder) {
    const std::optional<std::string> text = SimFiles::ReadText(folder / kFileName);
    if (!text) {
        return;
    }
    try {
        const nlohmann::json root = nlohmann::json::parse(*text);
        const auto coldness = root.at("coldness").get<std::array<double, 2>>();
        for (double c : coldness) {
            // The negated range test also rejects NaN values.
            if (!(c >= 0.0 && c <= 1.0)) {
                return;  // not a coldness: as if the file were missing
            }
        }
        const bool lit = root.at("lit").get<bool>();
        const long long since = root.at("sinceMs").get<long long>();
        const long long lastUse = root.at("lastUseMs").get<long long>();
        // Every field is read before any member is assigned, so a missing or mistyped field throws
        // and leaves the LEDs as they were.
        lit_ = lit;
        sinceMs_ = since;
        lastUseMs_ = lastUse;
        savedLastUseMs_ = lastUse;
        coldnessAtStart_ = coldness;
        spellChanged_ = false;
    } catch (const std::exception&) {
        // The LEDs' warmth is not precious: a damaged file is as if there were none.
    }
}

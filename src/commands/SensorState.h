#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/CMsgBuffer.h"

// The scanner's 32-bit sensor state, the answer of vendor read FFh 52h: keys, paper and cover
// sensors as bits of one big-endian value.
namespace SensorState {

inline constexpr int kStopKey = 31;
inline constexpr int kStartKey = 30;
inline constexpr int kPowerKey = 29;
inline constexpr int kCoverOpen = 26;
inline constexpr int kPaperOnTray = 24;
inline constexpr int kExitSensor = 25;
inline constexpr int kEntrySensor = 8;
inline constexpr int kCoverOpenSecond = 2;
inline constexpr int kRegistrationSensor = 1;

// The inputs the sensor check watches (bits 31, 30, 29, 28, 27, 25, 2, 1 and 0).
inline constexpr std::uint32_t kWatchedMask = 0xFA000007;

struct NamedBit {
    int bit;
    const char* name;
};

// Every bit with a known meaning, then the watched bits without one, highest bit first. The
// one table of names: the sensor list, the simulated scanner's commands and the sensor
// check's failures all take their names from here.
inline constexpr NamedBit kNamedBits[] = {
    {kStopKey, "stop key"},
    {kStartKey, "start key"},
    {kPowerKey, "power key"},
    {28, "input 28"},
    {27, "input 27"},
    {kCoverOpen, "cover open"},
    {kExitSensor, "exit sensor"},
    {kPaperOnTray, "paper on tray"},
    {kEntrySensor, "entry sensor"},
    {kCoverOpenSecond, "cover open"},
    {kRegistrationSensor, "registration sensor"},
    {0, "input 0"},
};

// The bit's name in the table; "input N" for a bit without one.
std::string NameOf(int bit);
// What an operator does to make the watched bit read as operated ("press and hold the stop
// key", "cover the exit sensor"), or as released when operated is false.
std::string ActionFor(int bit, bool operated);

// The value of the answered bytes, byte 0 the most significant; bytes missing from a short
// answer count as 0, and no answer gives 0.
std::uint32_t FromBytes(std::span<const Byte> answer);

constexpr bool IsSet(std::uint32_t state, int bit) {
    return ((state >> bit) & 1u) != 0;
}

}  // namespace SensorState

#pragma once

// What the factory window measured for the scanner on the line, written to the factory result
// file: all three are 0 whenever the window opens.
struct CFactoryResults {
    // The registration step's value in millimetres, within the limits or not.
    float registration = 0.0f;
    // The last registration sensor readings of the analog check, also when they failed.
    float analogOn = 0.0f;
    float analogOff = 0.0f;
};

#pragma once

#include <cstdint>

#include "Scanner/adjust/CAdjustProcedure.h"

// The scanner's registration values (signed dots at 600 dpi) in the four layouts the
// vendor read and write commands carry, selected by qualifier and length. Every write is
// logged.
class CRegistrationData : public CAdjustProcedure {
public:
    using CAdjustProcedure::CAdjustProcedure;

    struct Position {
        std::int16_t off = 0;
        std::int16_t onNegated = 0;
    };
    struct Single {
        Position position;
        std::int16_t fbOffset = 0;
    };
    struct Three {
        Position left, centre, right;
        std::int16_t fbOffset = 0;
    };
    struct Imprinter {
        std::int16_t trailing = 0;
        std::int16_t leading = 0;
    };

    // Qualifier 0, 4 bytes: the one value of the main window's routine.
    std::int16_t ReadValue();
    void WriteValue(std::int16_t value);
    // Qualifier 0, 6 bytes.
    Single ReadSingle();
    void WriteSingle(const Single& data);
    // Qualifier 512, 36 bytes.
    Three ReadThree();
    void WriteThree(const Three& data);
    // Qualifier 1, 4 bytes.
    Imprinter ReadImprinter();
    void WriteImprinter(const Imprinter& data);
};

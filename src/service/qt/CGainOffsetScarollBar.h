#pragma once

#include <cstdint>

#include "service/qt/CBoundScrollBar.h"

// A scroll bar over 0..255 bound to one analog gain or offset byte.
class CGainOffsetScarollBar : public CBoundScrollBar {
    Q_OBJECT
public:
    explicit CGainOffsetScarollBar(QWidget* parent = nullptr) : CBoundScrollBar(0, 255, parent) {}

    // The field must outlive the binding (until the next Bind or the bar's end).
    void Bind(std::uint8_t* field);

private:
    void Store(int value) override;

    std::uint8_t* field_ = nullptr;
};

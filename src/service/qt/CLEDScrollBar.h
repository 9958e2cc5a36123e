#pragma once

#include <cstdint>

#include "service/qt/CBoundScrollBar.h"

// A scroll bar over the LED drive range 0..8191 bound to one LED value.
class CLEDScrollBar : public CBoundScrollBar {
    Q_OBJECT
public:
    static constexpr int kMaximum = 8191;

    explicit CLEDScrollBar(QWidget* parent = nullptr) : CBoundScrollBar(0, kMaximum, parent) {}

    // The field must outlive the binding (until the next Bind or the bar's end).
    void Bind(std::uint16_t* field);

private:
    void Store(int value) override;

    std::uint16_t* field_ = nullptr;
};

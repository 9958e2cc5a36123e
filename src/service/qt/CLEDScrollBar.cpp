#include "service/qt/CLEDScrollBar.h"

void CLEDScrollBar::Bind(std::uint16_t* field) {
    field_ = field;
    ShowBoundValue(*field);
}

void CLEDScrollBar::Store(int value) {
    *field_ = static_cast<std::uint16_t>(value);
}

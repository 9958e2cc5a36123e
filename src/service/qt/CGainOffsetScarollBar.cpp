/*
 * Bind shows the bound byte's value; Store writes a value back into that byte.
 */
#include "service/qt/CGainOffsetScarollBar.h"

void CGainOffsetScarollBar::Bind(std::uint8_t* field) {
    field_ = field;
    ShowBoundValue(*field);
}

void CGainOffsetScarollBar::Store(int value) {
    *field_ = static_cast<std::uint8_t>(value);
}

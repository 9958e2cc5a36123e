#pragma once

class QWidget;

// How a window is worked from the keyboard.
namespace UiKeyboard {

// Makes Tab visit the window's controls in the order its layouts place them (rows top to
// bottom, each row left to right, a group box's controls together) and puts the first focus
// on the first control a person works with: the first enabled, shown one that is not a
// read-only field or list. Call it once the controls are made and shown or hidden for the
// user level.
void FollowLayout(QWidget* window);

}  // namespace UiKeyboard

#pragma once
// The "+" button of a folder drop area: its picture alone, ringed in the
// theme's text colour when the keyboard reaches it.
inline constexpr char kDropButtonStyle[] = "QToolButton { height: 36px; width: 36px; border: 0px; }\n"
                                           "QToolButton:focus { border: 2px solid palette(text); border-radius: 8px; }";

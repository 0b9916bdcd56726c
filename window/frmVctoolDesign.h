// The design of the one window: its controls, their geometry, looks and wired events.
#pragma once

#include "platform/FormDesign.h"

namespace vc {

// Controls of frmVctool, from the top of the window down.
enum Ctl : ControlId {
    imgTop = 1,
    lblClose,
    lblts,
    Image1,
    Label2,
    Line1,
    Line2,
    lblStatus,
    Line3,
    lblStart,
    lblStop,
    lblRestart,
};

enum Tmr : TimerId {
    tmrcheck = 1,
    Tmr_error,
};

inline constexpr Color kBlack = rgb(0, 0, 0);
inline constexpr Color kCommandGrey = rgb(120, 120, 120);

const FormDesign& frmVctoolDesign();

} // namespace vc

// Dialog units to pixels for dialogs shown in windows: the base units of
// MS Sans Serif 8 on a 96-dpi screen (6 pixels across and 13 down per 4
// and 8 units), rounded as the dialog manager rounds (to the nearest).
#pragma once

namespace afx
{
constexpr int kDialogBaseUnitX = 6;
constexpr int kDialogBaseUnitY = 13;

constexpr int DialogPixelsX(int units)
{
    return units >= 0 ? (units * kDialogBaseUnitX + 2) / 4 : -((-units * kDialogBaseUnitX + 2) / 4);
}

constexpr int DialogPixelsY(int units)
{
    return units >= 0 ? (units * kDialogBaseUnitY + 4) / 8 : -((-units * kDialogBaseUnitY + 4) / 8);
}
} // namespace afx

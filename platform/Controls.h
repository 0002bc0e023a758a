// Controls: the values shared by every control and the user-interface seam:
// modal results, cursors and message-box kinds.
#pragma once

#include "platform/Classes.h"

using TModalResult = int;
// Zero, so a value-initialized TModalResult equals mrNone and tests false, while the results below
// test true.
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;

using TCursor = int;
constexpr TCursor crDefault = 0;
// The numbers have gaps (-4 is followed by -11), so the range cannot be walked by counting.
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crMultiDrag = -16;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// Ordinals are set positions, not modal results: mbOK is 2 while mrOk is 1, so casting mbOK to
// TModalResult would give mrCancel.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbHelp };
using TMsgDlgButtons = korvane::TSet<TMsgDlgBtn>;

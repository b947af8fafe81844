#pragma once

class CMainFrame;

// Everything without a pointer: Alt+1 to Alt+9 show the bar's first to
// ninth window, Alt+Left and Alt+Right the previous and next (wrapping),
// F6 and Shift+F6 move the focus input line -> text -> members (in a
// channel) -> input line. The input line is named after the window its
// lines go to. None of these keys is one the input line uses.
void AddKeyboardNavigation(CMainFrame& frame);

// F6 (forward) and Shift+F6.
void FocusNextPane(CMainFrame& frame, bool forward);
// Alt+Left (-1) and Alt+Right (+1).
void ShowNeighbourWindow(CMainFrame& frame, int step);

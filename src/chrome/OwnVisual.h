#pragma once
// The visuals of the program's top-level windows.
//
// On X11 the screen is commonly read back window by window, by visual (xwd
// and the tools built like it): there, a window standing over another window
// of the program with the same visual reads as a black box, though it is
// drawn. A
// window that others stand over (the main window, the splash) therefore takes
// a 32-bit visual of its own; the windows shown over it (message boxes,
// balloons, dialogs) keep the screen's. Such a window still paints every
// pixel inside its outline, so it looks the same with or without a
// compositor.

class QWidget;

// For a window that other windows of the program are shown over. The visual
// is chosen when the native window is created: call it at construction.
void UseOwnVisual(QWidget *window);

#pragma once

#include <windows.h>

// The child windows of the tool's main window made by plain Win32 calls: the same windows of the same classes
// and styles (heading, language label and drop-down, tab control 1000, status line; each field's label,
// prefix, edit or drop-down and each page's buttons, from the tool's page catalogue), created where the
// tool's layout puts them, with the first page shown. None of the tool's own work (fonts, colours, its
// framework, its layout passes) is done.
void addToolShapedControls(HWND dialog);

// Answers the tab control's selection change by hiding the shown page's controls and showing the picked
// page's, one ShowWindow call each: the plain way to swap pages. True when the notification was this one.
bool swapPageOnTabChange(HWND dialog, const NMHDR& notification);

// Owner-drawn page buttons are drawn as a filled rectangle and their caption.
bool drawPageButton(const DRAWITEMSTRUCT& item);

#pragma once

#include <windows.h>

// How the tool-shaped controls come into being: where they belong, shown or hidden as they end up, fonts set
// without redraw (the plain way); or as the tool's window must make them: the dialog clipping its children,
// every control created with an empty rectangle and each page's controls hidden, fonts set with redraw, then
// all controls placed and the first page's shown in one batch once they all exist.
enum class ToolShapeConstruction { InPlace, AsTheTool };

// The child windows of the tool's main window made by plain Win32 calls: the same windows of the same classes
// and styles (heading, language label and drop-down, tab control 1000, status line; each field's label,
// prefix, edit or drop-down and each page's buttons, from the tool's page catalogue), ending where the
// tool's layout puts them, with the first page shown. None of the tool's own work (its fonts, colours,
// framework, layout code, painting) is done.
void addToolShapedControls(HWND dialog, ToolShapeConstruction construction);

// Answers the tab control's selection change by hiding the shown page's controls and showing the picked
// page's, one ShowWindow call each: the plain way to swap pages. True when the notification was this one.
bool swapPageOnTabChange(HWND dialog, const NMHDR& notification);

// Owner-drawn page buttons are drawn as a filled rectangle and their caption.
bool drawPageButton(const DRAWITEMSTRUCT& item);

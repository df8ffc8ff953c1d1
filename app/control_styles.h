#pragma once

#include <windows.h>

// The window styles of the main window's controls.
namespace ControlStyle {
inline constexpr DWORD heading = WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE;
inline constexpr DWORD languageLabel = WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_CENTERIMAGE;
inline constexpr DWORD languageCombo = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
inline constexpr DWORD tabs = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
inline constexpr DWORD status = WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE;

// Page controls start hidden; the layout shows those of the page shown.
inline constexpr DWORD fieldLabel = WS_CHILD | SS_RIGHT | SS_CENTERIMAGE;
inline constexpr DWORD prefix = WS_CHILD | SS_ENDELLIPSIS | SS_CENTERIMAGE;
inline constexpr DWORD edit = WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
inline constexpr DWORD choice = WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
inline constexpr DWORD button = WS_CHILD | WS_TABSTOP | BS_OWNERDRAW;
} // namespace ControlStyle

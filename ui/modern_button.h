#pragma once

#include "framework/controls.h"
#include "framework/gdi_objects.h"

#include <windows.h>

// The colours a button is drawn in.
struct ButtonColors {
    COLORREF fill;
    COLORREF frame;
    COLORREF text;
    friend bool operator==(const ButtonColors&, const ButtonColors&) = default;
};

// The first state that applies wins: disabled, then pressed (from the item state), then hovered, then normal.
ButtonColors buttonColors(bool primary, UINT itemState, bool hovered);

// A flat, rounded, owner-drawn push button in the primary (filled blue) or secondary (light grey) style,
// which lights up while the pointer is over it.
class CModernButton : public CButton {
public:
    ~CModernButton() override = default;

    const MessageMap* GetMessageMap() const override { return &classMessageMap(); }
    static const MessageMap& classMessageMap();
    void DrawItem(DRAWITEMSTRUCT& item) override;

    void OnMouseMove(UINT keyFlags, POINT point);
    void OnMouseLeave();

    bool primary = false;
    bool hovered = false;
    CFont* font = nullptr; // caption font, owned by the dialog; null: the device context's font
};

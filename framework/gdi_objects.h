#pragma once

#include <windows.h>

#include <string_view>

class CDC;

// Owns one GDI object and deletes it with itself. Not copyable: one owner per handle.
class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    ~CGdiObject() { DeleteObject(); }

    HGDIOBJ GetSafeHandle() const { return handle; }
    bool DeleteObject();

protected:
    bool attach(HGDIOBJ object);

private:
    HGDIOBJ handle = nullptr;
};

class CFont : public CGdiObject {
public:
    // Size in tenths of a point. Without a device context the screen's pixels per inch convert it.
    bool CreatePointFont(int pointSizeTenths, std::wstring_view faceName, CDC* dc = nullptr);
    HFONT handle() const { return static_cast<HFONT>(GetSafeHandle()); }
};

class CBrush : public CGdiObject {
public:
    bool CreateSolidBrush(COLORREF color);
    HBRUSH handle() const { return static_cast<HBRUSH>(GetSafeHandle()); }
};

class CPen : public CGdiObject {
public:
    bool CreatePen(int style, int width, COLORREF color);
    HPEN handle() const { return static_cast<HPEN>(GetSafeHandle()); }
};

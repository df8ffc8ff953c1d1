#pragma once

#include "framework/window.h"

// A dialog made from a template resource of the program, run modally or created modeless.
class CDialogEx : public CWnd {
public:
    explicit CDialogEx(UINT dialogTemplateId, CWnd* parentWindow = nullptr);
    ~CDialogEx() override;

    // Runs the dialog until it ends; answers what EndDialog was given, or -1 when it could not be made.
    INT_PTR DoModal();
    // Creates the dialog modeless, for use inside another program's loop (the in-process tests).
    bool Create(CWnd* parent = nullptr);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(INT_PTR result);

    // The brush and colours Windows would give the control.
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);

    const MessageMap* GetMessageMap() const override { return &classMessageMap(); }
    static const MessageMap& classMessageMap();

protected:
    LRESULT defaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static bool returnsResultDirectly(UINT message);
    // Runs OnInitDialog, then centres a dialog whose template leaves its place open (position 0, 0) on its
    // monitor, unless OnInitDialog has placed it.
    BOOL initDialog();

    UINT templateId;
    CWnd* parent;
    bool modal = false;
};

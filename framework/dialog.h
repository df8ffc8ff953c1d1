#pragma once

#include "framework/window.h"

// A dialog made from a template resource of the program, run modally or created modeless.
class CDialogEx : public CWnd {
public:
    explicit CDialogEx(UINT dialogTemplateId, CWnd* parentWindow = nullptr);
    ~CDialogEx() override;

    // Runs the dialog until it ends; answers what EndDialog was given, or -1 when it could not be made. The
    // framework's own loop runs it, so that every message passes PreTranslateMessage first.
    INT_PTR DoModal();
    // Creates the dialog modeless, for use inside another program's loop (the in-process tests).
    bool Create(CWnd* parent = nullptr);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(INT_PTR result);

    // Sees every message of the modal loop before the dialog manager does (which turns Tab, Enter, Esc and
    // the arrow keys into dialog navigation); true when the dialog has dealt with it and it goes no further.
    virtual bool PreTranslateMessage(MSG& message);
    // Moves the focus to the control the way the dialog manager does for Tab (an edit's text is selected).
    void GotoDlgCtrl(const CWnd& control);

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
    void runModalLoop();

    UINT templateId;
    CWnd* parent;
    bool modal = false;
    bool endRequested = false;
    INT_PTR modalResult = -1;
};

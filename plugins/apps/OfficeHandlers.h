#pragma once
// The Office handlers: Word, Excel, PowerPoint and Outlook windows, through their automation objects.
#include <windows.h>
#include <oaidl.h>

#include "HandlerBase.h"

// Opens a document of a documents collection: the long form (Word, Excel) with twelve arguments, the short
// form (PowerPoint) with four. The opened document (with a reference), or null.
IDispatch* OfficeOpenDocument(IDispatch* collection, const char* path, bool shortForm);

// The default folder number of an Outlook folder name; a name not in the table gives the inbox (6).
int OutlookFolderFromName(const char* name);

class WordHandler final : public GuardedHandler<WordHandler, DocumentPackHandler> {
public:
    ~WordHandler();
    const char* GetWindowClass() override { return "OpusApp"; }
    const char* GetAppName() override { return "Word"; }
    int EndRestore() override
    {
        return GuardStatus([&] { return EndRelaunch(); });
    }

private:
    friend class GuardedHandler<WordHandler, DocumentPackHandler>;
    int RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder);
    char* CaptureWindow(HWND window, const char* dataFile);
    int EndRelaunch();
    int Connect();
    void Drop();

    IDispatch* documents_ = nullptr;     // from the first restore of a relaunch to its end
    IDispatch* hiddenWindow_ = nullptr;  // Word's own start window, when it was hidden as we connected
};

// Excel and PowerPoint: one window shows several documents of one collection.
class OfficeDocHandler : public GuardedHandler<OfficeDocHandler, DocumentPackHandler> {
public:
    virtual const char* GetDocWindowClass() = 0;
    virtual const char* GetDocCollection() = 0;
    virtual const char* GetProgId() = 0;
    virtual const char* GetActiveDocProperty() = 0;
    virtual bool UseShortOpen() = 0;

protected:
    // Whether the application runs one instance for all its users: creating it may then hand back the one the
    // user already had open, which a failed restore must not quit.
    explicit OfficeDocHandler(bool singleInstance) : singleInstance_(singleInstance) {}
    ~OfficeDocHandler() = default;

private:
    friend class GuardedHandler<OfficeDocHandler, DocumentPackHandler>;
    int RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder);
    char* CaptureWindow(HWND window, const char* dataFile);
    bool OpenDocuments(const char* text, IDispatch* collection, const char* folder);

    bool singleInstance_;
};

class ExcelHandler final : public OfficeDocHandler {
public:
    ExcelHandler() : OfficeDocHandler(false) {}
    const char* GetWindowClass() override { return "XLMAIN"; }
    const char* GetAppName() override { return "Excel"; }
    const char* GetDocWindowClass() override { return "EXCEL7"; }
    const char* GetDocCollection() override { return "Workbooks"; }
    const char* GetProgId() override { return "Excel.Application"; }
    const char* GetActiveDocProperty() override { return "ActiveWorkbook"; }
    bool UseShortOpen() override { return false; }
};

class PowerPointHandler : public OfficeDocHandler {
protected:
    ~PowerPointHandler() = default;

public:
    PowerPointHandler() : OfficeDocHandler(true) {}
    const char* GetAppName() override { return "PowerPoint"; }
    const char* GetDocWindowClass() override { return "paneClassDC"; }
    const char* GetDocCollection() override { return "Presentations"; }
    const char* GetProgId() override { return "PowerPoint.Application"; }
    const char* GetActiveDocProperty() override { return "ActivePresentation"; }
    bool UseShortOpen() override { return true; }
};

class PowerPoint10Handler final : public PowerPointHandler {
public:
    const char* GetWindowClass() override { return "PP10FrameClass"; }
};

class PowerPoint11Handler final : public PowerPointHandler {
public:
    const char* GetWindowClass() override { return "PP11FrameClass"; }
};

class OutlookHandler final : public GuardedHandler<OutlookHandler, AppHandlerBase> {
public:
    ~OutlookHandler();
    const char* GetWindowClass() override { return "rctrl_renwnd32"; }
    const char* GetAppName() override { return "Outlook"; }
    int EndRestore() override
    {
        return GuardStatus([&] { return EndRelaunch(); });
    }

private:
    friend class GuardedHandler<OutlookHandler, AppHandlerBase>;
    int RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder);
    char* CaptureWindow(HWND window, const char* dataFile);
    int EndRelaunch();
    void Drop();

    IDispatch* mapi_ = nullptr;       // from the first restore of a relaunch to its end
    IDispatch* explorers_ = nullptr;
};

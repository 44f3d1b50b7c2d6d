#pragma once
#include <windows.h>

#include "gui/IWindowListener.h"

struct IGuiControl;
struct ISkinWindow;
struct IStripSite;
struct IVeveModel;

// The base of every window that drops down below the strip. Made with new by the strip, deleted by it once
// the panel has closed and the handlers on the stack have returned.
class StripPanel : public DefaultWindowListener {
public:
    StripPanel() = default;
    virtual ~StripPanel() = default;
    StripPanel(const StripPanel&) = delete;
    StripPanel& operator=(const StripPanel&) = delete;

    void OnShown() override;
    void OnHidden() override;

    // Below 0 fails the opening.
    virtual int OnCreate() = 0;
    virtual void OnDestroy() {}
    virtual void ApplyOpacity();

    // The panel's close buttons only hide it; it closes once the hide has finished.
    void HidePanel();

    StripPanel* previous = nullptr;
    int key = 0;
    ISkinWindow* window = nullptr;
    IStripSite* owner = nullptr;

protected:
    IGuiControl* Control(int id);
    // The panel's two close buttons hide it; false for any other control.
    bool HideOnCloseButton(int id);
};

// Control ids of the loop-file panels.
enum StripPanelIds : int {
    kPanelCloseA = 234,
    kPanelCloseB = 241,
    kFileListId = 240,
    kOpenId = 226,
    kPageHostId = 243,
    kSaveStepLayout = 244,
    kNameBoxId = 225,
    kShortcutBoxId = 245,
    kNextId = 227,
    kRenameId = 246,
    kDeleteId = 247,
    kPickStepLayout = 248,
    kSaveId = 249,
    kSelectAllId = 250,
    kBackId = 251,
    kSendId = 324,
    kMailSelectAllId = 325,
};

// One row of a loop-file list.
struct VeveFileRow {
    int detailsShown;
    char* name;           // the file name as found, extension included (new[])
    FILETIME lastWrite;   // as the file system reports it (UTC)
};

// Fills a list box with the loop files of the loops folder and completes the rows one at a time.
class VeveFileList {
public:
    // The rows are the owner's to free (FreeRows) while the list box still exists: it goes with its window.
    explicit VeveFileList(IGuiControl* list) : list_(list) {}
    ~VeveFileList() = default;
    VeveFileList(const VeveFileList&) = delete;
    VeveFileList& operator=(const VeveFileList&) = delete;

    int Fill();
    // Completes the first visible row whose details are not shown; -1 when none was left.
    int FillNextRow();
    void FreeRows();
    // The selected row, or null.
    VeveFileRow* Selected();
    // The path of the row's file in the loops folder; false when it does not fit.
    static bool RowPath(const VeveFileRow* row, char* path, int size);
    IGuiControl* List() { return list_; }

private:
    IGuiControl* list_;
};

// The loops folder of the loop store; false when there is none.
bool GetLoopsFolder(char* buffer, int size);

// What the loop-file panels share: the list of loop files, the preview of a loop file in the mini-map and the
// view stamp.
class LoopFilePanel : public StripPanel {
public:
    ~LoopFilePanel() override { delete files_; }
    // Frees the list's rows and leaves the preview.
    void OnDestroy() override;
    void OnTimer(int id) override;
    VeveFileList* Files() { return files_; }

protected:
    // Fills the list box with the loop files, the name column as wide as given, and completes the rows on the
    // panel's timer.
    void ShowFiles(IGuiControl* list, int nameWidth);
    void Preview(VeveFileRow* row);
    // The mini-map goes back to the current loop unless something else has changed its view since.
    void LeavePreview();
    void RememberStamp();
    // The loops selected in the mini-map as a new model, or null; an empty selection is refused with the error.
    IVeveModel* TakeSelection(const char* emptyError);
    VeveFileList* files_ = nullptr;
    int stamp_ = -1;
    bool stampSet_ = false;
};

class OpenVevePanel final : public LoopFilePanel {
public:
    int OnCreate() override;
    void OnCommand(int id, int code) override;

private:
    int Open();
};

class SaveVevePanel final : public LoopFilePanel {
public:
    explicit SaveVevePanel(bool direct) : direct_(direct) {}
    int OnCreate() override;
    void OnDestroy() override;
    void OnCommand(int id, int code) override;
    ISkinWindow* NameStep() { return nameStep_; }
    ISkinWindow* PickStep() { return pickStep_; }
    bool IsPicking() const { return picking_; }

private:
    // The path to save under; false when the name does not fit.
    bool BuildPath(char* path, int size);
    void ShowPickStep();
    void ShowNameStep();
    int Next();
    int Rename();
    int Delete();
    int Save();

    bool direct_;
    bool picking_ = false;
    ISkinWindow* nameStep_ = nullptr;
    ISkinWindow* pickStep_ = nullptr;
};

class MailVevePanel final : public LoopFilePanel {
public:
    int OnCreate() override;
    void OnCommand(int id, int code) override;

private:
    int Send();
};

// Hands a saved loop file to the mail program; -1 when it cannot.
int SendByMail(const char* path);
// Puts a shortcut to the saved loop file on the desktop; -1 when it cannot.
int CreateDesktopShortcut(const char* path);

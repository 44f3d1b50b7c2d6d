// The panels below the strip: the base, the loop-file list and the Open, Save and Mail Veve panels.
#include <windows.h>

#include "strip/StripPanels.h"

#include <cstdio>
#include <cstring>

#include "common/Text.h"
#include "gui/IGuiManager.h"
#include "host/Commands.h"
#include "host/IHost.h"
#include "host/Settings.h"
#include "loopfiles/IVeveStore.h"
#include "minimap/IVeveMiniMap.h"
#include "resources/IResourceManager.h"
#include "strip/IStripSite.h"
#include "strip/StripHost.h"
#include "strip/StripEnvironment.h"
#include "strip/StripShell.h"
#include "veve/IVeveModel.h"

namespace {

// The panels' own timer: completing the rows of the loop-file list.
const int kRowTimer = 0;

// Returns a pointer into the given path, not a copy, so it lives only as long as the path does.
// "C:\Loops\a.lp" gives "a.lp"; a path without a backslash comes back whole.
const char* FileNamePart(const char* path)
{
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

}  // namespace

// ---- the base ----

void StripPanel::OnShown()
{
    owner->OnPanelShown(this);
}

void StripPanel::OnHidden()
{
    owner->OnPanelHidden(this);
}

// The setting is read at each call and not remembered, so a changed opacity reaches an open panel
// only when this runs again.
void StripPanel::ApplyOpacity()
{
    if (window) {
        window->SetOpacity(StripHost()->GetSettings()->Opacity);
    }
}

void StripPanel::HidePanel()
{
    if (window) {
        window->Hide();
    }
}

// Returns true when the id was one of the two close buttons and the panel was hidden. The panels
// call it from the default branch of OnCommand, after their own ids.
bool StripPanel::HideOnCloseButton(int id)
{
    if (id != kPanelCloseA && id != kPanelCloseB) {
        return false;
    }
    HidePanel();
    return true;
}

// Null when the panel has no window or the window has no such control, so callers test the result
// before using it.
IGuiControl* StripPanel::Control(int id)
{
    return window ? window->FindControlById(id) : nullptr;
}

// True only when the store exists, reports success and gives a non-empty folder. The last test
// matters because callers append "\name" to the buffer: an empty folder would turn that into a
// path at the root of the current drive.
bool GetLoopsFolder(char* buffer, int size)
{
    IVeveStore* store = StripHost()->GetLoadSave();
    return store && store->GetMyLoopsFolder(buffer, size) == 0 && buffer[0];
}

// ---- the loop-file list ----

int VeveFileList::Fill()
{
    if (!list_) {
        return -1;
    }
    // The rows must be freed while the list still holds their pointers, since the item data is the
    // only record of them. Clearing first would lose them all.
    FreeRows();
    list_->Command(ListBoxCommand::Clear, 0, 0);
    char folder[MAX_PATH];
    char pattern[MAX_PATH];
    // A result that reaches the last usable position counts as cut: with a 260-byte buffer, 259 or
    // more is refused. Without a usable folder the list stays empty, which is no error.
    if (!GetLoopsFolder(folder, sizeof folder) ||
        FormatText(pattern, sizeof pattern, "%s\\*.lp", folder) >= static_cast<int>(sizeof pattern) - 1) {
        return 0;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return 0;
    }
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // In a do-while loop, continue still evaluates the condition, so the search moves on
            // to the next entry.
            continue;
        }
        // The row and its name belong to this class, while the list carries the row only as item
        // data. They are freed by FreeRows or by the panel's Delete. The window count is not read
        // here, which keeps filling quick for a large folder; FillNextRow adds it later.
        auto* row = new VeveFileRow();
        const size_t length = std::strlen(found.cFileName);
        row->name = new char[length + 1];
        std::memcpy(row->name, found.cFileName, length + 1);
        row->lastWrite = found.ftLastWriteTime;
        if (list_->Command(ListBoxCommand::AddItem, reinterpret_cast<intptr_t>(row->name),
                           reinterpret_cast<intptr_t>(row)) < 0) {
            // The list did not take the row, so FreeRows would never find it; it has to be freed
            // here.
            delete[] row->name;
            delete row;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return 0;
}

// Builds the full path from the current loops folder and the name in the row. False for a null
// row, a missing folder or a path that fills the buffer, and then the contents of path must not be
// used.
bool VeveFileList::RowPath(const VeveFileRow* row, char* path, int size)
{
    char folder[MAX_PATH];
    return row && GetLoopsFolder(folder, sizeof folder) &&
           FormatText(path, size, "%s\\%s", folder, row->name) < size - 1;
}

// Completes at most one row per call, the first visible one without details, so that reading files
// is spread over the timer ticks. Returns 0 when a row was dealt with, even if its file could not
// be read, and -1 when no visible row is waiting.
int VeveFileList::FillNextRow()
{
    const int first = list_->Command(ListBoxCommand::GetFirstVisible, 0, 0);
    if (first < 0) {
        return -1;
    }
    // The first visible row comes back as an id and is turned into an index here, because ids are
    // not positions. The loop goes the other way, from index to id, before it asks for the data or
    // sets the text.
    const int f = list_->Command(ListBoxCommand::GetItemIndex, first, 0);
    const int v = list_->Command(ListBoxCommand::GetVisibleRowCount, 0, 0);
    const int n = list_->Command(ListBoxCommand::GetCount, 0, 0);
    // The range is [f, end). With 30 rows, 10 visible and f = 5 it covers 5 to 14. With 4 rows and
    // f = 0 it ends at 4. With 12 rows and f = 5 the sum is 15, which the check below cuts to 12.
    int end = f < v && n < v ? n : f + v;
    // A removed row shortens the list under the visible range.
    if (end > n) {
        end = n;
    }
    IVeveStore* store = StripHost()->GetLoadSave();
    for (int i = f; i < end; ++i) {
        const int id = list_->Command(ListBoxCommand::GetItemId, i, 0);
        auto* row = reinterpret_cast<VeveFileRow*>(list_->Command(ListBoxCommand::GetItemData, id, 0));
        if (!row || row->detailsShown) {
            continue;
        }
        // Marked before the file is read: a file that cannot be read keeps its bare name and is
        // not tried again at every tick, which would also hold up the rows after it.
        row->detailsShown = 1;
        char path[MAX_PATH];
        VeveFileInfo info = {};
        if (!store || !RowPath(row, path, sizeof path) || store->GetVeveFileInfo(path, &info) != 0) {
            return 0;
        }
        SYSTEMTIME time = {};
        FileTimeToSystemTime(&row->lastWrite, &time);
        char text[MAX_PATH + 64];
        // The text has three parts separated by tabs: name, window count and date, to match the
        // three columns added in ShowFiles. The date is month, day, year in UTC. Precision 2 is a
        // minimum, so 9 March 2004 reads "03 / 09 / 2004".
        FormatText(text, sizeof text, "%s\t%2d windows\t%.2d / %.2d / %.2d", row->name, info.windowCount,
                   time.wMonth, time.wDay, time.wYear);
        list_->Command(ListBoxCommand::SetItemText, id, reinterpret_cast<intptr_t>(text));
        return 0;
    }
    return -1;
}

// Frees what the item data points to, then clears the list so that no item keeps a dangling
// pointer. A second call finds a count of 0 and does nothing more, so Fill and OnDestroy can both
// rely on it.
void VeveFileList::FreeRows()
{
    if (!list_) {
        return;
    }
    const int n = list_->Command(ListBoxCommand::GetCount, 0, 0);
    for (int i = 0; i < n; ++i) {
        const int id = list_->Command(ListBoxCommand::GetItemId, i, 0);
        auto* row = reinterpret_cast<VeveFileRow*>(list_->Command(ListBoxCommand::GetItemData, id, 0));
        if (row) {
            delete[] row->name;
            delete row;
        }
    }
    list_->Command(ListBoxCommand::Clear, 0, 0);
}

// Null when there is no list or no selection. The row stays owned by the list class, so the
// pointer is good only until the next Fill, FreeRows or Delete.
VeveFileRow* VeveFileList::Selected()
{
    const int id = list_ ? list_->Command(ListBoxCommand::GetSelection, 0, 0) : -1;
    return id < 0 ? nullptr : reinterpret_cast<VeveFileRow*>(list_->Command(ListBoxCommand::GetItemData, id, 0));
}

// ---- preview ----

void LoopFilePanel::Preview(VeveFileRow* row)
{
    char path[MAX_PATH];
    IVeveStore* store = StripHost()->GetLoadSave();
    IVeveMiniMap* map = owner->GetMiniMap();
    if (!row || !store || !map || !VeveFileList::RowPath(row, path, sizeof path)) {
        return;
    }
    IVeveModel* model = store->ReadVeveFile(path);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    if (model) {
        map->ShowVeve(model);
        // The stamp is taken after ShowVeve so that it describes the previewed view. Taken
        // earlier, it would not match in LeavePreview and the preview could stay on the map.
        RememberStamp();
        model->Release();
    }
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

void LoopFilePanel::RememberStamp()
{
    if (IVeveMiniMap* map = owner->GetMiniMap()) {
        stamp_ = map->GetViewStamp();
        stampSet_ = true;
    }
}

// Puts the current Veve back only if the view stamp is still the one this panel remembered. A
// different stamp means that the view has changed since, and that newer view is left alone. The
// flag is cleared in either case, so a second call does nothing.
void LoopFilePanel::LeavePreview()
{
    IVeveMiniMap* map = owner->GetMiniMap();
    if (map && stampSet_ && map->GetViewStamp() == stamp_) {
        map->ShowCurrentVeve();
    }
    stampSet_ = false;
}

// Null has two causes: no model could be made, which is silent here, or the selection was empty,
// which is reported with the given text. The empty model is released before returning; any other
// model goes to the caller along with its reference.
IVeveModel* LoopFilePanel::TakeSelection(const char* emptyError)
{
    IVeveMiniMap* map = owner->GetMiniMap();
    IVeveModel* model = map ? map->CreateVeveFromSelection() : nullptr;
    if (model && model->GetCount() == 0) {
        ShowError(emptyError);
        model->Release();
        return nullptr;
    }
    return model;
}

// ---- the panels' loop-file list ----

void LoopFilePanel::ShowFiles(IGuiControl* list, int nameWidth)
{
    files_ = new VeveFileList(list);
    if (list) {
        const int widths[] = {nameWidth, 100, 100};
        for (int width : widths) {
            ListBoxColumnInfo column = {width, nullptr};
            list->Command(ListBoxCommand::AddColumn, reinterpret_cast<intptr_t>(&column), 0);
        }
        files_->Fill();
    }
    window->SetTimer(kRowTimer, GetStripEnvironment()->RowFillPeriod());
}

void LoopFilePanel::OnDestroy()
{
    // The view is restored first, then the rows are freed. FreeRows sends commands to the list
    // control, so that control must still exist when this runs.
    LeavePreview();
    if (files_) {
        files_->FreeRows();
        delete files_;
        files_ = nullptr;
    }
}

void LoopFilePanel::OnTimer(int id)
{
    if (id == kRowTimer && files_) {
        files_->FillNextRow();
    }
}

// ---- Open Veve ----

int OpenVevePanel::OnCreate()
{
    IGuiControl* list = Control(kFileListId);
    ShowFiles(list, 200);
    if (list) {
        SetFocus(list->GetQvWnd()->GetHwnd());
    }
    return 0;
}

void OpenVevePanel::OnCommand(int id, int)
{
    switch (id) {
    case kFileListId:
        // A null selection is passed on as it is; Preview ignores it and leaves the map unchanged.
        Preview(files_ ? files_->Selected() : nullptr);
        break;
    case kOpenId:
        Open();
        break;
    default:
        HideOnCloseButton(id);
        break;
    }
}

// Closes the strip before the file is opened. The selection, the path and its duplicate are all
// obtained first, so a failure in any of them returns -1 with the strip still showing.
int OpenVevePanel::Open()
{
    char path[MAX_PATH];
    VeveFileRow* row = files_ ? files_->Selected() : nullptr;
    if (!row || !VeveFileList::RowPath(row, path, sizeof path)) {
        return -1;
    }
    IHost* host = StripHost();
    char* copy = host->StrDup(path);
    if (!copy) {
        return -1;
    }
    // Hiding the strip closes this panel: nothing of it is touched after the next line but what is on the
    // stack (the object itself lives until the handler has returned).
    host->Execute(CmdHideStrip, StripNoEffect | StripClosePanelAfter);
    if (host->Execute(CmdOpenVeveFile, reinterpret_cast<intptr_t>(copy)) < 0) {
        ShowError("Unable to open Veve");
        return -1;
    }
    return 0;
}

// ---- Save Veve ----

int SaveVevePanel::OnCreate()
{
    IResourceManager* resources = StripHost()->GetResources();
    IGuiControl* host = Control(kPageHostId);
    if (!host) {
        return -1;
    }
    // Both steps are built at the start as children of the page host, and changing step only
    // switches the Page property. The name box therefore still holds its text when the pick step
    // is showing, which Save depends on.
    nameStep_ = resources->BuildLayout(kSaveStepLayout, window, this, host->GetQvWnd());
    pickStep_ = resources->BuildLayout(kPickStepLayout, window, this, host->GetQvWnd());
    if (!nameStep_ || !pickStep_) {
        return -1;
    }
    // A direct save skips the name step and never calls ShowFiles, so files_ stays null. This is
    // why the handlers below test it before asking for a selection.
    if (direct_) {
        ShowPickStep();
        return 0;
    }
    ShowFiles(nameStep_->FindControlById(kFileListId), 160);
    host->SetProperty(ControlProperty::Page, reinterpret_cast<intptr_t>(nameStep_));
    if (IGuiControl* name = nameStep_->FindControlById(kNameBoxId)) {
        SetFocus(name->GetQvWnd()->GetHwnd());
    }
    return 0;
}

void SaveVevePanel::OnDestroy()
{
    // The base must go first: the file list is a control inside nameStep_, and freeing its rows
    // sends commands to it. Destroying the step windows earlier would leave that call with a dead
    // control.
    LoopFilePanel::OnDestroy();
    IGuiManager* gui = StripHost()->GetGui();
    if (nameStep_) {
        gui->DestroyWindow(nameStep_);
        nameStep_ = nullptr;
    }
    if (pickStep_) {
        gui->DestroyWindow(pickStep_);
        pickStep_ = nullptr;
    }
}

// The step windows are children of the panel: their controls report here too, with their own ids.
void SaveVevePanel::OnCommand(int id, int)
{
    switch (id) {
    case kFileListId: {
        VeveFileRow* row = files_ ? files_->Selected() : nullptr;
        // With nothing selected the name box keeps what the user has typed.
        if (!row) {
            break;
        }
        Preview(row);
        if (IGuiControl* name = nameStep_ ? nameStep_->FindControlById(kNameBoxId) : nullptr) {
            name->SetText(row->name);
        }
        break;
    }
    // A command from the name box itself counts as pressing Next.
    case kNameBoxId:
    case kNextId:
        Next();
        break;
    case kRenameId:
        Rename();
        break;
    case kDeleteId:
        Delete();
        break;
    case kSaveId:
        Save();
        break;
    case kSelectAllId:
        if (IVeveMiniMap* map = owner->GetMiniMap()) {
            map->SelectAll();
        }
        break;
    case kBackId:
        // A direct save has no name step to return to, so Back closes the panel instead.
        if (direct_) {
            HidePanel();
            if (IVeveMiniMap* map = owner->GetMiniMap()) {
                map->ShowCurrentVeve();
            }
        } else {
            ShowNameStep();
        }
        break;
    default:
        HideOnCloseButton(id);
        break;
    }
}

// Finds the target of a save. A direct save uses the loop's own file if it has one, otherwise the
// Veve's name in the loops folder; the two-step save uses the name box. Returns false when there
// is no folder or the path would be cut.
bool SaveVevePanel::BuildPath(char* path, int size)
{
    char folder[MAX_PATH];
    char name[260];
    if (!GetLoopsFolder(folder, sizeof folder)) {
        return false;
    }
    if (direct_) {
        if (const char* own = owner->GetLoopFile()) {
            return CopyText(path, size, own) == static_cast<int>(std::strlen(own));
        }
        owner->GetVeveName(name, sizeof name);
    } else {
        IGuiControl* box = nameStep_ ? nameStep_->FindControlById(kNameBoxId) : nullptr;
        name[0] = '\0';
        if (box) {
            box->GetText(name, sizeof name);
        }
    }
    // ".lp" must still fit after the name: a cut path would save under another name.
    if (FormatText(path, size, "%s\\%s", folder, name) >= size - 4) {
        return false;
    }
    AppendVeveExtension(path, size);
    return true;
}

void SaveVevePanel::ShowPickStep()
{
    if (IVeveMiniMap* map = owner->GetMiniMap()) {
        map->StartSelection(1);
    }
    // Must follow StartSelection, so that closing the panel recognises the selection view as its
    // own and restores the current Veve.
    RememberStamp();
    picking_ = true;
    if (IGuiControl* host = Control(kPageHostId)) {
        host->SetProperty(ControlProperty::Page, reinterpret_cast<intptr_t>(pickStep_));
    }
}

void SaveVevePanel::ShowNameStep()
{
    picking_ = false;
    if (IGuiControl* host = Control(kPageHostId)) {
        host->SetProperty(ControlProperty::Page, reinterpret_cast<intptr_t>(nameStep_));
    }
    if (IVeveMiniMap* map = owner->GetMiniMap()) {
        map->ShowCurrentVeve();
    }
}

// A missing step or box leaves the name empty, and the verdict on that is left to IsValidVeveName
// like any other. Next and Rename ask this before BuildPath, which checks only the length of the
// result.
static bool NameBoxValid(ISkinWindow* step)
{
    char name[260] = "";
    if (IGuiControl* box = step ? step->FindControlById(kNameBoxId) : nullptr) {
        box->GetText(name, sizeof name);
    }
    return IsValidVeveName(name);
}

// Checks the name and settles the overwrite question, but writes nothing. Save does not ask again
// after these two steps, so a way into the pick step that bypasses this method would lose the
// question.
int SaveVevePanel::Next()
{
    char path[MAX_PATH];
    if (!NameBoxValid(nameStep_) || !BuildPath(path, sizeof path)) {
        ShowError("Invalid file name");
        return -1;
    }
    if (FileExists(path)) {
        char question[MAX_PATH + 96];
        FormatText(question, sizeof question, "The file '%s' already exists. Would you like to overwrite it?",
                   FileNamePart(path));
        if (AskQuestion(question, MB_YESNO) == IDNO) {
            return -1;
        }
    }
    ShowPickStep();
    return 0;
}

// A change of letter case alone goes through a name of its own: some file systems take a move onto the same
// name (compared without case) as done without renaming anything.
static bool MoveFileName(const char* from, const char* to, bool caseOnly)
{
    if (!caseOnly) {
        return MoveFileA(from, to) != 0;
    }
    // For a change from "a.lp" to "A.lp" the file passes through "a.lp.renaming". If the second
    // move fails, the first is undone so that the row's old name still finds the file.
    char step[MAX_PATH];
    if (FormatText(step, sizeof step, "%s.renaming", from) >= static_cast<int>(sizeof step) - 1 ||
        !MoveFileA(from, step)) {
        return false;
    }
    if (!MoveFileA(step, to)) {
        MoveFileA(step, from);
        return false;
    }
    return true;
}

// Gives the file selected in the list the name in the name box. Selecting a row copies its name
// into the box, so an unedited box yields the same path and the method returns -1 without a
// message.
int SaveVevePanel::Rename()
{
    char newPath[MAX_PATH];
    char oldPath[MAX_PATH];
    if (!NameBoxValid(nameStep_) || !BuildPath(newPath, sizeof newPath)) {
        ShowError("Invalid file name");
        return -1;
    }
    VeveFileRow* row = files_ ? files_->Selected() : nullptr;
    if (!row || !VeveFileList::RowPath(row, oldPath, sizeof oldPath)) {
        return -1;
    }
    if (std::strncmp(oldPath, newPath, MAX_PATH) == 0) {
        return -1;
    }
    // A new name that differs only in letter case names the same file, which is no clash: it is renamed.
    const bool sameFile = lstrcmpiA(oldPath, newPath) == 0;
    if (!sameFile && FileExists(newPath)) {
        char message[MAX_PATH + 32];
        FormatText(message, sizeof message, "The file '%s' already exists", FileNamePart(newPath));
        ShowError(message);
        return -1;
    }
    if (!MoveFileName(oldPath, newPath, sameFile)) {
        return -1;  // the row keeps naming the file that is still there
    }
    const char* name = FileNamePart(newPath);
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    delete[] row->name;
    row->name = copy;
    // The new item text is the bare name, so the row is marked as incomplete again and FillNextRow
    // restores the window count and date at a later tick.
    row->detailsShown = 0;
    const int id = files_->List()->Command(ListBoxCommand::GetSelection, 0, 0);
    files_->List()->Command(ListBoxCommand::SetItemText, id, reinterpret_cast<intptr_t>(copy));
    return 0;
}

int SaveVevePanel::Delete()
{
    char path[MAX_PATH];
    VeveFileRow* row = files_ ? files_->Selected() : nullptr;
    if (!row || !VeveFileList::RowPath(row, path, sizeof path)) {
        return -1;
    }
    char question[MAX_PATH + 64];
    FormatText(question, sizeof question, "Are you sure you want to delete '%s'?", row->name);
    if (AskQuestion(question, MB_YESNOCANCEL) != IDYES) {
        return -1;
    }
    // The row is removed only once the file is gone; if the deletion fails, the list goes on
    // showing it.
    if (!DeleteFileA(path)) {
        return 0;
    }
    const int id = files_->List()->Command(ListBoxCommand::GetSelection, 0, 0);
    // The item leaves the list before its row is freed, so a later FillNextRow cannot meet a
    // pointer to freed memory.
    files_->List()->Command(ListBoxCommand::RemoveItem, id, 0);
    delete[] row->name;
    delete row;
    return 0;
}

int SaveVevePanel::Save()
{
    char path[MAX_PATH];
    if (!BuildPath(path, sizeof path)) {
        ShowError("Invalid file name");
        return -1;
    }
    // A direct Save of a loop whose own file is not known would replace whatever file bears its name.
    if (direct_ && !owner->GetLoopFile() && FileExists(path)) {
        char question[MAX_PATH + 96];
        FormatText(question, sizeof question, "The file '%s' already exists. Would you like to overwrite it?",
                   FileNamePart(path));
        if (AskQuestion(question, MB_YESNO) != IDYES) {
            return -1;
        }
    }
    // The selection is taken after the questions, so a refused overwrite creates no model that
    // would have to be released.
    IVeveModel* model = TakeSelection("Cannot save an empty Veve");
    if (!model) {
        return -1;
    }
    IHost* host = StripHost();
    model->Pack(host->GetSettings()->OrderPadding);
    // What the rest needs is copied now: hiding the strip closes this panel and destroys its windows.
    int checked = 0;
    IGuiControl* box = nameStep_ ? nameStep_->FindControlById(kShortcutBoxId) : nullptr;
    if (!direct_ && box) {
        box->GetProperty(ControlProperty::Checked, &checked);
    }
    // Only the two-step save offers the shortcut. The value is kept on the stack because the check
    // box is gone once the strip has been hidden.
    const bool shortcut = !direct_ && checked;
    host->Execute(CmdHideStrip, StripNoEffect | StripClosePanelAfter);
    SaveVeveRequest request = {path, model, 0};
    if (host->Execute(CmdSaveVeve, reinterpret_cast<intptr_t>(&request)) < 0) {
        ShowError("Unable to save Veve");
        return -1;
    }
    // Reached only after a successful save, so a failed one leaves the loop with the file it had
    // before.
    owner->SetLoopFile(path);
    if (shortcut) {
        CreateDesktopShortcut(path);
    }
    return 0;
}

// ---- Mail Veve ----

int MailVevePanel::OnCreate()
{
    if (IVeveMiniMap* map = owner->GetMiniMap()) {
        map->StartSelection(2);
    }
    // Taken after the selection has started, so that the inherited OnDestroy can put the current
    // Veve back when the panel closes.
    RememberStamp();
    return 0;
}

void MailVevePanel::OnCommand(int id, int)
{
    switch (id) {
    case kSendId:
        Send();
        break;
    case kMailSelectAllId:
        if (IVeveMiniMap* map = owner->GetMiniMap()) {
            map->SelectAll();
        }
        break;
    default:
        HideOnCloseButton(id);
        break;
    }
}

// Saves the selection to the Mail folder under the loops folder and mails that file: "C:\Loops"
// and "Demo" give "C:\Loops\Mail\Demo.lp". No overwrite question is asked, and SetLoopFile is not
// called, so the loop keeps its own file.
int MailVevePanel::Send()
{
    IVeveModel* model = TakeSelection("Cannot send an empty Veve");
    if (!model) {
        return -1;
    }
    char folder[MAX_PATH];
    char mail[MAX_PATH];
    char name[260];
    char path[MAX_PATH];
    owner->GetVeveName(name, sizeof name);
    if (!GetLoopsFolder(folder, sizeof folder) ||
        FormatText(mail, sizeof mail, "%s\\Mail", folder) >= static_cast<int>(sizeof mail) - 1 ||
        FormatText(path, sizeof path, "%s\\%s.lp", mail, name) >= static_cast<int>(sizeof path) - 1) {
        // The model was created before the paths were built, so this early return has to release
        // it.
        model->Release();
        return -1;
    }
    // The result is not tested because the call also fails when the folder already exists, which
    // is the normal case after the first mail.
    CreateDirectoryA(mail, nullptr);
    IHost* host = StripHost();
    // From here on only locals are used, since hiding the strip closes this panel. The request
    // points at path on this stack, so it is valid only until the method returns.
    host->Execute(CmdHideStrip, StripNoEffect | StripClosePanelAfter);
    SaveVeveRequest request = {path, model, SaveWithDocuments};
    if (host->Execute(CmdSaveVeve, reinterpret_cast<intptr_t>(&request)) == 0) {
        SendByMail(path);
    }
    return 0;
}


/*
 * Carries out the work on a whole loop: loading it from a file, saving it, copying it for a save
 * and closing its windows. Loading and saving switch the host to busy mode through the main
 * thread, go through the host's store, and switch back to normal on each path that got past the
 * first switch. Closing does the same only when it found the host in normal mode. The name of the
 * live model follows the file loaded or saved and is cleared on closing.
 */
#include <windows.h>

#include <cstring>

#include "common/Text.h"
#include "host/Commands.h"
#include "host/Settings.h"
#include "loopfiles/IVeveStore.h"
#include "veve/VeveComponent.h"

namespace {

const int kFolderSize = 260;
// Milliseconds to wait for each window, not for all of them together.
const UINT kCloseTimeout = 500;

}  // namespace

int VeveComponent::LoadVeve(const char* path)
{
    SetBusyText("Loading Veve...");
    if (ExecuteOnMainThread(CmdSetMode, HostModeBusy) < 0) {
        return -1;
    }
    IVeveStore* store = host_->GetLoadSave();
    IVeveModel* loaded = store ? store->ReadVeveFile(path) : nullptr;
    if (!loaded) {
        ExecuteOnMainThread(CmdSetMode, HostModeNormal);
        return -1;
    }
    // Of the loaded model, the live one takes only the name here; the loaded entries serve the
    // relaunch below and are then released.
    Model()->SetName(loaded->GetName());
    host_->Post(CmdVeveNameChanged, 0);
    // A cut folder name could name another folder (for the longest paths, the loop file itself): such a loop
    // is loaded without relaunching its applications.
    char folder[kFolderSize];
    int relaunched = -1;
    // The suffix has 8 characters, so a path of up to 251 fits: 251 + 8 = 259, which leaves one
    // byte for the terminating null.
    if (std::strlen(path) + std::strlen("'s files") < sizeof folder) {
        FormatText(folder, sizeof folder, "%s's files", path);
        relaunched = store->LaunchVeveWindows(loaded, folder);
    }
    loaded->Release();
    host_->Execute(CmdArrangeVeve, 1);
    ExecuteOnMainThread(CmdSetMode, HostModeNormal);
    return relaunched >= 0 ? 0 : -1;
}

int VeveComponent::SaveVeve(const char* path, IVeveModel* model, int flags)
{
    SetBusyText("Saving Veve...");
    if (ExecuteOnMainThread(CmdSetMode, HostModeBusy) < 0) {
        // The request handed its reference over: it goes here too, or the model and its thumbnails leak.
        if (model) {
            model->Release();
        }
        return -1;
    }
    // A null model asks for the Veve as it stands. Given or made here, the model is released once
    // at the end.
    if (!model) {
        model = SnapshotVeve();
    }
    IVeveStore* store = host_->GetLoadSave();
    int result = -1;
    if (model && store) {
        store->CaptureVeveWindows(model, flags);
        result = store->WriteVeveFile(model, path);
        // The live Veve takes the name only once the file is written, so a failed save leaves the
        // old name.
        if (result == 0) {
            Model()->SetName(model->GetName());
            host_->Post(CmdVeveNameChanged, 0);
        }
    }
    if (model) {
        model->Release();
    }
    ExecuteOnMainThread(CmdSetMode, HostModeNormal);
    return result >= 0 ? 0 : -1;
}

// Copies the present entries whose window has an application handler in the store; the others are
// left out. The caller owns the reference returned, and gets null when no model can be made.
IVeveModel* VeveComponent::SnapshotVeve()
{
    IVeveModel* snapshot = host_->CreateVeveModel();
    if (!snapshot) {
        return nullptr;
    }
    snapshot->SetName(Model()->GetName());
    snapshot->SetLength(Model()->GetLength());
    snapshot->SetPosition(Model()->GetPosition());
    IVeveStore* store = host_->GetLoadSave();
    VeveCursor cursor;
    for (IVeveWindow* entry = Model()->First(&cursor); entry; entry = Model()->Next(&cursor, false)) {
        if (!entry->IsPresent() || !store || !store->HasAppHandler(entry->GetHwnd())) {
            continue;
        }
        // The copy's entry is added by window, so it gets an id of its own rather than the
        // source's.
        IVeveWindow* copy = snapshot->AddWindow(entry->GetHwnd());
        if (!copy) {
            continue;
        }
        double rect[4];
        entry->GetRect(rect);
        copy->SetFlags(entry->GetFlags());
        copy->SetRect(rect);
        copy->SetThumbnail(entry->GetThumbnail());
        copy->SetThumbnailTime(entry->GetThumbnailTime());
    }
    // Closes the gaps left by the entries skipped above, and replaces the length copied earlier
    // with that of the packed row.
    snapshot->Pack(GetSettingsBlock()->OrderPadding);
    return snapshot;
}

int VeveComponent::CloseVeve()
{
    SetBusyText("Closing Veve...");
    // A caller that has already put the host in another mode keeps that mode: it is neither set
    // nor reset here.
    const bool busy = host_->GetMode() == HostModeNormal;
    if (busy && ExecuteOnMainThread(CmdSetMode, HostModeBusy) < 0) {
        return -1;
    }
    // Brings the entries up to date first, so that the windows asked to close are the current
    // ones.
    Refresh();
    VeveCursor cursor;
    for (IVeveWindow* entry = Model()->First(&cursor); entry; entry = Model()->Next(&cursor, false)) {
        if (entry->IsPresent()) {
            DWORD_PTR answer = 0;
            // The program is asked as if the user had chosen Close, so it may prompt or refuse,
            // and its answer is not used. A hung window is given up early; otherwise ten silent
            // windows could take up to 5 seconds.
            SendMessageTimeoutA(entry->GetHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_ABORTIFHUNG, kCloseTimeout,
                                &answer);
        }
    }
    Model()->SetName(nullptr);
    host_->Post(CmdVeveNameChanged, 0);
    if (host_->IsEnabled()) {
        movers_->ArrangeVeveWindows(0);
    }
    if (busy) {
        ExecuteOnMainThread(CmdSetMode, HostModeNormal);
    }
    return 0;
}

// Word, Excel, PowerPoint and Outlook: their state read and restored through late-bound automation.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Automation.h"
#include "DocPack.h"
#include "OfficeHandlers.h"
#include "common/Text.h"

namespace {

// Office applications run as executables of their own, so the in-process context alone would not
// reach them.
const DWORD kCreateContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
// Limits the count on both sides: a capture with more open documents gives null, and a restore
// rejects a larger number. Three digits at most also keep the count inside the eight characters
// that start the state text.
const int kMaxDocuments = 100;
// Outlook's capture sets this title on a window and then looks for it among the explorers'
// captions, so both steps must use this one text.
const char kWorkingTitle[] = "MW Working...";

// False when the name cannot be converted or no such class is registered, which is how a missing
// application shows itself to the callers.
bool ClassOfProgId(const char* progId, CLSID* clsid)
{
    UniqueBstr wide(AnsiToBstr(progId));
    return wide.Get() && SUCCEEDED(CLSIDFromProgID(wide.Get(), clsid));
}

// The instance the user already has, as registered in the running object table; null when there is
// none. The caller owns the reference returned.
IDispatch* RunningObject(const CLSID& clsid)
{
    Ref<IUnknown> running;
    IDispatch* object = nullptr;
    if (SUCCEEDED(GetActiveObject(clsid, nullptr, running.Out())) && running &&
        SUCCEEDED(running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object)))) {
        return object;
    }
    return nullptr;
}

// May start the application. The caller owns the reference, and null stands for any failure.
IDispatch* NewObject(const CLSID& clsid)
{
    IDispatch* object = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, kCreateContext, IID_IDispatch, reinterpret_cast<void**>(&object)))) {
        return nullptr;
    }
    return object;
}

// Places a window object of an Office application on the rectangle, in points, and shows it.
void PlaceInPoints(IDispatch* window, const RECT* r)
{
    // No result is looked at, so a property the window refuses does not stop the ones after it.
    // Visible comes last so that the window appears in its final place.
    AutoPutDouble(window, "Left", PixelsToPointsX(r->left));
    AutoPutDouble(window, "Top", PixelsToPointsY(r->top));
    AutoPutDouble(window, "Width", PixelsToPointsX(r->right - r->left));
    AutoPutDouble(window, "Height", PixelsToPointsY(r->bottom - r->top));
    AutoPutBool(window, "Visible", true);
}

// Replaces a file left by an earlier call. True only when every byte was written; the text goes
// out as it is, without its terminating zero.
bool WriteTextFile(const char* path, const char* text)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD size = static_cast<DWORD>(strlen(text)), written = 0;
    bool ok = WriteFile(file, text, size, &written, nullptr) && written == size;
    CloseHandle(file);
    return ok;
}

// Packs the files into the data file; the pack's count is the number that could be read.
void PackFiles(const char* dataFile, const std::vector<std::string>& files)
{
    DocPack* pack = DocPackCreate(dataFile, static_cast<int>(files.size()));
    if (!pack) {
        return;
    }
    for (const std::string& file : files) {
        DocPackAddFile(pack, file.c_str());
    }
    DocPackClose(pack);
}

// A decimal number without a sign; false when no digit stands at p.
bool ReadNumber(const char*& p, const char* end, long* value)
{
    if (p >= end || *p < '0' || *p > '9') {
        return false;
    }
    long n = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        // Tested before the multiplication: the largest n let through gives 100000000 * 10 + 9 =
        // 1000000009, which still fits a 32-bit long. Longer numbers are refused instead of
        // wrapping. After a refusal p stands inside the digits, so callers give up rather than
        // read on.
        if (n > 100000000) {
            return false;
        }
        n = n * 10 + (*p++ - '0');
    }
    *value = n;
    return true;
}

void SkipSpaces(const char*& p, const char* end)
{
    while (p < end && *p == ' ') {
        ++p;
    }
}

// Leaves p on the space itself, or at the end with false when the text holds no further space.
bool ToNextSpace(const char*& p, const char* end)
{
    while (p < end && *p != ' ') {
        ++p;
    }
    return p < end;
}

}  // namespace

// Returns null for a null collection, a path that cannot be converted, a failed call or a result
// that is not an object; callers treat all of these as a document that did not open.
IDispatch* OfficeOpenDocument(IDispatch* collection, const char* path, bool shortForm)
{
    UniqueBstr wide(AnsiToBstr(path));
    if (!collection || !wide.Get()) {
        return nullptr;
    }
    VARIANT args[12];
    int count = shortForm ? 4 : 12;
    args[0] = VariantText(wide.Get());
    // The arguments between the path and the last one are passed as omitted, so the application
    // uses its own defaults for them. Only the long form has a slot 11, which gets an explicit
    // false.
    for (int i = 1; i < count; ++i) {
        args[i] = VariantOmitted();
    }
    if (!shortForm) {
        args[11] = VariantBool(false);
    }
    UniqueVariant result;
    if (!AutoCall(collection, "Open", count, args, result.Get())) {
        return nullptr;
    }
    if (result->vt == VT_DISPATCH && result->pdispVal) {
        IDispatch* document = result->pdispVal;
        // The result variant gives up its own reference when this function ends, so the caller
        // needs one of its own.
        document->AddRef();
        return document;
    }
    return nullptr;
}

// The match is exact and case-sensitive: "Drafts" gives 16, while "drafts", a folder the user made
// or a null name gives 6.
int OutlookFolderFromName(const char* name)
{
    static const struct {
        const char* name;
        int number;
    } kFolders[] = {
        {"Calendar", 9},     {"Contacts", 10},       {"Deleted Items", 3},   {"Drafts", 16},
        {"Inbox", 6},        {"Journal", 11},        {"Notes", 12},          {"Outbox", 4},
        {"Sent Items", 5},   {"Tasks", 13},          {"Junk E-mail", 23},    {"Conflicts", 19},
        {"Local Failures", 21}, {"Notes", 12},       {"Server Failures", 22}, {"Sync Issues", 20},
    };
    for (const auto& folder : kFolders) {
        if (name && strcmp(name, folder.name) == 0) {
            return folder.number;
        }
    }
    return 6;
}

// ---- Word ----

WordHandler::~WordHandler()
{
    Drop();
}

// Clearing the pointers lets the destructor follow EndRelaunch without a second release, and makes
// the next Connect start afresh.
void WordHandler::Drop()
{
    if (hiddenWindow_) {
        hiddenWindow_->Release();
        hiddenWindow_ = nullptr;
    }
    if (documents_) {
        documents_->Release();
        documents_ = nullptr;
    }
}

// The state is the document's full path, or only its file name when a data file is given, because
// the document itself then travels in the pack. The caller frees the text with delete[].
char* WordHandler::CaptureWindow(HWND window, const char* dataFile)
{
    Ref<IDispatch> wordWindow, document;
    // The automation object is asked of the document's child window, not of the frame, so the
    // document found is the one shown in this very window. Zero means success here.
    if (FindChildNativeObject(window, "_WwG", wordWindow.Out(), nullptr) != 0 ||
        !AutoGetObject(wordWindow.Get(), "Document", document.Out())) {
        return nullptr;
    }
    char* path = AutoGetText(document.Get(), "FullName");
    if (!path || !FileExists(path)) {
        delete[] path;
        return nullptr;  // never saved: nothing to open again
    }
    if (!dataFile) {
        return path;
    }
    PackFiles(dataFile, {path});
    char* name = GetFileNamePart(path);
    delete[] path;
    return name;
}

// Runs at the start of each restore but connects only once; later restores of the same relaunch
// reuse documents_ until EndRelaunch drops it. A running Word is preferred to a new one.
int WordHandler::Connect()
{
    if (documents_) {
        return 0;
    }
    CLSID clsid;
    if (!ClassOfProgId("Word.Application", &clsid)) {
        return -1;
    }
    Ref<IDispatch> word(RunningObject(clsid));
    if (!word) {
        word.Reset(NewObject(clsid));
    }
    if (!word) {
        return -1;
    }
    Ref<IDispatch> active;
    bool visible = true;
    // A window counts as hidden only when Word really answered the question: visible starts as
    // true, so a failed read leaves the window alone.
    if (AutoGetObject(word.Get(), "ActiveWindow", active.Out()) && AutoGetBool(active.Get(), "Visible", &visible) &&
        !visible) {
        hiddenWindow_ = active.Get();
        // The local reference is released when Connect returns, while EndRelaunch needs the window
        // later to close it.
        hiddenWindow_->AddRef();
    }
    if (!AutoGetObject(word.Get(), "Documents", &documents_)) {
        Drop();
        return -1;
    }
    return 0;
}

// Opens the document, or a text placeholder when the path cannot be built or Word refuses it, and
// places the window. It fails only when neither can be opened; a document whose window cannot be
// reached still counts as restored.
int WordHandler::RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder)
{
    if (!stateText || !screenRect) {
        return -1;
    }
    std::string from = DocumentsFolder(folder);
    if (Connect() != 0) {
        return -1;
    }
    // Starts empty because the emptiness is tested below: when no path could be built, the message
    // and the placeholder's name come from the state text instead.
    char path[MAX_PATH] = "";
    Ref<IDispatch> document;
    if (JoinDirAndName(stateText, folder ? from.c_str() : nullptr, path, sizeof path)) {
        document.Reset(OfficeOpenDocument(documents_, path, false));
    }
    if (!document) {
        // Word shows the user which document is missing in a text document of its own.
        char temp[MAX_PATH], placeholder[MAX_PATH];
        char* name = GetFileNamePart(path[0] ? path : stateText);
        DWORD n = GetTempPathA(sizeof temp, temp);
        // Compares the length written with the length expected, 12 being that of "_missing.txt".
        // With "C:\Temp\" (8) and "report.doc" (10) it must be 30; anything else means the name
        // was cut, and no file is written under it.
        bool made = name && n > 0 && n < sizeof temp &&
                    FormatText(placeholder, sizeof placeholder, "%s%s_missing.txt", temp, name) ==
                        static_cast<int>(n + strlen(name) + 12);
        delete[] name;
        if (made) {
            std::string content = std::string("Unable to open Word document: '") + (path[0] ? path : stateText) +
                                  "'.\n\nPlease verify that the file exists.";
            made = WriteTextFile(placeholder, content.c_str());
        }
        if (made) {
            document.Reset(OfficeOpenDocument(documents_, placeholder, false));
        }
        if (!document) {
            return -1;
        }
    }
    Ref<IDispatch> documentWindow;
    if (AutoGetObject(document.Get(), "ActiveWindow", documentWindow.Out())) {
        PlaceInPoints(documentWindow.Get(), screenRect);
    }
    return 0;
}

// Called through EndRestore after the last window. Returns -1 when no restore had connected to
// Word.
int WordHandler::EndRelaunch()
{
    if (!documents_) {
        return -1;
    }
    if (hiddenWindow_) {
        // Closed only now, when the restored documents have windows of their own, and before Drop
        // releases the pointer.
        AutoCall(hiddenWindow_, "Close");
    }
    Drop();
    return 0;
}

// ---- Excel and PowerPoint ----

char* OfficeDocHandler::CaptureWindow(HWND window, const char* dataFile)
{
    Ref<IDispatch> docWindow, app, active, collection;
    if (FindChildNativeObject(window, GetDocWindowClass(), docWindow.Out(), nullptr) != 0 ||
        !AutoGetObject(docWindow.Get(), "Application", app.Out())) {
        return nullptr;
    }
    // The active document's full name, compared with each item below to place the star. It stays
    // empty when nothing is active, and then no entry is starred.
    std::string activeName;
    if (AutoGetObject(app.Get(), GetActiveDocProperty(), active.Out())) {
        if (char* name = AutoGetText(active.Get(), "FullName")) {
            activeName = name;
            delete[] name;
        }
    }
    long count = 0;
    if (!AutoGetObject(app.Get(), GetDocCollection(), collection.Out()) ||
        !AutoGetLong(collection.Get(), "Count", &count) || count < 1 || count > kMaxDocuments) {
        return nullptr;
    }
    std::string entries;
    std::vector<std::string> files;
    // Office collections count from 1. An item that cannot be fetched ends the whole capture with
    // null, whereas an unsaved document is only left out.
    for (long i = 1; i <= count; ++i) {
        Ref<IDispatch> item;
        VARIANT index = VariantLong(i);
        if (!AutoGetObject(collection.Get(), "Item", item.Out(), &index)) {
            return nullptr;
        }
        char* full = AutoGetText(item.Get(), "FullName");
        if (!full || !FileExists(full)) {
            delete[] full;
            continue;  // never saved
        }
        char* stored = dataFile ? GetFileNamePart(full) : DuplicateText(full);
        if (stored) {
            char length[16];
            // The length goes before the name so that names with spaces can be read back. An
            // active "Book.xls" becomes " *8 Book.xls".
            FormatText(length, sizeof length, " %s%u ", activeName == full ? "*" : "",
                       static_cast<unsigned>(strlen(stored)));
            entries += length;
            entries += stored;
            // Grows together with entries, because its size becomes the count the restore relies
            // on. It keeps the full path even when only the name is stored, since the pack has to
            // find the file.
            files.push_back(full);
        }
        delete[] stored;
        delete[] full;
    }
    if (files.empty()) {
        return nullptr;
    }
    // The count stands over the start of eight spaces, so the first entry follows at least one space.
    char start[9] = "        ";
    char number[16];
    // For two documents this gives "2" and seven spaces, and the whole text may read "2        8
    // Book.xls *5 B.xls". The terminating zero is not copied, so start stays eight characters
    // long.
    int digits = FormatText(number, sizeof number, "%u    ", static_cast<unsigned>(files.size()));
    memcpy(start, number, digits < 8 ? digits : 8);
    if (dataFile) {
        PackFiles(dataFile, files);
    }
    return DuplicateText(std::string(start) + entries);
}

// Reads the text CaptureWindow wrote and opens the documents in its order. The first malformed
// entry or refused document ends it with false; those already open are left for RestoreWindow to
// deal with.
bool OfficeDocHandler::OpenDocuments(const char* text, IDispatch* collection, const char* folder)
{
    const char* p = text;
    const char* end = text + strlen(text);
    long n = 0;
    // A space must follow the count, so a text holding nothing but a number is refused.
    if (!ReadNumber(p, end, &n) || n < 1 || n > kMaxDocuments || !ToNextSpace(p, end)) {
        return false;
    }
    SkipSpaces(p, end);
    Ref<IDispatch> marked;
    for (long i = 0; i < n; ++i) {
        if (p >= end) {
            return false;
        }
        bool activate = *p == '*';
        if (activate) {
            ++p;
        }
        // The length is followed by one blank, then the name: a name may start with blanks of its own.
        long length = 0;
        if (!ReadNumber(p, end, &length) || p >= end || *p != ' ') {
            return false;
        }
        ++p;
        // Checked before the name is taken, so that a length larger than the remaining text cannot
        // read past its end.
        if (length > end - p) {
            return false;
        }
        std::string name(p, static_cast<size_t>(length));
        p += length;
        char path[MAX_PATH];
        if (!JoinDirAndName(name.c_str(), folder, path, sizeof path)) {
            return false;
        }
        Ref<IDispatch> document(OfficeOpenDocument(collection, path, UseShortOpen()));
        if (!document) {
            return false;
        }
        if (activate) {
            // Activation waits until all documents are open, because each later one would
            // otherwise come to the front again. The second reference is needed as both holders
            // release theirs.
            marked.Reset(document.Get());
            marked->AddRef();
        }
        if (p < end) {
            ++p;  // the separator
        }
    }
    if (marked) {
        AutoCall(marked.Get(), "Activate");
    }
    return true;
}

int OfficeDocHandler::RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder)
{
    if (!stateText || !screenRect) {
        return -1;
    }
    std::string from = DocumentsFolder(folder);
    CLSID clsid;
    if (!ClassOfProgId(GetProgId(), &clsid)) {
        return -1;
    }
    bool alreadyRunning = false;
    if (singleInstance_) {
        // Must be asked before NewObject: afterwards a running instance would be found in any
        // case, and the user's own could not be told from ours.
        Ref<IDispatch> running(RunningObject(clsid));
        alreadyRunning = static_cast<bool>(running);
    }
    // Excel gets a new instance for each restored window, since its documents belong together in
    // one frame.
    Ref<IDispatch> app(NewObject(clsid)), collection;
    if (!app) {
        return -1;
    }
    bool ok = AutoGetObject(app.Get(), GetDocCollection(), collection.Out());
    if (ok) {
        PlaceInPoints(app.Get(), screenRect);
        ok = OpenDocuments(stateText, collection.Get(), folder ? from.c_str() : nullptr);
    }
    if (!ok) {
        // A half-restored application is closed again, unless it was the one the user already had
        // open with documents of their own.
        if (!alreadyRunning) {
            AutoCall(app.Get(), "Quit");
        }
        return -1;
    }
    return 0;
}

// ---- Outlook ----

OutlookHandler::~OutlookHandler()
{
    Drop();
}

void OutlookHandler::Drop()
{
    if (mapi_) {
        mapi_->Release();
        mapi_ = nullptr;
    }
    if (explorers_) {
        explorers_->Release();
        explorers_ = nullptr;
    }
}

// Finds the explorer that belongs to the window and returns the name of its current folder, which
// the caller frees. Automation offers no window handle here, so the two are matched through a
// temporary title.
char* OutlookHandler::CaptureWindow(HWND window, const char* dataFile)
{
    CLSID clsid;
    if (!window || !ClassOfProgId("Outlook.Application", &clsid)) {
        return nullptr;
    }
    const DWORD limit = Platform().outlookWakeMs;
    Ref<IDispatch> outlook(RunningObject(clsid));
    if (!outlook) {
        // Outlook registers itself as the running Outlook when asked to.
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(window, WM_USER + 18, 0, 0, SMTO_ABORTIFHUNG, limit, &answer);
        outlook.Reset(RunningObject(clsid));
    }
    if (!outlook) {
        return nullptr;
    }
    // The explorer of this window is the one whose caption follows the window's title for a moment.
    char title[256] = "";
    GetWindowTextA(window, title, sizeof title);
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kWorkingTitle), SMTO_ABORTIFHUNG, limit,
                        &answer);
    Ref<IDispatch> explorers, mine;
    long count = 0;
    if (AutoGetObject(outlook.Get(), "Explorers", explorers.Out()) &&
        AutoGetLong(explorers.Get(), "Count", &count) && count >= 1 && count <= kMaxDocuments) {
        // Stops at the first match; an explorer that cannot be fetched is passed over, as the
        // right one may still follow.
        for (long i = 1; i <= count && !mine; ++i) {
            Ref<IDispatch> explorer;
            VARIANT index = VariantLong(i);
            if (!AutoGetObject(explorers.Get(), "Item", explorer.Out(), &index)) {
                continue;
            }
            char* caption = AutoGetText(explorer.Get(), "Caption");
            if (caption && strcmp(caption, kWorkingTitle) == 0) {
                mine.Reset(explorer.Get());
                mine->AddRef();
            }
            delete[] caption;
        }
    }
    // Stands before the returns below so that the user's title comes back whether or not an
    // explorer was found. The time limit keeps a hung Outlook from blocking the capture.
    SendMessageTimeoutA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title), SMTO_ABORTIFHUNG, limit, &answer);
    Ref<IDispatch> folder;
    if (!mine || !AutoGetObject(mine.Get(), "CurrentFolder", folder.Out())) {
        return nullptr;
    }
    return AutoGetText(folder.Get(), "Name");
}

// The first restore connects and later ones reuse the two objects until EndRelaunch. A null state
// text is accepted and opens the inbox.
int OutlookHandler::RestoreWindow(const char* stateText, const RECT* screenRect, const char* folder)
{
    if (!screenRect) {
        return -1;
    }
    if (!explorers_) {
        CLSID clsid;
        if (!ClassOfProgId("Outlook.Application", &clsid)) {
            return -1;
        }
        Ref<IDispatch> outlook(NewObject(clsid));
        UniqueBstr mapi(AnsiToBstr("MAPI"));
        VARIANT name = VariantText(mapi.Get());
        if (!outlook || !AutoGetObject(outlook.Get(), "GetNamespace", &mapi_, &name) ||
            !AutoGetObject(outlook.Get(), "Explorers", &explorers_)) {
            // Only explorers_ is tested on entry, so a namespace kept without it would be
            // overwritten by the next attempt and never released.
            Drop();
            return -1;
        }
    }
    Ref<IDispatch> shown;
    VARIANT number = VariantLong(OutlookFolderFromName(stateText));
    if (!AutoGetObject(mapi_, "GetDefaultFolder", shown.Out(), &number)) {
        return -1;
    }
    VARIANT args[2] = {VariantObject(shown.Get()), VariantLong(0)};
    UniqueVariant added;
    if (!AutoCall(explorers_, "Add", 2, args, added.Get()) || added->vt != VT_DISPATCH || !added->pdispVal) {
        return -1;
    }
    // Borrowed from the variant, which releases it at the end, so it gets no release of its own.
    IDispatch* view = added->pdispVal;
    // Outlook's explorer takes pixels, so the values are not converted to points as for the other
    // Office windows.
    AutoPutDouble(view, "Left", screenRect->left);
    AutoPutDouble(view, "Top", screenRect->top);
    AutoPutDouble(view, "Width", screenRect->right - screenRect->left);
    AutoPutDouble(view, "Height", screenRect->bottom - screenRect->top);
    // A newly added explorer stays unseen until it is displayed, so it is placed first.
    AutoCall(view, "Display");
    return 0;
}

// Succeeds even when nothing was restored, unlike Word's.
int OutlookHandler::EndRelaunch()
{
    Drop();
    return 0;
}

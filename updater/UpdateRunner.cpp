// The updater's run: the usage notification, the version file, the product proposal and the module updates.
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <new>

#include "common/LogFile.h"
#include "common/Raii.h"
#include "common/RefCounted.h"
#include "common/Text.h"
#include "common/XmlDocument.h"
#include "updater/Http.h"
#include "updater/Signature.h"
#include "updater/SystemLibraries.h"
#include "updater/UpdateRunner.h"
#include "updater/UpdaterSeams.h"

namespace {

// The tests compare these flags as hex in the transcript: 0x4 | 0x20 | 0x40000 is noted as "box
// 40024". Changing a flag here means changing the matching prefix in UpdaterTest.cpp.
constexpr UINT kQuestion = MB_YESNO | MB_ICONQUESTION | MB_TOPMOST;
constexpr UINT kNotice = MB_OK | MB_ICONINFORMATION | MB_TOPMOST;
constexpr UINT kWarning = MB_OK | MB_ICONWARNING | MB_TOPMOST;

// True for a folder as well, since it only asks whether attributes can be read. A path whose
// attributes cannot be read counts as absent, and InstallModule then skips the rename.
bool FileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// Cuts the file name off the running program's own path, so what is built on the result does not
// depend on the current directory.
int GetProgramFolder(char* buffer, int size)
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A result as large as the buffer means the path was cut, and a cut path would name some other
    // folder.
    if (n == 0 || n >= sizeof path) {
        return -1;
    }
    char* cut = strrchr(path, '\\');
    if (!cut) {
        cut = strrchr(path, '/');
    }
    if (!cut) {
        return -1;
    }
    *cut = '\0';
    // The copied length must equal the whole folder's, so a buffer that is too small gives -1 and
    // not a shortened folder.
    return CopyText(buffer, size, path) == static_cast<int>(strlen(path)) ? 0 : -1;
}

// The log object is only created here. RunUpdate opens it once the folder is known, and gives up
// before the first write when the pointer is null.
UpdateRunner::UpdateRunner() : log_(NewLogFile())
{
    productKey_[0] = displayName_[0] = programFile_[0] = '\0';
}

// UpdateInfo::log borrows this same pointer, so no UpdateInfo may outlive the runner. RunUpdate
// deletes its own before it returns.
UpdateRunner::~UpdateRunner()
{
    if (log_) {
        log_->Release();
    }
}

// argv[0] is the updater itself, so three real arguments need argc of at least 4. Nothing is
// copied unless all three are there.
int UpdateRunner::ParseUpdaterArguments(int argc, char** argv)
{
    if (argc < 4 || !argv[1] || !argv[2] || !argv[3]) {
        return -1;
    }
    CopyText(programFile_, sizeof programFile_, argv[1]);
    CopyText(productKey_, sizeof productKey_, argv[2]);
    CopyText(displayName_, sizeof displayName_, argv[3]);
    return 0;
}

// Notification and update check have separate intervals, and a failed notification does not stop
// the check. The result is 0 when nothing was due as well as when the check ran through.
int UpdateRunner::RunUpdate(int argc, char** argv)
{
    if (ParseUpdaterArguments(argc, argv) != 0 || !log_ || GetProgramFolder(folder_, sizeof folder_) != 0) {
        return -1;
    }
    char path[MAX_PATH];
    // A length of size - 1 is taken as a cut path, so one that fills the buffer exactly is refused
    // too: with 260 bytes the longest path accepted has 258 characters.
    if (FormatText(path, sizeof path, "%s\\update.log", folder_) >= static_cast<int>(sizeof path) - 1 ||
        log_->Open(path) != 0) {
        return -1;
    }
    // The product key is part of the registry path, so each product has its own intervals.
    // IntervalElapsed and StampTime both depend on this being set first.
    FormatText(stampKey_, sizeof stampKey_, "Software\\Quorvane\\QuorvaneUpdate\\%s", productKey_);
    GetUpdateServer(host_, sizeof host_, &port_);

    if (IntervalElapsed("LastNotifyQuorvane", 7.0)) {
        // Stamped before the request goes out, so a notification that fails also waits the full
        // seven days.
        StampTime("LastNotifyQuorvane");
        log_->Write("Notifying Quorvane...");
        NotifyServer(ReadRunCount());
    }
    if (!IntervalElapsed("LastCheckUpdates", 5.0)) {
        return 0;
    }
    // Stamped before anything is fetched. Were it stamped only after success, an unreachable
    // server would be asked again at every start.
    StampTime("LastCheckUpdates");
    log_->Write("Checking for updates...");
    // On the heap because of its size: 128 records of more than 2300 bytes each come to about 300
    // KB.
    UpdateInfo* info = new (std::nothrow) UpdateInfo;
    if (!info) {
        return -1;
    }
    info->log = log_;
    // Runs at each return below. The document is still null when FetchUpdateInfo failed, and it
    // must be released before the struct holding its pointer goes.
    defer
    {
        if (info->document) {
            info->document->Release();
        }
        delete info;
    };
    if (FetchUpdateInfo(info) != 0) {
        return -1;
    }
    if (IsNewerProductVersion(info)) {
        log_->Write("New version available.");
        // The stamp is set when the question is asked, whatever the answer, so a "No" holds for
        // three days. During that time, and after a "No", the run goes on to the modules.
        if (IntervalElapsed("LastProposeNewVersion", 3.0)) {
            StampTime("LastProposeNewVersion");
            if (ProposeNewVersion(info)) {
                return 0;  // the user goes for the whole product: no module this time
            }
        }
    }
    // The dry run counts what applies without creating a folder or fetching a module. Both 0 and
    // the -1 for a missing module list fail this test, and the run ends without a question.
    if (ProcessModules(info, true) > 0) {
        char question[512];
        FormatText(question, sizeof question,
                   "There are updates available for %s. Would you like to download and install them now?",
                   displayName_);
        if (ShowUpdaterMessage(question, kQuestion) == IDYES) {
            log_->Write("New modules available, downloading...");
            UpdateModules(info);
        }
    }
    return 0;
}

// Installs what was downloaded; "restart" only when something was installed, and every failure is told.
void UpdateRunner::UpdateModules(UpdateInfo* info)
{
    // Both start at 0 because ProcessModules leaves them untouched when it returns -1. Without the
    // test on downloaded below, that case would count 0 - (-1) - 0 = 1 failure.
    int applicable = 0, waiting = 0;
    int downloaded = ProcessModules(info, false, &applicable, &waiting);
    // Those that did not come down; the ones beyond the download list wait for the next check, as the log says.
    int failed = downloaded < 0 ? 0 : applicable - downloaded - waiting;
    int installed = 0;
    // The list holds just the modules whose download succeeded. With 130 applicable, 128
    // downloaded and 2 waiting, failed starts at 0, and each install that is refused adds one; a
    // failure does not stop the modules after it.
    for (int i = 0; i < info->downloaded; ++i) {
        if (InstallModule(info->records[i]) == 0) {
            ++installed;
        } else {
            ++failed;
        }
    }
    // Nothing of a run that installed nothing stays behind (the folder goes only when it is empty).
    char updates[MAX_PATH];
    FormatText(updates, sizeof updates, "%s\\Updates", folder_);
    RemoveDirectoryA(updates);
    char text[512];
    if (installed > 0) {
        FormatText(text, sizeof text, "You will need to restart %s in order for the updates to apply.", displayName_);
        ShowUpdaterMessage(text, kNotice);
    }
    // Both messages can appear in one run, the restart notice first, when some modules were
    // installed and others failed.
    if (failed > 0) {
        FormatText(text, sizeof text, "%d of the updates for %s could not be installed. The file update.log beside "
                   "the updater tells why.", failed, displayName_);
        ShowUpdaterMessage(text, kWarning);
    }
}

// Answers true whenever no usable stamp can be read: no key, no value, another type or another
// size. A product's first run therefore notifies and checks at once.
bool UpdateRunner::IntervalElapsed(const char* name, double days)
{
    UniqueKey key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, stampKey_, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, key.Out(),
                        nullptr) != ERROR_SUCCESS) {
        return true;
    }
    // The stamp is the eight raw bytes of a double kept under the type REG_QWORD, not an integer.
    // StampTime writes the same layout, so the two must change together.
    double stored = 0;
    DWORD type = 0, size = sizeof stored;
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) != ERROR_SUCCESS ||
        type != REG_QWORD || size != sizeof stored) {
        return true;
    }
    return IntervalHasElapsed(CurrentOleDate(), stored, days);
}

// RunUpdate does not look at the result: when the stamp cannot be written, the same step is simply
// due again at the next run.
int UpdateRunner::StampTime(const char* name)
{
    UniqueKey key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, stampKey_, 0, nullptr, 0, KEY_WRITE, nullptr, key.Out(), nullptr) !=
        ERROR_SUCCESS) {
        return -1;
    }
    double now = CurrentOleDate();
    return RegSetValueExA(key.Get(), name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&now), sizeof now) ==
                   ERROR_SUCCESS
               ? 0
               : -1;
}

// The key is opened, not created, so reading leaves no trace in the registry. A missing key, a
// missing value or a type other than REG_DWORD gives 0.
int UpdateRunner::ReadRunCount()
{
    char path[MAX_PATH];
    FormatText(path, sizeof path, "Software\\Quorvane\\%s", productKey_);
    UniqueKey key;
    DWORD runs = 0, type = 0, size = sizeof runs;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, key.Out()) != ERROR_SUCCESS ||
        RegQueryValueExA(key.Get(), "Runs", nullptr, &type, reinterpret_cast<BYTE*>(&runs), &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
        return 0;
    }
    return static_cast<int>(runs);
}

// The content of the answer is not looked at; only the success of the request counts, and a
// failure goes no further than the log.
void UpdateRunner::NotifyServer(int runs)
{
    char path[512];
    FormatText(path, sizeof path, "/notify.php?product=%s&run=%d", productKey_, runs);
    char answer[16];
    DWORD length = sizeof answer;
    if (HttpGetWithPort(host_, path, nullptr, answer, &length, port_, LimitDownload(kNotifyLimits)) != 0) {
        log_->Write("Unable to notify Quorvane.");
    }
}

// Reads the installed version, fetches the version file into a temporary file and loads it from
// there. The document passes to info only on success; on each failure info->document stays null.
int UpdateRunner::FetchUpdateInfo(UpdateInfo* info)
{
    char program[MAX_PATH];
    if (FormatText(program, sizeof program, "%s\\%s", folder_, programFile_) >= static_cast<int>(sizeof program) - 1 ||
        GetFileVersion(program, &info->installed) != 0) {
        // Without the installed version nothing can be compared: the log must not look like a check that ran.
        log_->Printf("Unable to read the version of '%.200s'; no update can be checked.", programFile_);
        return -1;
    }
    info->downloaded = 0;
    char tempFolder[MAX_PATH], temp[MAX_PATH];
    DWORD n = GetTempPathA(sizeof tempFolder, tempFolder);
    // With 0 as its number GetTempFileNameA also creates the file, so from here on it has to be
    // deleted whatever happens.
    if (n == 0 || n >= sizeof tempFolder || !GetTempFileNameA(tempFolder, "qvu", 0, temp)) {
        return -1;
    }
    char path[512];
    FormatText(path, sizeof path, "%s/%s/%s", "/updates", productKey_, "VerInfo.xml");
    int fetched = HttpGetWithPort(host_, path, temp, nullptr, nullptr, port_, LimitDownload(kVersionFileLimits));
    IXmlDocument* document = nullptr;
    // Stays -1 when the fetch failed or no document could be made, so one test below covers those
    // cases and a failed load.
    int loaded = -1;
    if (fetched == 0 && (document = NewXmlDocument()) != nullptr) {
        loaded = document->Load(temp);
    }
    // Deleted before the results are looked at, so success and failure both leave the temporary
    // folder as it was.
    DeleteFileA(temp);
    if (fetched != 0 || loaded != 0) {
        if (document) {
            document->Release();
        }
        return -1;
    }
    info->document = document;
    return 0;
}

bool UpdateRunner::IsNewerProductVersion(UpdateInfo* info)
{
    Ref<IXmlElement> product(info->document->FindTopChild(L"product"));
    char text[1024];
    VersionPair version;
    return product && product->GetChildText(L"version", text, sizeof text) >= 0 &&
           ParseVersion(text, &version) == 0 && CompareVersions(version, info->installed) > 0;
}

// True when the user accepted (the page is opened when it is one).
bool UpdateRunner::ProposeNewVersion(UpdateInfo* info)
{
    Ref<IXmlElement> product(info->document->FindTopChild(L"product"));
    char message[1024] = "", url[2084] = "";
    if (!product || product->GetChildText(L"message", message, sizeof message) < 0) {
        return false;
    }
    // Unlike the message, the address is not required here: the question is asked anyway, and an
    // empty address is turned down by IsWebAddress afterwards.
    product->GetChildText(L"url", url, sizeof url);
    if (ShowUpdaterMessage(message, kQuestion) != IDYES) {
        return false;
    }
    // The address comes from the network: only a web page is opened, and it stays one parameter.
    char quoted[2084 * 3 + 3];
    // Each byte may grow to three ("%20"), and two quotes and the terminator are added, hence 2084
    // * 3 + 3 for the buffer.
    if (!IsWebAddress(url) || !QuoteAddress(url, quoted, sizeof quoted)) {
        log_->Printf("The new version's address '%.200s' is not a web page; it was not opened.", url);
    } else {
        OpenProductPage(quoted);
    }
    // True even when the page was refused: the user chose the whole product, so RunUpdate leaves
    // the modules alone.
    return true;
}

// False means the child is skipped, be it a comment or a module lacking one of the five elements.
// A version that does not parse still returns true, with versionsValid false.
bool UpdateRunner::ReadModuleRecord(IXmlElement* module, int position, ModuleRecord* out)
{
    char version[1024], minver[1024], maxver[1024];
    if (module->GetChildText(L"local", out->local, sizeof out->local) < 0 ||
        module->GetChildText(L"remote", out->remote, sizeof out->remote) < 0 ||
        module->GetChildText(L"version", version, sizeof version) < 0 ||
        module->GetChildText(L"minver", minver, sizeof minver) < 0 ||
        module->GetChildText(L"maxver", maxver, sizeof maxver) < 0) {
        return false;
    }
    if (!IsSafeLocalName(out->local)) {
        log_->Printf("The module name '%.200s' is outside the updater's folder; it is skipped.", out->local);
        return false;
    }
    // The longest path accepted has 254 characters; with ".old" and the terminator it takes 259 of
    // the 260 bytes InstallModule has for it.
    if (FormatText(out->downloadPath, sizeof out->downloadPath, "%s\\Updates\\mod%d", folder_, position) >=
        static_cast<int>(sizeof out->downloadPath) - 5) {  // room for ".old"
        return false;
    }
    // The chain stops at the first text that fails and leaves the later versions unset, so they
    // may be read only when versionsValid is true.
    out->versionsValid = ParseVersion(version, &out->version) == 0 && ParseVersion(minver, &out->minver) == 0 &&
                         ParseVersion(maxver, &out->maxver) == 0;
    return true;
}

bool UpdateRunner::IsModuleApplicable(UpdateInfo* info, const ModuleRecord& module)
{
    if (!module.versionsValid || CompareVersions(module.minver, info->installed) > 0 ||
        CompareVersions(info->installed, module.maxver) > 0) {
        return false;
    }
    char local[MAX_PATH];
    if (FormatText(local, sizeof local, "%s\\%s", folder_, module.local) >= static_cast<int>(sizeof local) - 1) {
        return false;
    }
    VersionPair present;
    // A module that is missing or has no version resource counts as out of date and is fetched;
    // one of the same version is not.
    return GetFileVersion(local, &present) != 0 || CompareVersions(present, module.version) < 0;
}

// The number of applicable modules (a dry run), or of those downloaded; -1 without a module list. `applicable`,
// when given, gets the number of applicable modules in either case, and `waiting` the number of those left for
// the next check because the download list was full.
int UpdateRunner::ProcessModules(UpdateInfo* info, bool dryRun, int* applicableOut, int* waitingOut)
{
    char updates[MAX_PATH];
    // Records are appended at info->downloaded, so it starts again from 0. The folder may remain
    // from an earlier run, which is why the result of creating it is not tested.
    if (!dryRun) {
        FormatText(updates, sizeof updates, "%s\\Updates", folder_);
        CreateDirectoryA(updates, nullptr);
        info->downloaded = 0;
    }
    Ref<IXmlElement> modules(info->document->FindTopChild(L"modules"));
    if (!modules) {
        return -1;
    }
    int count = 0, applicable = 0, waiting = 0;
    int children = modules->GetChildCount();
    for (int i = 0; i < children; ++i) {
        Ref<IXmlElement> child(modules->GetChild(i));
        ModuleRecord record;
        // The position counts each child, skipped ones too, so a module keeps its number: the
        // second child is mod2 even when the first is a comment.
        if (!child || !ReadModuleRecord(child.Get(), i + 1, &record) || !IsModuleApplicable(info, record)) {
            continue;
        }
        // Counted before the branches, so UpdateModules can work out the failed downloads as
        // applicable - downloaded - waiting.
        ++applicable;
        if (dryRun) {
            ++count;
        } else if (info->downloaded >= kMaxModuleRecords) {
            // The loop goes on when the list is full, so each module left over is logged and
            // counted as waiting.
            log_->Printf("More than %d modules apply; '%.200s' waits for the next check.", kMaxModuleRecords,
                         record.local);
            ++waiting;
        } else if (DownloadModule(info, record) == 0) {
            ++count;
        }
    }
    if (applicableOut) {
        *applicableOut = applicable;
    }
    if (waitingOut) {
        *waitingOut = waiting;
    }
    return count;
}

// Needs a free place in info->records, which ProcessModules tests beforehand. The record is added
// only once the file has come down whole.
int UpdateRunner::DownloadModule(UpdateInfo* info, const ModuleRecord& module)
{
    char host[256], path[2048];
    // Only the parts given a buffer are copied out as text. WinINet splits the query from the
    // path, so it gets a buffer of its own.
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    char extra[1024];
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = sizeof extra;
    const WinInetFunctions* api = GetWinInet();
    if (!api || !api->InternetCrackUrlA(module.remote, 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) || !host[0]) {
        log_->Printf("Unable to fetch '%.900s'.", module.remote);
        return -1;
    }
    char request[3072];
    // Puts path and query together again: "/m/x" and "?v=2" become "/m/x?v=2". An address with
    // only a host asks for "/".
    FormatText(request, sizeof request, "%s%s", path[0] ? path : "/", extra);
    log_->Printf("Downloading '%.900s'...", module.local);
    if (HttpGetWithPort(host, request, module.downloadPath, nullptr, nullptr, parts.nPort,
                        LimitDownload(kModuleLimits), parts.nScheme == INTERNET_SCHEME_HTTPS) != 0) {
        DeleteFileA(module.downloadPath);  // nothing half-fetched is left to be taken for a module
        log_->Printf("Unable to fetch '%.900s'.", module.remote);
        return -1;
    }
    info->records[info->downloaded++] = module;
    return 0;
}

// The signature is checked before the program's folder is touched. Then the present module is
// moved aside, the download copied in and the download deleted.
int UpdateRunner::InstallModule(const ModuleRecord& module)
{
    LONG trust = VerifyMakerSignature(module.downloadPath, GetMakerThumbprint());
    if (trust != 0) {
        DeleteFileA(module.downloadPath);
        log_->Printf("'%.900s' is not signed by the maker (code 0x%08lX); the download was deleted.", module.local,
                     static_cast<unsigned long>(trust));
        return -1;
    }
    char target[MAX_PATH], old[MAX_PATH];
    if (FormatText(target, sizeof target, "%s\\%s", folder_, module.local) >= static_cast<int>(sizeof target) - 1) {
        return -1;
    }
    FormatText(old, sizeof old, "%s.old", module.downloadPath);
    // MoveFileA does not replace an existing file, so an ".old" left from an earlier run under the
    // same number would block the rename.
    DeleteFileA(old);
    bool moved = false;
    if (FileExists(target)) {
        // Windows lets a loaded DLL be renamed but not overwritten, so this can work while the
        // program runs. A file held open without delete sharing fails here.
        if (!MoveFileA(target, old)) {
            log_->Printf("Unable to rename existing file '%.900s' (code %d).", module.local,
                         static_cast<int>(GetLastError()));
            DeleteFileA(module.downloadPath);  // the next check fetches it again
            return -1;
        }
        moved = true;
    }
    if (!CopyModuleFile(module.downloadPath, target)) {
        // Logged before the old module is moved back, as that call may change the last error.
        log_->Printf("Unable to copy onto '%.900s' (code %d).", module.local, static_cast<int>(GetLastError()));
        // The program must still start: the old module goes back where it was.
        if (moved && !MoveFileExA(old, target, MOVEFILE_REPLACE_EXISTING)) {
            log_->Printf("Unable to put back '%.900s' (code %d).", module.local, static_cast<int>(GetLastError()));
        }
        DeleteFileA(module.downloadPath);
        return -1;
    }
    // Only the download goes. The ".old" file stays, and with it the Updates folder, until a later
    // install uses the same number.
    DeleteFileA(module.downloadPath);
    log_->Printf("'%.900s' updated.", module.local);
    return 0;
}

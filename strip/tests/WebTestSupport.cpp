/*
 * Supplies the surroundings in which the Strip's panels run under test: resources that are short
 * generated texts, forms built from a table, and a host that notes posted commands and counts
 * memory blocks. WebTestHost creates the skin, the GUI manager and PageResources in that order,
 * each handed to the next, and releases them in reverse. A panel that asks for a layout gets it
 * from the table here or, for other ids, from StandInResources. Extracted files go into a
 * temporary folder that lasts as long as its PageResources object. PumpUntil drives whatever
 * finishes only through window messages or in another process.
 */
#include <windows.h>

#include "strip/tests/WebTestSupport.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/IExtractedFile.h"
#include "gui/ControlKinds.h"
#include "gui/GuiManager.h"
#include "gui/IGuiControl.h"
#include "gui/IGuiManager.h"
#include "gui/ISkinWindow.h"
#include "host/Settings.h"

// The process id and the tick count go into the folder's name, so test programs running at the
// same time do not share one. GetTempPathA ends its path with a backslash, which is why the format
// has none.
PageResources::PageResources(IGuiManager* gui) : StandInResources(gui)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char folder[MAX_PATH];
    std::snprintf(folder, sizeof folder, "%smw_web_%lu_%lu", temp, GetCurrentProcessId(), GetTickCount());
    CreateDirectoryA(folder, nullptr);
    folder_ = folder;
}

// Empties the folder first, because RemoveDirectoryA removes only empty ones. The search also
// returns "." and "..", on which DeleteFileA merely fails.
PageResources::~PageResources()
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder_ + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        // FindFirstFileA has already delivered the first entry, so it is handled before the next
        // one is asked for.
        do {
            DeleteFileA((folder_ + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(folder_.c_str());
}

// The buffer needs room for the terminating null: a folder of 20 characters takes a size of at
// least 21. When it is too small nothing is written.
int PageResources::GetTempFolder(char* buffer, int size)
{
    if (!buffer || size <= static_cast<int>(folder_.size())) {
        return -1;
    }
    std::snprintf(buffer, size, "%s", folder_.c_str());
    return 0;
}

// Replaces a file already at the path. Fails when the file cannot be created, for example because
// its folder is missing.
int PageResources::ExtractToFile(int id, const char* path)
{
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        return -1;
    }
    std::fprintf(file, "[%d]", id);
    std::fclose(file);
    return 0;
}

// Writes the same text as ExtractToFile. failStream starts at 0, so id 0 fails until a test sets
// another value.
int PageResources::ExtractToStream(int id, IByteStream* stream)
{
    if (id == failStream) {
        return -1;
    }
    char text[16];
    // Resource 220 gives "[220]" and n = 5, and the stream must take all 5. Even the longest int
    // needs 14 bytes with its brackets and null, so 16 are enough.
    const int n = std::snprintf(text, sizeof text, "[%d]", id);
    return stream->Write(text, 1, n) == static_cast<unsigned>(n) ? 0 : -1;
}

namespace {
// An extracted file as its user holds it. Its lifetime is counted in the owner's filesKept, so a
// test can see whether each one was released. It keeps a plain pointer to the owner and must be
// gone before it; the file on disk stays until the owner's folder is emptied.
class KeptFile final : public RefCounted<IExtractedFile> {
public:
    KeptFile(PageResources* owner, std::string path) : owner_(owner), path_(std::move(path)) { ++owner_->filesKept; }
    ~KeptFile() override { --owner_->filesKept; }
    int GetPath(char* buffer, int size) override { return std::snprintf(buffer, size, "%s", path_.c_str()), 0; }
    int AddDependency(IExtractedFile*) override { return 0; }
    int ClearDependencies() override { return 0; }

private:
    PageResources* owner_;
    std::string path_;
};
}  // namespace

// Without a name the file is called after its id, such as "resource220". Asking twice for the same
// name rewrites the file but returns a second object. Null comes back when the file could not be
// written, and filesKept is then unchanged.
IExtractedFile* PageResources::GetFile(int id, int, const char* name, int)
{
    const std::string path = PathOf(name ? name : ("resource" + std::to_string(id)).c_str());
    if (ExtractToFile(id, path.c_str()) != 0) {
        return nullptr;
    }
    return new KeptFile(this, path);
}

int PageResources::ShowInHtmlView(int id, IGuiControl*)
{
    shown = id;
    return 0;
}

// A file that is missing or cannot be opened reads as an empty string. Binary mode keeps line ends
// as they are on disk.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// True for a folder as well, since only the existence of attributes is tested.
bool FileThere(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {
// One control of one form. Rows that leave out tag and group get null and 0; BuildLayout takes the
// null tag to mean that neither is to be set. Radio buttons of one choice share a group and differ
// in tag.
struct FormControl {
    int form;
    int kind;
    int id;
    RECT rect;
    const char* tag;
    int group;
};
constexpr int kCheck = ControlKind::CheckBox;
constexpr int kSlider = ControlKind::Slider;
constexpr int kRadio = ControlKind::RadioButton;
constexpr int kHotKey = ControlKind::HotKeyBox;
// The forms as the tests need them: every control the panels find, by id and kind.
const FormControl kForms[] = {
    {309, ControlKind::EditBox, 236, {10, 10, 300, 30}},
    {309, ControlKind::PushButton, 237, {310, 10, 360, 30}},
    {309, ControlKind::PushButton, 310, {370, 10, 420, 30}},
    {309, ControlKind::PushButton, 311, {430, 10, 450, 30}},
    {309, ControlKind::PushButton, 312, {460, 10, 480, 30}},
    {309, ControlKind::PushButton, 313, {490, 10, 510, 30}},
    {309, ControlKind::PageIndicator, 314, {520, 10, 740, 30}},
    {309, ControlKind::Label, 316, {730, 40, 1000, 400}},
    {309, ControlKind::HtmlView, 317, {10, 40, 700, 60}},
    {309, ControlKind::Label, 318, {984, 40, 999, 400}},
    {309, ControlKind::HtmlView, 319, {10, 70, 700, 400}},
    {309, ControlKind::Label, 320, {10, 410, 700, 430}},
    {309, ControlKind::HtmlView, 321, {730, 40, 1000, 400}},
    {309, ControlKind::PushButton, 234, {950, 410, 980, 430}},
    {309, ControlKind::PushButton, 241, {985, 410, 1010, 430}},
    {326, ControlKind::HtmlView, 327, {0, 0, 400, 300}},
    {326, ControlKind::PushButton, 328, {0, 310, 60, 330}},
    {326, ControlKind::PushButton, 234, {100, 310, 160, 330}},
    {326, ControlKind::PushButton, 241, {200, 310, 260, 330}},
    {303, ControlKind::ListBox, 306, {0, 0, 100, 200}},
    {303, ControlKind::PageHost, 307, {110, 40, 600, 400}},
    {303, ControlKind::ImageBox, 308, {110, 0, 600, 30}},
    {303, ControlKind::PushButton, 304, {400, 410, 450, 430}},
    {303, ControlKind::PushButton, 305, {460, 410, 510, 430}},
    {303, ControlKind::PushButton, 241, {520, 410, 570, 430}},
    {295, kCheck, 296, {0, 0, 100, 20}},  {295, kSlider, 297, {0, 30, 200, 50}},
    {295, kCheck, 298, {0, 60, 100, 80}}, {295, kSlider, 299, {0, 90, 200, 110}},
    {295, kCheck, 300, {0, 120, 100, 140}}, {295, kCheck, 301, {0, 150, 100, 170}},
    {295, kSlider, 302, {0, 180, 200, 200}},
    {278, kCheck, 279, {0, 0, 100, 20}},  {278, kCheck, 280, {0, 20, 100, 40}},
    {278, kCheck, 281, {0, 40, 100, 60}}, {278, kSlider, 282, {0, 60, 200, 80}},
    {278, kSlider, 283, {0, 80, 200, 100}}, {278, kCheck, 284, {0, 100, 100, 120}},
    {278, kCheck, 285, {0, 120, 100, 140}},
    {278, kRadio, 286, {0, 140, 60, 160}, "0", 1}, {278, kRadio, 287, {60, 140, 120, 160}, "1", 1},
    {278, kRadio, 288, {120, 140, 180, 160}, "2", 1},
    {278, kCheck, 290, {0, 160, 100, 180}},
    {278, kRadio, 291, {0, 180, 60, 200}, "0.125", 2}, {278, kRadio, 292, {60, 180, 120, 200}, "0.250", 2},
    {278, kRadio, 293, {120, 180, 180, 200}, "0.500", 2},
    {268, kSlider, 269, {0, 0, 200, 20}}, {268, kSlider, 270, {0, 20, 200, 40}},
    {268, kCheck, 271, {0, 40, 100, 60}}, {268, kSlider, 272, {0, 60, 200, 80}},
    {268, kSlider, 273, {0, 80, 200, 100}}, {268, kCheck, 274, {0, 100, 100, 120}},
    {268, kCheck, 275, {0, 120, 100, 140}}, {268, kCheck, 276, {0, 140, 100, 160}},
    {268, ControlKind::PushButton, 277, {0, 160, 100, 180}},
    {261, kHotKey, 262, {0, 0, 150, 20}},  {261, kHotKey, 263, {0, 20, 150, 40}},
    {261, kHotKey, 264, {0, 40, 150, 60}}, {261, kHotKey, 265, {0, 60, 150, 80}},
    {261, kHotKey, 266, {0, 80, 150, 100}}, {261, kHotKey, 267, {0, 100, 150, 120}},
    {252, kCheck, 253, {0, 0, 100, 20}},
    {252, kRadio, 254, {0, 20, 30, 40}, "1", 3}, {252, kRadio, 255, {30, 20, 60, 40}, "2", 3},
    {252, kRadio, 256, {60, 20, 90, 40}, "3", 3}, {252, kRadio, 257, {90, 20, 120, 40}, "4", 3},
    {252, kRadio, 258, {120, 20, 150, 40}, "5", 3}, {252, kRadio, 259, {150, 20, 180, 40}, "6", 3},
};
}  // namespace

ISkinWindow* PageResources::BuildLayout(int id, ISkinWindow* owner, IWindowListener* listener, IWindow* parent)
{
    bool mine = false;
    for (const FormControl& c : kForms) {
        mine = mine || c.form == id;
    }
    if (!mine) {
        return StandInResources::BuildLayout(id, owner, listener, parent);
    }
    // Noted before the forced failure, so a test can see that the layout was asked for even when
    // it got none.
    built.push_back(id);
    if (id == failLayout) {
        return nullptr;
    }
    // Wide enough for the table: the controls of form 309 reach to 1010, those of the other forms
    // to 600 at most, and none goes below 430.
    RECT rect = {0, 0, id == 309 ? 1015 : 600, 440};
    ISkinWindow* window = GetGui()->CreateWindow(0, &rect, owner, listener, parent);
    if (!window) {
        return nullptr;
    }
    for (const FormControl& c : kForms) {
        if (c.form != id) {
            continue;
        }
        IGuiControl* control = window->CreateControl(c.kind, "", 0, &c.rect, c.id);
        if (!control) {
            // Destroying the window here keeps a half-built form from staying behind when one
            // control cannot be made.
            GetGui()->DestroyWindow(window);
            return nullptr;
        }
        if (c.tag) {
            control->SetTag(c.tag);
            control->SetGroup(c.group);
        }
    }
    return window;
}

// The skin must be set as the manager's resource provider before windows are built, and the
// manager must exist before PageResources, which builds them through it. FX is cleared after
// SetDefaultSettings, which would otherwise write over it.
WebTestHost::WebTestHost() : services_(this), key_("strip-web")
{
    SetDefaultSettings(&settings);
    settings.FX = 0;
    skin_ = new kindtest::TestSkin();
    gui_ = GuiManager::Create();
    gui_->SetResourceProvider(skin_);
    resources_ = new PageResources(gui_);
}

// Reverse order of creation: the resources use the manager, and the manager uses the skin.
WebTestHost::~WebTestHost()
{
    resources_->Release();
    gui_->Release();
    skin_->Release();
}

// Only notes the command and does not run it, so a test sees what was posted without its effects.
int WebTestHost::Post(int cmd, intptr_t arg)
{
    posted.push_back({cmd, arg});
    return 0;
}

// snprintf returns the full length even when it cuts the text, so a path that just fills the
// buffer without its null counts as failure.
int WebTestHost::GetRegistryPath(char* buffer, int size)
{
    return std::snprintf(buffer, size, "%s", key_.Path()) < size ? 0 : -1;
}

// A size of zero or less gives null. Only blocks really handed out are counted, so OpenBlocks()
// returns to 0 once all of them have been freed.
void* WebTestHost::Alloc(int size)
{
    void* block = size > 0 ? HeapAlloc(GetProcessHeap(), 0, size) : nullptr;
    blocks_ += block != nullptr;
    return block;
}

// Null or a block the heap refuses gives -1 and leaves the count alone.
int WebTestHost::Free(void* block)
{
    if (!block || !HeapFree(GetProcessHeap(), 0, block)) {
        return -1;
    }
    --blocks_;
    return 0;
}

// The copy comes from Alloc, so it is counted and has to go back through Free.
char* WebTestHost::StrDup(const char* text)
{
    if (!text) {
        return nullptr;
    }
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(Alloc(static_cast<int>(n)));
    if (copy) {
        std::memcpy(copy, text, n);
    }
    return copy;
}

// The condition is tested before the time, so it gets one look even with a limit of 0. The
// unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= limitMs) {
            return false;
        }
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // Sleeps until a message arrives or 20 ms have passed. The timeout matters for conditions
        // that bring no message, such as a log file written by another process.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

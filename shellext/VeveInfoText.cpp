// The info tip's text: the loop's summary from Pellam's loop store and the file's size.
#include <windows.h>

#include "common/Raii.h"
#include "common/Text.h"
#include "loopfiles/IVeveStore.h"
#include "shellext/VeveInfoText.h"

// Asks the loop store for a file's length and window count, adds the file's size and formats the
// three into one text. BuildVeveInfoText loads the store's library for the duration of one call,
// makes a store, reads the file's information and then releases both. The size comes from a
// separate opening of the file and passes through FormatFileSize64, which picks the unit.
struct IHost;

namespace {

typedef int(WINAPI* CreateVeveStoreFn)(IHost* host, IVeveStore** out);
typedef int(WINAPI* DestroyVeveStoreFn)(IVeveStore* store);

// Pellam.dll and the common library it imports are looked for beside this module, wherever the process that
// loaded it (the shell) was started from; both are let go again after each text.
class LoopStoreLibrary {
public:
    // Any step that fails leaves create_ and destroy_ null, so the caller needs to test only these
    // two.
    LoopStoreLibrary()
    {
        HMODULE self = nullptr;
        char path[MAX_PATH];
        // The address of a function in this module identifies the module itself. The reference
        // count is left alone, so no FreeLibrary is owed for `self`.
        if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<const char*>(&FormatFileSize64), &self)) {
            return;
        }
        DWORD n = GetModuleFileNameA(self, path, sizeof path);
        if (n == 0 || n >= sizeof path) {
            return;
        }
        char* slash = strrchr(path, '\\');
        // The file name after the last backslash is overwritten in place. The room runs from there
        // to the end of `path`, and any result other than 10, the length of the new name, gives
        // up.
        if (!slash || FormatText(slash + 1, static_cast<int>(path + sizeof path - slash - 1), "Pellam.dll") !=
                          static_cast<int>(strlen("Pellam.dll"))) {
            return;
        }
        // The altered search path makes Windows look for the library's own imports in its folder;
        // it needs the full path built above.
        module_ = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module_) {
            // The entry points are taken by ordinal, 1 to create and 2 to destroy. The casts are
            // unchecked, so the typedefs must match them.
            create_ = reinterpret_cast<CreateVeveStoreFn>(GetProcAddress(module_, MAKEINTRESOURCEA(1)));
            destroy_ = reinterpret_cast<DestroyVeveStoreFn>(GetProcAddress(module_, MAKEINTRESOURCEA(2)));
        }
    }
    ~LoopStoreLibrary()
    {
        if (module_) {
            FreeLibrary(module_);
        }
    }
    // A copy would free the same module twice.
    LoopStoreLibrary(const LoopStoreLibrary&) = delete;
    LoopStoreLibrary& operator=(const LoopStoreLibrary&) = delete;

    CreateVeveStoreFn create_ = nullptr;
    DestroyVeveStoreFn destroy_ = nullptr;

private:
    HMODULE module_ = nullptr;
};

// 0 when the file cannot be opened. The 64-bit size keeps files of 2 GiB and more right.
unsigned long long FileSizeOf(const char* path)
{
    // Sharing reads, writes and deletion lets a file be measured while others have it open.
    UniqueHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) {
        return 0;
    }
    return static_cast<unsigned long long>(size.QuadPart);
}

}  // namespace

int FormatFileSize64(unsigned long long size, char* buf, int len)
{
    if (size < 1024) {
        FormatText(buf, len, "%d bytes", static_cast<int>(size));
    } else if (size < 0x100000) {
        // The shift truncates, so 1048575 gives 1023 KB, while the larger units round: 1073741823
        // gives 1024.0 MB.
        FormatText(buf, len, "%d KB", static_cast<int>(size >> 10));
    } else if (size < 0x40000000) {
        FormatText(buf, len, "%.1f MB", static_cast<double>(size) / 1048576.0);
    } else {
        FormatText(buf, len, "%.2f GB", static_cast<double>(size) / 1073741824.0);
    }
    return 0;
}

int FormatFileSize(unsigned size, char* buf, int len)
{
    return FormatFileSize64(size, buf, len);
}

int BuildVeveInfoText(const char* path, char* buf, int len)
{
    if (!path || !buf || len < 1) {
        return -1;
    }
    buf[0] = '\0';
    LoopStoreLibrary pellam;
    IVeveStore* store = nullptr;
    if (!pellam.create_ || !pellam.destroy_ || pellam.create_(nullptr, &store) != 0 || !store) {
        return -1;
    }
    // Runs before the destructor of `pellam`, which was declared earlier; the store must be
    // destroyed while its library is still loaded.
    defer { pellam.destroy_(store); };
    VeveFileInfo info{};
    if (store->GetVeveFileInfo(path, &info) != 0) {
        return -1;
    }
    char size[32];
    FormatFileSize64(FileSizeOf(path), size, sizeof size);
    FormatText(buf, len, "Veve size: %.1f screens\nWindows: %d\nSize: %s", info.length, info.windowCount, size);
    return 0;
}

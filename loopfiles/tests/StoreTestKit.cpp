// The loop store's test host, environment, byte builder and file helpers.
#include <windows.h>

#include "StoreTestKit.h"

#include <cstdio>
#include <cstring>

#include "common/Text.h"
#include "host/Commands.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

StoreTestHost::StoreTestHost(bool withVideo) : services_(this)
{
    InitializeCriticalSection(&lock_);
    mainThreadId = GetCurrentThreadId();
    enabled = true;
    mode = 1;
    interactive = true;
    windowServices = &services_;
    // Without a usable device the host still works: video stays null, and the destructor then has
    // nothing to release.
    if (withVideo && CreateVideoDevice(&video) != 0) {
        video = nullptr;
    }
}

StoreTestHost::~StoreTestHost()
{
    if (video) {
        video->Release();
    }
    DeleteCriticalSection(&lock_);
}

int StoreTestHost::Post(int cmd, intptr_t arg)
{
    // A refused command leaves its argument unread and unfreed.
    if (cmd != CmdSetBusyText) {
        return -1;
    }
    auto* holder = reinterpret_cast<BusyTextHolder*>(arg);
    EnterCriticalSection(&lock_);
    busy_.push_back(holder->text ? holder->text : "");
    LeaveCriticalSection(&lock_);
    // On success the host owns both blocks. They must come from its Alloc or StrDup, since Free
    // hands them to the C heap; the text was copied into the list above.
    Free(holder->text);
    Free(holder);
    return 0;
}

std::vector<std::string> StoreTestHost::BusyTexts()
{
    EnterCriticalSection(&lock_);
    std::vector<std::string> copy = busy_;
    LeaveCriticalSection(&lock_);
    return copy;
}

IVeveModel* StoreTestHost::CreateVeveModel()
{
    IVeveModel* model = nullptr;
    return NewVeveModel(&model) == 0 ? model : nullptr;
}

int TestEnvironment::GetTempFolder(char* buffer, int size)
{
    CopyText(buffer, size, temp_.c_str());
    return 0;
}

int TestEnvironment::GetDocumentsFolder(char* buffer, int size)
{
    if (documents.empty()) {
        return StoreEnvironment::GetDocumentsFolder(buffer, size);
    }
    // The NUL needs room too: 259 characters fit a buffer of 260, while 260 are refused rather
    // than cut.
    if (static_cast<int>(documents.size()) >= size) {
        return -1;
    }
    CopyText(buffer, size, documents.c_str());
    return 0;
}

bool TestEnvironment::WriteBytes(HANDLE file, const void* bytes, DWORD size)
{
    // A write that would pass the budget is refused whole and not counted. With a budget of 10 and
    // 6 written, 4 more bytes pass and 5 fail.
    if (failAfterBytes >= 0 && written + size > failAfterBytes) {
        return false;
    }
    written += size;
    return StoreEnvironment::WriteBytes(file, bytes, size);
}

LoopBytes& LoopBytes::Raw(const void* bytes, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), p, p + size);
    return *this;
}

LoopBytes& LoopBytes::U16(uint16_t v)
{
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return Raw(b, 2);
}

LoopBytes& LoopBytes::U32(uint32_t v)
{
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return Raw(b, 4);
}

// Version 0 has no version field, so its header follows at offset 4; a version after the filler
// moves it to 8, one at offset 2 to 6.
LoopBytes& LoopBytes::Start(int version, bool atTwo)
{
    Text("LP");
    if (atTwo) {
        return U32(static_cast<uint32_t>(version));
    }
    U16(0);
    return version == 0 ? *this : U32(static_cast<uint32_t>(version));
}

LoopBytes& LoopBytes::Header(int version, uint32_t lengthPx, int32_t positionPx, uint32_t count,
                             uint32_t savedWidth, uint32_t savedHeight)
{
    U32(lengthPx).I32(positionPx).U32(count);
    if (version >= 2) {
        U32(0);
    }
    if (version >= 3) {
        U32(savedWidth).U32(savedHeight);
    }
    return *this;
}

LoopBytes& LoopBytes::Record(int version, const int32_t rect[4], const char* title, const char* handlerClass,
                             const char* state, const std::vector<uint8_t>& image, const std::vector<uint8_t>* data)
{
    for (int i = 0; i < 4; ++i) {
        I32(rect[i]);
    }
    const char* texts[3] = {title, handlerClass, state};
    for (const char* t : texts) {
        // The length with its NUL has to fit 16 bits. A null text stores 0 and no bytes, an empty
        // one stores 1 and a lone NUL.
        U16(static_cast<uint16_t>(t ? strlen(t) + 1 : 0));
    }
    U16(0).U32(static_cast<uint32_t>(image.size()));
    if (version >= 1) {
        U32(2).U32(0x800);
    }
    for (const char* t : texts) {
        if (t) {
            Raw(t, strlen(t) + 1);
        }
    }
    Raw(image.data(), image.size());
    if (version >= 2) {
        U32(data ? static_cast<uint32_t>(data->size()) : 0);
        if (data) {
            Raw(data->data(), data->size());
        }
    }
    return *this;
}

std::string MakeTestFolder(const char* name)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char folder[MAX_PATH];
    // GetTempPathA ends its path with a backslash. The process id keeps test programs running side
    // by side apart; within one process the same name gives the same folder, emptied again.
    FormatText(folder, sizeof folder, "%smw_loopfiles_%s_%lu", temp, name, GetCurrentProcessId());
    RemoveTree(folder);
    CreateDirectoryA(folder, nullptr);
    return folder;
}

namespace {

// The encoder may deliver a picture in several pieces, so each call adds to the vector.
void Append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> Pixels(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    return rgb;
}

}  // namespace

std::vector<uint8_t> MakePng(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> out, rgb = Pixels(width, height, r, g, b);
    stbi_write_png_to_func(Append, &out, width, height, 3, rgb.data(), width * 3);
    return out;
}

std::vector<uint8_t> MakeJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> out, rgb = Pixels(width, height, r, g, b);
    stbi_write_jpg_to_func(Append, &out, width, height, 3, rgb.data(), 90);
    return out;
}

// The loop file format: the readers of versions 0 to 3 and the writer of version 3.
#include <windows.h>

#include "loopfiles/VeveFile.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/RefCounted.h"
#include "common/Text.h"
#include "loopfiles/StoreEnvironment.h"
#include "veve/IVeveModel.h"
#include "video/IVideoSurface.h"

namespace {

const uint32_t kCopyBlock = 4096;
// The name prefix of the data files unpacked from loop files.
const char kDataFilePrefix[] = "lpd";
// Texts longer than this do not fit their 16-bit stored length with the NUL.
const size_t kMaxStoredText = 65534;
const uint32_t kImageFormatJpeg = 2;
const uint32_t kImageFlagsQualityBad = 0x800;
const uint32_t kCurrentVersion = 3;
// The largest data file a loop takes along: its length is a 32-bit field, and this process is 32-bit.
const int kUniqueNameTries = 1000;

uint32_t U32(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

int32_t I32(const uint8_t* b)
{
    return static_cast<int32_t>(U32(b));
}

uint16_t U16(const uint8_t* b)
{
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

void PutU32(uint8_t* b, uint32_t v)
{
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}

void PutU16(uint8_t* b, uint16_t v)
{
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}

// A whole number of pixels kept inside 32 bits.
int32_t InPixelRange(double v)
{
    if (!(v == v)) {
        return 0;
    }
    if (v > 2147483647.0) {
        return 2147483647;
    }
    if (v < -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

// A loop value times the screen size, truncated towards zero and kept inside 32 bits.
int32_t ToPixels(double units, int screen) { return InPixelRange(std::trunc(units * screen)); }

// A window edge in pixels. Loop values made from whole pixels come back from their doubles a hair off the
// integer, and edges left and right of the Veve's zero would truncate towards each other: either way a window
// would be written a pixel narrower than it is. Each edge goes down to its pixel instead.
int32_t EdgeToPixels(double units, int screen)
{
    const double v = units * screen;
    const double nearest = std::round(v);
    return InPixelRange(std::fabs(v - nearest) < 1e-6 ? nearest : std::floor(v));
}

bool InLoopRange(double v)
{
    return std::isfinite(v) && std::fabs(v) <= kMaxLoopScreens;
}

// The whole stored text of one window, or false when it is unset or too long to store.
bool ReadEntryText(IVeveWindow* entry, int (IVeveWindow::*get)(char*, int), std::vector<char>* text)
{
    text->assign(kMaxStoredText + 2, '\0');
    if ((entry->*get)(text->data(), static_cast<int>(text->size())) != 0) {
        return false;
    }
    return std::strlen(text->data()) <= kMaxStoredText;
}

}  // namespace

LoopFileIn::~LoopFileIn()
{
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
    }
}

bool LoopFileIn::Open(const char* path)
{
    if (!path) {
        return false;
    }
    file_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_, &size) || size.QuadPart < 0) {
        return false;
    }
    size_ = static_cast<uint64_t>(size.QuadPart);
    position_ = 0;
    return true;
}

bool LoopFileIn::Read(void* out, uint64_t size)
{
    if (file_ == INVALID_HANDLE_VALUE || size > Remaining()) {
        return false;
    }
    auto* p = static_cast<uint8_t*>(out);
    while (size > 0) {
        DWORD chunk = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
        DWORD got = 0;
        if (!ReadFile(file_, p, chunk, &got, nullptr) || got == 0) {
            return false;
        }
        p += got;
        size -= got;
        position_ += got;
    }
    return true;
}

bool LoopFileIn::Seek(uint64_t offset)
{
    if (file_ == INVALID_HANDLE_VALUE || offset > size_) {
        return false;
    }
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) {
        return false;
    }
    position_ = offset;
    return true;
}

bool LoopFileIn::Skip(uint64_t size)
{
    return size <= Remaining() && Seek(position_ + size);
}

bool LoopFileOut::Write(const void* bytes, uint64_t size)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        DWORD chunk = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
        if (!env_->WriteBytes(file_, p, chunk)) {
            return false;
        }
        p += chunk;
        size -= chunk;
        position_ += chunk;
    }
    return true;
}

bool LoopFileOut::Patch(uint64_t offset, uint32_t value)
{
    uint8_t b[4];
    PutU32(b, value);
    LARGE_INTEGER at, end;
    at.QuadPart = static_cast<LONGLONG>(offset);
    end.QuadPart = static_cast<LONGLONG>(position_);
    return SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) && env_->WriteBytes(file_, b, 4) &&
           SetFilePointerEx(file_, end, nullptr, FILE_BEGIN);
}

int VeveFile::ReadHeaderFields(const uint8_t* b, VeveFileHeader* header)
{
    header->lengthPx = U32(b);
    header->positionPx = I32(b + 4);
    header->windowCount = U32(b + 8);
    return 0;
}

int VeveFile::ReadHeader(LoopFileIn* in, VeveFileHeader* header)
{
    uint8_t bytes[24];
    *header = VeveFileHeader();
    if (!in->Read(bytes, HeaderSize()) || ReadHeaderFields(bytes, header) != 0) {
        return -1;
    }
    // A count the rest of the file cannot hold is refused before a single record is made for it.
    if (header->windowCount > kMaxWindowCount || header->windowCount > in->Remaining() / MinimumRecordSize()) {
        return -1;
    }
    if (!InLoopRange(double(header->lengthPx) / width_) || !InLoopRange(double(header->positionPx) / width_)) {
        return -1;
    }
    return 0;
}

int VeveFile::ReadWindow(LoopFileIn* in, IVeveWindow* entry, StoreEnvironment* env)
{
    uint8_t fixed[36];
    if (!in->Read(fixed, RecordFixedSize())) {
        return -1;
    }
    const double rect[4] = {double(I32(fixed)) / width_, double(I32(fixed + 4)) / height_,
                            double(I32(fixed + 8)) / width_, double(I32(fixed + 12)) / height_};
    for (double v : rect) {
        if (!InLoopRange(v)) {
            return -1;
        }
    }
    if (rect[2] < rect[0] || rect[3] < rect[1]) {
        return -1;
    }
    entry->SetRect(rect);

    const uint32_t lengths[3] = {U16(fixed + 16), U16(fixed + 18), U16(fixed + 20)};
    const uint32_t total = lengths[0] + lengths[1] + lengths[2];
    if (total == 0 || total > in->Remaining()) {
        return -1;
    }
    int (IVeveWindow::*const setters[3])(const char*) = {&IVeveWindow::SetTitle, &IVeveWindow::SetHandlerClass,
                                                         &IVeveWindow::SetStateText};
    std::string text;
    for (int i = 0; i < 3; ++i) {
        if (lengths[i] == 0) {
            continue;
        }
        text.assign(lengths[i], '\0');
        if (!in->Read(&text[0], lengths[i])) {
            return -1;
        }
        // The stored NUL may be missing or elsewhere: the text ends inside its own length whatever the file says.
        text[lengths[i] - 1] = '\0';
        (entry->*setters[i])(text.c_str());
    }

    const uint32_t imageBytes = U32(fixed + 24);
    if (imageBytes > kMaxImageBytes || imageBytes > in->Remaining()) {
        return -1;
    }
    if (imageBytes > 0) {
        std::vector<uint8_t> image(imageBytes);
        if (!in->Read(image.data(), imageBytes)) {
            return -1;
        }
        // A thumbnail that does not pass or decode costs the window its picture, not the loop.
        ThumbnailCodec* codec = env->GetCodec();
        if (IVideoSurface* surface = codec ? codec->Decode(image.data(), image.size()) : nullptr) {
            entry->SetThumbnail(surface);
            surface->Release();
        }
    }
    return ReadTrailer(in, entry, env);
}

int VeveFile::WriteWindow(LoopFileOut*, IVeveWindow*, StoreEnvironment*)
{
    return -1;
}

int VeveFile::WriteHeader(LoopFileOut*, IVeveModel*, uint32_t)
{
    return -1;
}

int VeveFileV2::ReadHeaderFields(const uint8_t* b, VeveFileHeader* header)
{
    VeveFileV1::ReadHeaderFields(b, header);
    header->reserved = U32(b + 12);
    return 0;
}

int VeveFileV2::ReadTrailer(LoopFileIn* in, IVeveWindow* entry, StoreEnvironment* env)
{
    uint8_t count[4];
    if (!in->Read(count, 4)) {
        return -1;
    }
    uint32_t dataBytes = U32(count);
    if (dataBytes == 0) {
        return 0;
    }
    if (dataBytes > in->Remaining()) {
        return -1;
    }
    char folder[MAX_PATH], name[MAX_PATH];
    HANDLE file = INVALID_HANDLE_VALUE;
    if (env->GetTempFolder(folder, sizeof folder) == 0) {
        CreateDirectoryA(folder, nullptr);  // an existing folder is fine
        file = CreateUniqueFile(folder, kDataFilePrefix, name, sizeof name);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return in->Skip(dataBytes) ? 0 : -1;
    }
    uint8_t block[kCopyBlock];
    bool written = true;
    uint32_t left = dataBytes;
    while (left > 0) {
        uint32_t chunk = left < kCopyBlock ? left : kCopyBlock;
        if (!in->Read(block, chunk)) {
            CloseHandle(file);
            DeleteFileA(name);
            return -1;
        }
        DWORD put = 0;
        if (written && (!WriteFile(file, block, chunk, &put, nullptr) || put != chunk)) {
            written = false;  // a full disk: the loop is read without this window's documents
        }
        left -= chunk;
    }
    if (!CloseHandle(file) || !written) {
        DeleteFileA(name);
        return 0;
    }
    entry->SetDataFile(name);
    return 0;
}

int VeveFileV3::ReadHeaderFields(const uint8_t* b, VeveFileHeader* header)
{
    VeveFileV2::ReadHeaderFields(b, header);
    header->savedWidth = U32(b + 16);
    header->savedHeight = U32(b + 20);
    if (header->savedWidth < 1 || header->savedWidth > kMaxSavedScreenSide || header->savedHeight < 1 ||
        header->savedHeight > kMaxSavedScreenSide) {
        return -1;
    }
    width_ = static_cast<int>(header->savedWidth);
    height_ = static_cast<int>(header->savedHeight);
    return 0;
}

int VeveFileV3::WriteHeader(LoopFileOut* out, IVeveModel* model, uint32_t windowCount)
{
    uint8_t b[30] = {'L', 'P'};
    PutU32(b + 2, kCurrentVersion);
    double length = std::trunc(model->GetLength() * width_);
    PutU32(b + 6, length > 0 && length < 4294967295.0 ? static_cast<uint32_t>(length) : 0);
    PutU32(b + 10, static_cast<uint32_t>(ToPixels(model->GetPosition(), width_)));
    PutU32(b + 14, windowCount);
    PutU32(b + 18, 0);
    PutU32(b + 22, static_cast<uint32_t>(width_));
    PutU32(b + 26, static_cast<uint32_t>(height_));
    return out->Write(b, sizeof b) ? 0 : -1;
}

int VeveFileV3::WriteWindow(LoopFileOut* out, IVeveWindow* entry, StoreEnvironment* env)
{
    std::vector<char> title, handler;
    const char* state = entry->GetStateText();
    if (!ReadEntryText(entry, &IVeveWindow::GetTitle, &title) ||
        !ReadEntryText(entry, &IVeveWindow::GetHandlerClass, &handler) || !state) {
        return -1;
    }
    const size_t lengths[3] = {std::strlen(title.data()) + 1, std::strlen(handler.data()) + 1,
                               std::strlen(state) + 1};
    if (lengths[2] > kMaxStoredText + 1) {
        return -1;
    }
    std::vector<uint8_t> image;
    ThumbnailCodec* codec = env->GetCodec();
    IVideoSurface* thumbnail = entry->GetThumbnail();
    if (!thumbnail || !codec || !codec->Encode(thumbnail, &image, &thumbnailRows_) || image.size() > kMaxImageBytes) {
        image.clear();
    }

    double rect[4] = {};
    entry->GetRect(rect);
    std::vector<uint8_t> record(36 + lengths[0] + lengths[1] + lengths[2]);
    uint8_t* b = record.data();
    PutU32(b, static_cast<uint32_t>(EdgeToPixels(rect[0], width_)));
    PutU32(b + 4, static_cast<uint32_t>(EdgeToPixels(rect[1], height_)));
    PutU32(b + 8, static_cast<uint32_t>(EdgeToPixels(rect[2], width_)));
    PutU32(b + 12, static_cast<uint32_t>(EdgeToPixels(rect[3], height_)));
    for (int i = 0; i < 3; ++i) {
        PutU16(b + 16 + 2 * i, static_cast<uint16_t>(lengths[i]));
    }
    PutU16(b + 22, 0);
    PutU32(b + 24, static_cast<uint32_t>(image.size()));
    PutU32(b + 28, kImageFormatJpeg);
    PutU32(b + 32, kImageFlagsQualityBad);
    uint8_t* p = b + 36;
    const char* const texts[3] = {title.data(), handler.data(), state};
    for (const char* text : texts) {
        size_t n = std::strlen(text) + 1;
        std::memcpy(p, text, n);
        p += n;
    }
    if (!out->Write(record.data(), record.size()) || !out->Write(image.data(), image.size())) {
        return -1;
    }

    // dataBytes goes in once the copy is done, so that a data file that ends early or cannot be read to its end
    // still leaves a count that matches the bytes that follow.
    const uint64_t countAt = out->Position();
    const uint8_t zero[4] = {};
    if (!out->Write(zero, 4)) {
        return -1;
    }
    char path[MAX_PATH];
    if (entry->GetDataFile(path, sizeof path) != 0 || !path[0]) {
        return 0;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    // The count field cannot tell more: a larger data file would go in cut, and the pack could not be unpacked.
    const uint64_t kMaxDataBytes = env->GetMaxDataBytes();
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || static_cast<uint64_t>(size.QuadPart) > kMaxDataBytes) {
        CloseHandle(file);
        char line[MAX_PATH + 120];
        FormatText(line, sizeof line, "Loop save: the documents of window '%s' are too large; saved without them",
                   title.data());
        env->Note(line);
        return 0;
    }
    uint8_t block[kCopyBlock];
    uint64_t copied = 0;
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        DWORD want = copied + kCopyBlock > kMaxDataBytes ? static_cast<DWORD>(kMaxDataBytes - copied) : kCopyBlock;
        if (want == 0 || !ReadFile(file, block, want, &got, nullptr) || got == 0) {
            break;
        }
        if (!out->Write(block, got)) {
            ok = false;
            break;
        }
        copied += got;
    }
    CloseHandle(file);
    if (!ok) {
        return -1;
    }
    return copied == 0 || out->Patch(countAt, static_cast<uint32_t>(copied)) ? 0 : -1;
}

HANDLE CreateUniqueFile(const char* folder, const char* prefix, char* name, int size)
{
    // This process's id and a counter of its own: unlike GetTempFileName, which tries names from the same start
    // every time and so slows down with every file already there, a name costs one try; a name left behind by an
    // earlier process of the same id only moves the counter on.
    static volatile LONG counter = 0;
    for (int tries = 0; tries < kUniqueNameTries; ++tries) {
        const LONG n = InterlockedIncrement(&counter);
        if (FormatText(name, size, "%s\\%s%lX-%lX.tmp", folder, prefix, GetCurrentProcessId(),
                       static_cast<unsigned long>(n)) >= size - 1) {
            break;
        }
        HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    name[0] = '\0';
    return INVALID_HANDLE_VALUE;
}

std::unique_ptr<VeveFile> OpenVeveFile(LoopFileIn* in, int screenWidth, int screenHeight)
{
    uint8_t start[8] = {};
    const uint64_t size = in->Size();
    if (size < 6 || !in->Seek(0) || !in->Read(start, size < 8 ? size : 8)) {
        return nullptr;
    }
    if (start[0] != 'L' || start[1] != 'P') {
        return nullptr;
    }
    uint32_t version = U32(start + 2);
    uint64_t header = 6;
    if (version > 3) {
        if (size < 8) {
            return nullptr;
        }
        version = U32(start + 4);
        header = 8;
        if (version >= 100) {
            version = 0;
            header = 4;
        } else if (version > 3) {
            return nullptr;
        }
    }
    if (!in->Seek(header)) {
        return nullptr;
    }
    std::unique_ptr<VeveFile> file;
    switch (version) {
    case 0: file.reset(new VeveFileV0(screenWidth, screenHeight)); break;
    case 1: file.reset(new VeveFileV1(screenWidth, screenHeight)); break;
    case 2: file.reset(new VeveFileV2(screenWidth, screenHeight)); break;
    default: file.reset(new VeveFileV3(screenWidth, screenHeight)); break;
    }
    return file;
}

void VeveNameFromPath(const char* path, char* name, int size)
{
    if (!name || size < 1) {
        return;
    }
    name[0] = '\0';
    if (!path) {
        return;
    }
    const char* start = std::strrchr(path, '\\');
    if (!start) {
        start = std::strrchr(path, '/');
    }
    start = start ? start + 1 : path;
    // The whole file name but its loop extension: a name cut short (at a dot inside it, or at a length) would
    // lead a later Save of the loop to another file.
    size_t n = std::strlen(start);
    if (n >= 3 && lstrcmpiA(start + n - 3, ".lp") == 0) {
        n -= 3;
    }
    if (n > static_cast<size_t>(size - 1)) {
        n = static_cast<size_t>(size - 1);
    }
    std::memcpy(name, start, n);
    name[n] = '\0';
}

bool IsWritableWindow(IVeveWindow* entry)
{
    std::vector<char> text;
    const char* state = entry->GetStateText();
    return entry->IsPresent() && state && std::strlen(state) <= kMaxStoredText &&
           ReadEntryText(entry, &IVeveWindow::GetTitle, &text) &&
           ReadEntryText(entry, &IVeveWindow::GetHandlerClass, &text);
}

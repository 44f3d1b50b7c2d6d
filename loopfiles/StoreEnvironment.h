#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

struct IHost;
struct IVideoSurface;

// Turns loop-file thumbnails into video surfaces and back. The reader hands it bytes from a loop file, so
// Decode must refuse anything but a PNG or JPEG of sane dimensions before it decodes a single pixel.
class ThumbnailCodec {
public:
    virtual ~ThumbnailCodec() = default;
    // A new surface with one reference, or null (not an image, too large, undecodable, no video device).
    virtual IVideoSurface* Decode(const uint8_t* bytes, size_t size) = 0;
    // The surface as a JPEG; false (and out empty) when it cannot be encoded. The surface's rows are read into
    // rows first, memory that a caller coding many thumbnails keeps from one call to the next.
    virtual bool Encode(IVideoSurface* surface, std::vector<uint8_t>* out, std::vector<uint8_t>* rows) = 0;
};

// The largest thumbnail side and area a loop file may carry: a 10 MiB image could otherwise announce
// dimensions that decode to gigabytes in this 32-bit process.
const int kMaxThumbnailSide = 8192;
const int64_t kMaxThumbnailPixels = 16 * 1024 * 1024;

// Whether the bytes start like a PNG or a JPEG whose announced size passes the limits above; the size goes out.
bool CheckThumbnailImage(const uint8_t* bytes, size_t size, int* width, int* height);

// The JPEG and PNG codec over the host's video device (none: no thumbnails are read or written).
ThumbnailCodec* NewImageCodec(IHost* host);

// What the store takes from its surroundings. The defaults are the running system's; tests replace single
// operations (screen size, folders, the relaunch limit, failing writes).
class StoreEnvironment {
public:
    explicit StoreEnvironment(IHost* host);
    virtual ~StoreEnvironment();
    StoreEnvironment(const StoreEnvironment&) = delete;
    StoreEnvironment& operator=(const StoreEnvironment&) = delete;

    // The screen size loop files are converted with; false when there is no usable screen.
    virtual bool GetScreenSize(int* width, int* height);
    // The folder of the program's temporary files (data files of loops); -1 when it does not fit.
    virtual int GetTempFolder(char* buffer, int size);
    // The user's documents folder; -1 when the shell has none or it does not fit.
    virtual int GetDocumentsFolder(char* buffer, int size);
    // How long a relaunch may take before it is abandoned.
    virtual DWORD GetRelaunchLimit();
    // How long the capture of one window may take; a window that overruns it is saved without its state.
    virtual DWORD GetCaptureLimit();
    // A line for whoever follows the program's debug output: what the store left out and why.
    virtual void Note(const char* text);
    // The largest window data file a loop file can hold (its count is a 32-bit field read as signed by some).
    virtual uint64_t GetMaxDataBytes();
    // One write of a loop file being saved.
    virtual bool WriteBytes(HANDLE file, const void* bytes, DWORD size);
    virtual ThumbnailCodec* GetCodec();

private:
    ThumbnailCodec* codec_;
};

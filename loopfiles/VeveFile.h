#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

struct IVeveModel;
struct IVeveWindow;
class StoreEnvironment;

// Bounded reading of one loop file: every read is checked against the bytes the file really has left, so no
// count or length taken from the file can make the reader allocate or wait for more than is there.
class LoopFileIn {
public:
    LoopFileIn() = default;
    ~LoopFileIn();
    LoopFileIn(const LoopFileIn&) = delete;
    LoopFileIn& operator=(const LoopFileIn&) = delete;

    bool Open(const char* path);
    bool Read(void* out, uint64_t size);
    bool Skip(uint64_t size);
    bool Seek(uint64_t offset);
    uint64_t Remaining() const { return size_ - position_; }
    uint64_t Size() const { return size_; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};

// Writing of a loop file; every write goes through the environment and is checked.
class LoopFileOut {
public:
    LoopFileOut(HANDLE file, StoreEnvironment* env) : file_(file), env_(env) {}
    bool Write(const void* bytes, uint64_t size);
    bool Patch(uint64_t offset, uint32_t value);
    uint64_t Position() const { return position_; }

private:
    HANDLE file_;
    StoreEnvironment* env_;
    uint64_t position_ = 0;
};

// The header fields of every version (those a version lacks stay 0).
struct VeveFileHeader {
    uint32_t lengthPx = 0;
    int32_t positionPx = 0;
    uint32_t windowCount = 0;
    uint32_t reserved = 0;
    uint32_t savedWidth = 0;
    uint32_t savedHeight = 0;
};

// The largest loop a file may describe, in screens along and across: far beyond any real loop, near enough
// that pixel conversions of what is read stay well inside 32 bits.
const double kMaxLoopScreens = 10000.0;
const uint32_t kMaxWindowCount = 10000;
const uint32_t kMaxImageBytes = 0xA00000;
// The largest saved screen side a file may give.
const uint32_t kMaxSavedScreenSide = 32767;

// One open loop file and the screen size it converts with. One class per version; each reads as the one before
// it and then its own additions. Only the current version writes.
class VeveFile {
public:
    VeveFile(int screenWidth, int screenHeight) : width_(screenWidth), height_(screenHeight) {}
    virtual ~VeveFile() = default;

    virtual int Version() = 0;
    // Reads one record into the entry; -1 when the record is malformed or the file ends inside it.
    virtual int ReadWindow(LoopFileIn* in, IVeveWindow* entry, StoreEnvironment* env);
    virtual int WriteWindow(LoopFileOut* out, IVeveWindow* entry, StoreEnvironment* env);
    // -1 for a short header, more windows than allowed or than the rest of the file can hold, or an unusable
    // saved screen size.
    virtual int ReadHeader(LoopFileIn* in, VeveFileHeader* header);
    virtual int WriteHeader(LoopFileOut* out, IVeveModel* model, uint32_t windowCount);

    int ScreenWidth() const { return width_; }
    int ScreenHeight() const { return height_; }

protected:
    // The fixed part of a record: its size, and the fields read from it.
    struct Record {
        int32_t rect[4];
        uint16_t lengths[3];
        uint32_t imageBytes;
    };
    virtual uint32_t RecordFixedSize() { return 28; }
    virtual uint32_t MinimumRecordSize() { return RecordFixedSize() + 1; }
    virtual uint32_t HeaderSize() { return 12; }
    virtual int ReadHeaderFields(const uint8_t* bytes, VeveFileHeader* header);
    // What follows the thumbnail (versions with data files read them here).
    virtual int ReadTrailer(LoopFileIn* in, IVeveWindow* entry, StoreEnvironment* env) { return 0; }

    int width_;
    int height_;
};

class VeveFileV0 : public VeveFile {
public:
    using VeveFile::VeveFile;
    int Version() override { return 0; }
};

class VeveFileV1 : public VeveFileV0 {
public:
    using VeveFileV0::VeveFileV0;
    int Version() override { return 1; }

protected:
    uint32_t RecordFixedSize() override { return 36; }
};

class VeveFileV2 : public VeveFileV1 {
public:
    using VeveFileV1::VeveFileV1;
    int Version() override { return 2; }

protected:
    uint32_t MinimumRecordSize() override { return RecordFixedSize() + 1 + 4; }
    uint32_t HeaderSize() override { return 16; }
    int ReadHeaderFields(const uint8_t* bytes, VeveFileHeader* header) override;
    int ReadTrailer(LoopFileIn* in, IVeveWindow* entry, StoreEnvironment* env) override;
};

class VeveFileV3 : public VeveFileV2 {
public:
    using VeveFileV2::VeveFileV2;
    int Version() override { return 3; }
    int WriteWindow(LoopFileOut* out, IVeveWindow* entry, StoreEnvironment* env) override;
    int WriteHeader(LoopFileOut* out, IVeveModel* model, uint32_t windowCount) override;

protected:
    uint32_t HeaderSize() override { return 24; }
    // The saved screen size replaces the current one for every conversion that follows.
    int ReadHeaderFields(const uint8_t* bytes, VeveFileHeader* header) override;

private:
    // The rows of the thumbnail being coded, kept from one window to the next: a full-screen picture is
    // megabytes, and fresh memory for every window cost more than its coding.
    std::vector<uint8_t> thumbnailRows_;
};

// Finds the file's version from its first bytes and leaves the file at its header. Null for a file without
// the mark, too short to tell, or of a version this reader does not know. The current screen size converts the
// versions that saved none.
std::unique_ptr<VeveFile> OpenVeveFile(LoopFileIn* in, int screenWidth, int screenHeight);

// The loop name of a file path: the whole file name without its folder and its ".lp", cut only to the buffer.
void VeveNameFromPath(const char* path, char* name, int size);

// A new empty file of a name of its own in the folder ("<prefix><process>-<counter>.tmp"), open for writing, its
// path in name; INVALID_HANDLE_VALUE (and name empty) when none could be made. Each name costs one try.
HANDLE CreateUniqueFile(const char* folder, const char* prefix, char* name, int size);

// Whether an entry goes into a written file: present, with a title, a handler class and a state text that
// each fit the format's 16-bit lengths.
bool IsWritableWindow(IVeveWindow* entry);

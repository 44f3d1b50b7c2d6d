#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/IHost.h"
#include "loopfiles/StoreEnvironment.h"
#include "loopfiles/VeveStore.h"
#include "testsupport/StandInHost.h"
#include "testsupport/StandInWindowServices.h"
#include "testsupport/TestFiles.h"
#include "veve/IVeveModel.h"
#include "video/IVideoDevice.h"

// A host with what the loop store asks of one: new loop models, window services whose busy texts are noted,
// and optionally the real video device (for thumbnails).
class StoreTestHost : public StandInHost {
public:
    explicit StoreTestHost(bool withVideo);
    ~StoreTestHost() override;

    std::vector<std::string> BusyTexts();

    int Post(int cmd, intptr_t arg) override;
    IVeveModel* CreateVeveModel() override;
    void* Alloc(int size) override { return malloc(size); }
    int Free(void* block) override
    {
        free(block);
        return 0;
    }
    char* StrDup(const char* text) override { return text ? _strdup(text) : nullptr; }

private:
    StandInWindowServices services_;
    CRITICAL_SECTION lock_;
    std::vector<std::string> busy_;
};

// The store's surroundings for a test: a chosen screen, a private temporary folder, a short relaunch limit and
// writes that can be made to fail after a number of bytes.
class TestEnvironment : public StoreEnvironment {
public:
    TestEnvironment(IHost* host, const std::string& tempFolder) : StoreEnvironment(host), temp_(tempFolder) {}

    bool GetScreenSize(int* width, int* height) override
    {
        *width = width_;
        *height = height_;
        return width_ > 0 && height_ > 0;
    }
    int GetTempFolder(char* buffer, int size) override;
    int GetDocumentsFolder(char* buffer, int size) override;
    DWORD GetRelaunchLimit() override { return relaunchLimit; }
    DWORD GetCaptureLimit() override { return captureLimit; }
    uint64_t GetMaxDataBytes() override { return maxDataBytes; }
    void Note(const char* text) override { notes.push_back(text); }
    bool WriteBytes(HANDLE file, const void* bytes, DWORD size) override;

    int width_ = 1024;
    int height_ = 768;
    DWORD relaunchLimit = 10000;
    DWORD captureLimit = 1000;
    uint64_t maxDataBytes = 0x7FFFFFFF;
    std::vector<std::string> notes;
    int64_t failAfterBytes = -1;  // -1: writes never fail
    std::string documents;        // empty: the shell's
    int64_t written = 0;

private:
    std::string temp_;
};

// A store over the test host and environment; the environment stays reachable.
struct TestStore {
    TestStore(IHost* host, const std::string& tempFolder)
        : env(new TestEnvironment(host, tempFolder)), store(host, env)
    {
    }
    TestEnvironment* env;
    VeveStore store;
};

// Little-endian bytes of a loop file, written field by field as each version lays them out.
class LoopBytes {
public:
    LoopBytes& Raw(const void* bytes, size_t size);
    LoopBytes& Text(const char* text) { return Raw(text, strlen(text)); }
    LoopBytes& U16(uint16_t v);
    LoopBytes& U32(uint32_t v);
    LoopBytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    // "LP" and the version where it stands: at offset 2 (version 3 as written) or after two filler bytes.
    LoopBytes& Start(int version, bool atTwo);
    // The header of that version (fields the version lacks are not written).
    LoopBytes& Header(int version, uint32_t lengthPx, int32_t positionPx, uint32_t count, uint32_t savedWidth = 0,
                      uint32_t savedHeight = 0);
    // One record with NUL-terminated texts (lengths include the NUL; an empty text pointer stores length 0).
    LoopBytes& Record(int version, const int32_t rect[4], const char* title, const char* handlerClass,
                      const char* state, const std::vector<uint8_t>& image, const std::vector<uint8_t>* data);
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

std::string MakeTestFolder(const char* name);
// A small picture of one colour, encoded.
std::vector<uint8_t> MakePng(int width, int height, uint8_t r, uint8_t g, uint8_t b);
std::vector<uint8_t> MakeJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b);

#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../common/IPackage.h"
#include "../common/IXmlDocument.h"
#include "../common/Raii.h"
#include "../common/RefCounted.h"
#include "IResourceManager.h"

// One resource of the description: its package entry and/or its data element, and the ids extracted with it.
struct ResourceRecord {
    int id = -1;
    char fileName[260] = "";  // empty: the resource has no file
    IXmlElement* data = nullptr;  // one reference, or null
    std::vector<int> dependencies;
    // What the package says the file holds once extracted; UINT32_MAX when the package has no such entry.
    uint32_t declaredSize = 0;
};

// No file of the package is extracted when it says it is larger than this: the largest picture the image
// limits take. A few hundred compressed bytes can declare megabytes of zeros.
constexpr uint32_t kMaxResourceFileBytes = 64u << 20;

// Times the manager waits for, with the values the program uses; tests pass shorter ones.
struct ResourceManagerSettings {
    // How long a page shown in an HTML view may take to load before the caller goes on.
    unsigned pageWaitMs = 10000;
};

// The resource manager of qvres.dll export 1.
class ResourceManager : public RefCounted<IResourceManager> {
public:
    explicit ResourceManager(const ResourceManagerSettings& settings = ResourceManagerSettings());
    ~ResourceManager() override;

    int Load(const char* packagePath, const char* descriptionName, const char* tempFolder) override;
    int Unload() override;
    int SetGui(IGuiManager* gui) override;
    IGuiManager* GetGui() override { return gui_; }
    int SetCacheLimit(unsigned bytes) override;
    int SetTempFolder(const char* folder) override;
    int GetTempFolder(char* buffer, int size) override;
    IExtractedFile* GetFile(int id, int ttl, const char* fileName, int flags) override;
    int ExtractToFile(int id, const char* path) override;
    int ExtractToStream(int id, IByteStream* stream) override;
    IResourceProvider* CreateProvider(int id, unsigned imageCacheBytes) override;
    ISkinWindow* BuildLayout(int id, ISkinWindow* owner, IWindowListener* listener, IWindow* parent) override;
    HBITMAP LoadImage(int id, int flags) override;
    int ShowInHtmlView(int id, IGuiControl* view) override;
    HBITMAP LoadImageFromStream(IByteStream* stream, int flags) override;
    int SaveBitmap(HBITMAP bitmap, IByteStream* stream, int format, int formatFlags) override;
    HBITMAP ScaleSurfaceToBitmap(IVideoSurface* surface, int width, int height, float quality) override;
    int RescaleInto(HBITMAP source, HBITMAP destination) override;

    // The record of an id, or null (borrowed; valid while loaded).
    const ResourceRecord* FindRecord(int id) const;
    const std::vector<ResourceRecord>& Records() const { return records_; }

private:
    void ReadRecords(IXmlElement* root);
    bool ReadRecord(IXmlElement* element, ResourceRecord* record);
    void ClearRecords();
    // The record of an id whose file may be extracted, or null.
    const ResourceRecord* ExtractableRecord(int id) const;
    IExtractedFile* GetFileIn(int id, int ttl, const char* fileName, int flags, std::vector<int>& chain,
                              std::unordered_set<int>& visited);

    ResourceManagerSettings settings_;
    IPackage* package_ = nullptr;
    IXmlDocument* index_ = nullptr;
    IGuiManager* gui_ = nullptr;
    std::vector<ResourceRecord> records_;
    std::unordered_map<int, size_t> recordIndex_;  // id -> place in records_
    std::unordered_map<std::string, uint32_t> declaredSizes_;  // entry name -> declared size
    CriticalSection packageLock_;
    // A temporary folder set before any package is loaded, handed to the package when it opens.
    char pendingTempFolder_[MAX_PATH] = "";
};

#pragma once
#include <windows.h>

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
};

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
    IExtractedFile* GetFileIn(int id, int ttl, const char* fileName, int flags, std::vector<int>& chain);

    ResourceManagerSettings settings_;
    IPackage* package_ = nullptr;
    IXmlDocument* index_ = nullptr;
    IGuiManager* gui_ = nullptr;
    std::vector<ResourceRecord> records_;
    CriticalSection packageLock_;
    // A temporary folder set before any package is loaded, handed to the package when it opens.
    char pendingTempFolder_[MAX_PATH] = "";
};

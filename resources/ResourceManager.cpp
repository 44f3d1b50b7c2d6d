// The resource manager: the package, the records of its description, and files extracted by id.
#include <windows.h>

#include "ResourceManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "../common/IStdioFile.h"
#include "../common/PackageFormat.h"
#include "../common/IWebBrowserHost.h"
#include "../common/ObjectFactory.h"
#include "../common/Text.h"
#include "Images.h"
#include "ResourceProvider.h"

namespace {

// A page names its pictures, which may name more; deeper chains than this are not followed.
constexpr size_t kMaxDependencyDepth = 16;

// Texts of the description are read into a buffer this large, so that a longer file name is seen and refused
// rather than cut into another name.
constexpr int kTextBuffer = 1024;

IObject* AsObject(IGuiManager* gui)
{
    return reinterpret_cast<IObject*>(gui);
}

// The sizes the package's entry table declares, by entry name. The package checks only that the stored data lies
// inside the file; what it expands to is read here so that nothing too large is ever extracted. An unreadable
// table gives no sizes (the package's own Open refused it already).
std::unordered_map<std::string, uint32_t> ReadDeclaredSizes(const char* packagePath)
{
    std::unordered_map<std::string, uint32_t> sizes;
    FILE* file = fopen(packagePath, "rb");
    if (!file) {
        return sizes;
    }
    package::FileHeader header;
    if (fread(&header, sizeof header, 1, file) == 1 && header.signature == package::kSignature) {
        for (unsigned i = 0; i < header.count; ++i) {
            package::EntryHeader h;
            if (fread(&h, sizeof h, 1, file) != 1) {
                break;
            }
            const unsigned n = h.nameLength & 0xFFFF;
            char name[package::kMaxNameLength + 1];
            if (n == 0 || n > package::kMaxNameLength || fread(name, 1, n, file) != n ||
                fseek(file, static_cast<long>(h.storedSize), SEEK_CUR) != 0) {
                break;
            }
            package::Scramble(name, n);
            name[n] = '\0';
            sizes.emplace(name, h.size);
        }
    }
    fclose(file);
    return sizes;
}

}  // namespace

ResourceManager::ResourceManager(const ResourceManagerSettings& settings) : settings_(settings) {}

ResourceManager::~ResourceManager()
{
    Unload();
}

int ResourceManager::Load(const char* packagePath, const char* descriptionName, const char* tempFolder)
{
    if (package_ || !packagePath || !descriptionName) {
        return -1;
    }
    Ref<IPackage> package(NewObject<IPackage>(ObjectTypePackage));
    if (!package) {
        return -1;
    }
    const char* folder = tempFolder ? tempFolder : (pendingTempFolder_[0] ? pendingTempFolder_ : nullptr);
    if (folder) {
        package->SetTempDir(folder);
    }
    if (package->Open(packagePath) != 0) {
        return -1;
    }
    Ref<IXmlDocument> index;
    {
        Ref<IExtractedFile> description(package->GetExtracted(descriptionName, 0, nullptr));
        char path[MAX_PATH];
        if (!description || description->GetPath(path, sizeof path) != 0) {
            return -1;
        }
        index.Reset(NewObject<IXmlDocument>(ObjectTypeXmlDocument));
        if (!index || index->Load(path) != 0) {
            return -1;
        }
    }  // the description lives on in the document; its extracted file goes
    Ref<IXmlElement> root(index->GetRoot());
    if (!root) {
        return -1;
    }
    package_ = package.Detach();
    index_ = index.Detach();
    declaredSizes_ = ReadDeclaredSizes(packagePath);
    ReadRecords(root.Get());
    return 0;
}

int ResourceManager::Unload()
{
    if (gui_) {
        AsObject(gui_)->Release();
        gui_ = nullptr;
    }
    ClearRecords();
    if (index_) {
        index_->Release();
        index_ = nullptr;
    }
    if (package_) {
        Lock lock(packageLock_);
        package_->Release();
        package_ = nullptr;
    }
    return 0;
}

int ResourceManager::SetGui(IGuiManager* gui)
{
    if (gui) {
        AsObject(gui)->AddRef();
    }
    if (gui_) {
        AsObject(gui_)->Release();
    }
    gui_ = gui;
    return 0;
}

int ResourceManager::SetCacheLimit(unsigned bytes)
{
    Lock lock(packageLock_);
    return package_ ? package_->SetCacheLimit(bytes) : -1;
}

int ResourceManager::SetTempFolder(const char* folder)
{
    if (!folder) {
        return -1;
    }
    Lock lock(packageLock_);
    CopyText(pendingTempFolder_, sizeof pendingTempFolder_, folder);
    return package_ ? package_->SetTempDir(folder) : 0;
}

int ResourceManager::GetTempFolder(char* buffer, int size)
{
    if (!buffer || size < 1) {
        return -1;
    }
    Lock lock(packageLock_);
    if (package_) {
        return package_->GetTempDir(buffer, size);
    }
    CopyText(buffer, size, pendingTempFolder_);
    return 0;
}

const ResourceRecord* ResourceManager::FindRecord(int id) const
{
    auto found = recordIndex_.find(id);
    return found == recordIndex_.end() ? nullptr : &records_[found->second];
}

const ResourceRecord* ResourceManager::ExtractableRecord(int id) const
{
    const ResourceRecord* record = FindRecord(id);
    return record && record->fileName[0] && record->declaredSize <= kMaxResourceFileBytes ? record : nullptr;
}

void ResourceManager::ClearRecords()
{
    for (ResourceRecord& record : records_) {
        if (record.data) {
            record.data->Release();
        }
    }
    records_.clear();
    recordIndex_.clear();
}

void ResourceManager::ReadRecords(IXmlElement* root)
{
    ClearRecords();
    int count = root->GetChildCount();
    for (int i = 0; i < count; ++i) {
        Ref<IXmlElement> element(root->GetChild(i));
        ResourceRecord record;
        if (element && ReadRecord(element.Get(), &record)) {
            recordIndex_.emplace(record.id, records_.size());
            records_.push_back(std::move(record));
        }
    }
}

// False for an element that breaks a rule (its data reference is then dropped).
bool ResourceManager::ReadRecord(IXmlElement* element, ResourceRecord* record)
{
    int id = -1;
    if (element->GetChildInt(L"id", &id) != 0 || id < 0 || FindRecord(id)) {
        return false;
    }
    record->id = id;
    Ref<IXmlElement> fileName(element->FindChild(L"filename"));
    if (fileName) {
        char text[kTextBuffer];
        if (fileName->GetText(text, sizeof text) != 0 || strlen(text) >= sizeof record->fileName) {
            return false;
        }
        CopyText(record->fileName, sizeof record->fileName, text);
        // A name the entry table does not hold is never extracted (it cannot be; nor can a table that changed).
        auto declared = declaredSizes_.find(record->fileName);
        record->declaredSize = declared == declaredSizes_.end() ? UINT32_MAX : declared->second;
    }
    record->data = element->FindChild(L"data");
    if (!record->fileName[0] && !record->data) {
        return false;
    }
    Ref<IXmlElement> deps(element->FindChild(L"deps"));
    int n = deps ? deps->GetChildCount() : 0;
    for (int i = 0; i < n; ++i) {
        Ref<IXmlElement> dep(deps->GetChild(i));
        int depId = 0;
        if (dep && dep->GetInt(&depId) == 0) {
            record->dependencies.push_back(depId);
        }
    }
    return true;
}

IExtractedFile* ResourceManager::GetFile(int id, int ttl, const char* fileName, int flags)
{
    std::vector<int> chain;
    std::unordered_set<int> visited;
    return GetFileIn(id, ttl, fileName, flags, chain, visited);
}

// `chain` holds the ids being extracted above this one: a page that names itself, or pages that name each
// other, end there instead of recursing for ever and holding each other's files. `visited` holds every id this
// request reached: each is extracted and walked once, however many records name it (a record naming the next
// one k times at every level would otherwise cost k to the power of the depth), and held by the first file that
// named it, which the requested file holds in turn.
IExtractedFile* ResourceManager::GetFileIn(int id, int ttl, const char* fileName, int flags, std::vector<int>& chain,
                                           std::unordered_set<int>& visited)
{
    const ResourceRecord* record = ExtractableRecord(id);
    if (!record) {
        return nullptr;
    }
    visited.insert(id);
    IExtractedFile* file = nullptr;
    {
        Lock lock(packageLock_);
        if (!package_) {
            return nullptr;
        }
        file = package_->GetExtracted(record->fileName, ttl, fileName);
    }
    if (!file || !(flags & kFileWithDependencies) || record->dependencies.empty() ||
        chain.size() >= kMaxDependencyDepth) {
        return file;
    }
    // A file found in the cache still holds the dependencies of its earlier request: they are attached anew,
    // once, rather than piled up with every request.
    file->ClearDependencies();
    chain.push_back(id);
    for (int dep : record->dependencies) {
        if (visited.count(dep)) {
            continue;  // above this one in the chain, or extracted already for this request
        }
        const ResourceRecord* depRecord = FindRecord(dep);
        if (!depRecord) {
            continue;
        }
        Ref<IExtractedFile> depFile(GetFileIn(dep, ttl, depRecord->fileName, flags, chain, visited));
        if (depFile) {
            file->AddDependency(depFile.Get());
        }
    }
    chain.pop_back();
    return file;
}

int ResourceManager::ExtractToFile(int id, const char* path)
{
    const ResourceRecord* record = ExtractableRecord(id);
    if (!record || !path) {
        return -1;
    }
    Lock lock(packageLock_);
    return package_ && package_->ExtractToFile(record->fileName, path) == 0 ? 0 : -1;
}

int ResourceManager::ExtractToStream(int id, IByteStream* stream)
{
    const ResourceRecord* record = ExtractableRecord(id);
    if (!record || !stream) {
        return -1;
    }
    Lock lock(packageLock_);
    return package_ && package_->ExtractToStream(record->fileName, stream) == 0 ? 0 : -1;
}

HBITMAP ResourceManager::LoadImage(int id, int flags)
{
    Ref<IExtractedFile> file(GetFile(id, -1, nullptr, 0));
    char path[MAX_PATH];
    if (!file || file->GetPath(path, sizeof path) != 0) {
        return nullptr;
    }
    Ref<IStdioFile> stream(NewObject<IStdioFile>(ObjectTypeStdioFile));
    if (!stream || stream->Open(path, "rb") != 0) {
        return nullptr;
    }
    return images::LoadFromStream(stream.Get(), flags, images::kPackageLimits);
}

HBITMAP ResourceManager::LoadImageFromStream(IByteStream* stream, int flags)
{
    return images::LoadFromStream(stream, flags, images::kOutsideLimits);
}

int ResourceManager::SaveBitmap(HBITMAP bitmap, IByteStream* stream, int format, int formatFlags)
{
    return images::Save(bitmap, stream, format, formatFlags);
}

HBITMAP ResourceManager::ScaleSurfaceToBitmap(IVideoSurface* surface, int width, int height, float quality)
{
    return images::ScaleSurface(surface, width, height, quality);
}

int ResourceManager::RescaleInto(HBITMAP source, HBITMAP destination)
{
    return images::RescaleInto(source, destination);
}

IResourceProvider* ResourceManager::CreateProvider(int id, unsigned imageCacheBytes)
{
    const ResourceRecord* record = FindRecord(id);
    return record && record->data ? NewResourceProvider(this, record->data, imageCacheBytes) : nullptr;
}

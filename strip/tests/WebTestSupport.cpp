#include <windows.h>

#include "strip/tests/WebTestSupport.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/IExtractedFile.h"

PageResources::PageResources(IGuiManager* gui) : StandInResources(gui)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char folder[MAX_PATH];
    std::snprintf(folder, sizeof folder, "%smw_web_%lu_%lu", temp, GetCurrentProcessId(), GetTickCount());
    CreateDirectoryA(folder, nullptr);
    folder_ = folder;
}

PageResources::~PageResources()
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder_ + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            DeleteFileA((folder_ + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(folder_.c_str());
}

int PageResources::GetTempFolder(char* buffer, int size)
{
    if (!buffer || size <= static_cast<int>(folder_.size())) {
        return -1;
    }
    std::snprintf(buffer, size, "%s", folder_.c_str());
    return 0;
}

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

int PageResources::ExtractToStream(int id, IByteStream* stream)
{
    char text[16];
    const int n = std::snprintf(text, sizeof text, "[%d]", id);
    return stream->Write(text, 1, n) == static_cast<unsigned>(n) ? 0 : -1;
}

namespace {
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

IExtractedFile* PageResources::GetFile(int id, int, const char* name, int)
{
    const std::string path = PathOf(name);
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

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileThere(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

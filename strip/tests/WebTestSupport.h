#pragma once
#include <windows.h>

#include <string>

#include "strip/tests/StripTestSupport.h"

// Resources for the web pages of the Strip's tests: a temporary folder of the test's own and page fragments
// whose text names them ("[220]").
class PageResources : public StandInResources {
public:
    explicit PageResources(IGuiManager* gui = nullptr);
    ~PageResources();
    int GetTempFolder(char* buffer, int size) override;
    int ExtractToFile(int id, const char* path) override;
    int ExtractToStream(int id, IByteStream* stream) override;
    IExtractedFile* GetFile(int id, int, const char* name, int) override;
    int ShowInHtmlView(int id, IGuiControl*) override;

    const std::string& Folder() const { return folder_; }
    std::string PathOf(const char* name) const { return folder_ + "\\" + name; }
    int shown = 0;       // the last page shown in an HTML view
    int filesKept = 0;   // extracted files held

private:
    std::string folder_;
};

std::string ReadWholeFile(const std::string& path);
bool FileThere(const std::string& path);

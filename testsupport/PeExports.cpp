#include <windows.h>

#include "PeExports.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Maps a relative virtual address to a file offset through the section table; 0 when outside every section.
DWORD RvaToOffset(const IMAGE_NT_HEADERS32* nt, DWORD rva)
{
    const IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s) {
        DWORD size = s->Misc.VirtualSize ? s->Misc.VirtualSize : s->SizeOfRawData;
        if (rva >= s->VirtualAddress && rva < s->VirtualAddress + size) {
            return rva - s->VirtualAddress + s->PointerToRawData;
        }
    }
    return 0;
}

}  // namespace

PeExports ReadPeExports(const char* path)
{
    PeExports result;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < sizeof(IMAGE_DOS_HEADER)) {
        return result;
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32) > file.size()) {
        return result;
    }
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(file.data() + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) {
        return result;
    }
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    DWORD at = RvaToOffset(nt, dir.VirtualAddress);
    if (!dir.VirtualAddress || !at || at + sizeof(IMAGE_EXPORT_DIRECTORY) > file.size()) {
        return result;
    }
    const auto* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(file.data() + at);
    DWORD functions = RvaToOffset(nt, exp->AddressOfFunctions);
    for (DWORD i = 0; functions && i < exp->NumberOfFunctions; ++i) {
        DWORD rva = 0;
        memcpy(&rva, file.data() + functions + i * 4, 4);
        if (rva) {
            result.ordinals.push_back(static_cast<WORD>(exp->Base + i));
        }
    }
    DWORD names = RvaToOffset(nt, exp->AddressOfNames);
    for (DWORD i = 0; names && i < exp->NumberOfNames; ++i) {
        DWORD rva = 0;
        memcpy(&rva, file.data() + names + i * 4, 4);
        DWORD off = RvaToOffset(nt, rva);
        if (off) {
            result.names.emplace_back(file.data() + off);
        }
    }
    result.ok = true;
    return result;
}

std::string BesideProgram(const char* fileName)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH - 1);
    char* slash = strrchr(path, '\\');
    std::string folder = slash ? std::string(path, slash + 1) : std::string();
    return folder + fileName;
}

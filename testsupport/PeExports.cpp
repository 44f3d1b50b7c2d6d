/*
 * Reads the import and export tables of a PE file from its bytes, using the 32-bit header layout,
 * so the module is never loaded and none of its code runs. Both readers take in the whole file,
 * let NtHeaders check the signatures and then follow relative virtual addresses through
 * RvaToOffset, because sections lie elsewhere in the file than in memory. The header pointers
 * point into the file's vector, which must outlive them. A file that cannot be used gives a result
 * with ok false.
 */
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
        // A section may leave its virtual size zero; its size in the file then stands in.
        DWORD size = s->Misc.VirtualSize ? s->Misc.VirtualSize : s->SizeOfRawData;
        if (rva >= s->VirtualAddress && rva < s->VirtualAddress + size) {
            // With a section at address 0x2000 stored at 0x600, address 0x2010 becomes 0x610.
            return rva - s->VirtualAddress + s->PointerToRawData;
        }
    }
    // Zero can mean "not found" because the DOS header sits at offset 0, never a table or a name.
    return 0;
}

std::vector<char> ReadWholeFile(const char* path)
{
    // A file that cannot be opened yields an empty vector, which NtHeaders turns down as too
    // short.
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The NT headers of a PE image held in `file`; null when it is none.
const IMAGE_NT_HEADERS32* NtHeaders(const std::vector<char>& file)
{
    if (file.size() < sizeof(IMAGE_DOS_HEADER)) {
        return nullptr;
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
    // e_lfanew is signed, so a negative value is refused before the cast would make it huge.
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 ||
        static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32) > file.size()) {
        return nullptr;
    }
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(file.data() + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

// The NUL-terminated text at a relative virtual address, cut at the end of the file.
std::string TextAt(const std::vector<char>& file, const IMAGE_NT_HEADERS32* nt, DWORD rva)
{
    DWORD off = RvaToOffset(nt, rva);
    if (!off || off >= file.size()) {
        return std::string();
    }
    const char* begin = file.data() + off;
    return std::string(begin, strnlen(begin, file.size() - off));
}

}  // namespace

PeImports ReadPeImports(const char* path)
{
    PeImports result;
    std::vector<char> file = ReadWholeFile(path);
    const IMAGE_NT_HEADERS32* nt = NtHeaders(file);
    if (!nt) {
        return result;
    }
    // Set before the table is looked at: an image that imports nothing is still ok, with an empty
    // list.
    result.ok = true;
    result.subsystemMajor = nt->OptionalHeader.MajorSubsystemVersion;
    result.subsystemMinor = nt->OptionalHeader.MinorSubsystemVersion;
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    DWORD at = dir.VirtualAddress ? RvaToOffset(nt, dir.VirtualAddress) : 0;
    for (; at && at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= file.size(); at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR entry;
        // Copied out because an offset in the file need not be aligned for the structure.
        memcpy(&entry, file.data() + at, sizeof entry);
        // An entry without a name ends the table.
        if (!entry.Name) {
            break;
        }
        std::string module = TextAt(file, nt, entry.Name);
        // The lookup table names the functions; a linker may leave it out and put the names in the bound table.
        DWORD thunks = RvaToOffset(nt, entry.OriginalFirstThunk ? entry.OriginalFirstThunk : entry.FirstThunk);
        for (; thunks && thunks + 4 <= file.size(); thunks += 4) {
            DWORD thunk = 0;
            memcpy(&thunk, file.data() + thunks, 4);
            if (!thunk) {
                break;
            }
            PeImport import;
            import.module = module;
            // The top bit marks an import by ordinal: 0x80000011 is ordinal 17. Otherwise the
            // value is the address of a hint and name.
            if (thunk & IMAGE_ORDINAL_FLAG32) {
                import.ordinal = static_cast<WORD>(thunk & 0xFFFF);
            } else {
                import.function = TextAt(file, nt, thunk + 2);  // after the two bytes of the name's hint
            }
            result.functions.push_back(import);
        }
    }
    return result;
}

PeExports ReadPeExports(const char* path)
{
    PeExports result;
    std::vector<char> file = ReadWholeFile(path);
    const IMAGE_NT_HEADERS32* nt = NtHeaders(file);
    if (!nt) {
        return result;
    }
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    DWORD at = RvaToOffset(nt, dir.VirtualAddress);
    // Unlike the imports, a missing export directory leaves ok false.
    if (!dir.VirtualAddress || !at || at + sizeof(IMAGE_EXPORT_DIRECTORY) > file.size()) {
        return result;
    }
    const auto* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(file.data() + at);
    DWORD functions = RvaToOffset(nt, exp->AddressOfFunctions);
    for (DWORD i = 0; functions && i < exp->NumberOfFunctions; ++i) {
        DWORD rva = 0;
        memcpy(&rva, file.data() + functions + i * 4, 4);
        // Unused ordinals are zero slots: with base 5 and slots 0 and 2 filled, the list is 5 and
        // 7.
        if (rva) {
            result.ordinals.push_back(static_cast<WORD>(exp->Base + i));
        }
    }
    // The names have a table of their own, in its own order, so names[i] does not belong to
    // ordinals[i].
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
    // Keeps the backslash, so C:\b\t.exe and bin.qvp give C:\b\bin.qvp; without one the name stays
    // relative.
    std::string folder = slash ? std::string(path, slash + 1) : std::string();
    return folder + fileName;
}

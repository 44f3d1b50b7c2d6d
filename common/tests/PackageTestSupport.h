#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/IByteStream.h"
#include "common/PackageFormat.h"
#include "common/RefCounted.h"

// Test data and a byte sink for the package tests and the package benchmark.

inline std::string RandomBytes(size_t n, uint32_t seed)
{
    std::string s(n, '\0');
    uint32_t x = seed ? seed : 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// Text-like bytes that zlib packs to well under 70%.
inline std::string CompressibleBytes(size_t n, uint32_t seed)
{
    static const char* const words[] = {"skin ", "window ", "layout ", "<id>12</id> ", "colour ", "font\n"};
    std::string s;
    uint32_t x = seed ? seed : 7;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % 6];
    }
    s.resize(n);
    return s;
}

// An IByteStream that appends everything written to a string (and can refuse to take more than a limit).
class StringSink final : public RefCounted<IByteStream> {
public:
    explicit StringSink(size_t limit = SIZE_MAX) : limit_(limit) {}
    unsigned Read(void*, unsigned, unsigned) override { return 0; }
    unsigned Write(const void* src, unsigned size, unsigned count) override
    {
        unsigned done = 0;
        while (done < count && bytes.size() + size <= limit_) {
            bytes.append(static_cast<const char*>(src) + size_t(done) * size, size);
            ++done;
        }
        return done;
    }
    int Seek(long, int) override { return -1; }
    long Tell() override { return static_cast<long>(bytes.size()); }

    std::string bytes;

private:
    size_t limit_;
};

// One entry as the package file holds it.
struct RawEntry {
    std::string name;  // unscrambled
    package::EntryHeader header;
    size_t dataOffset;
};

// Reads the entry table of package bytes written by a well-behaved writer.
inline std::vector<RawEntry> ReadRawEntries(const std::string& bytes)
{
    std::vector<RawEntry> entries;
    package::FileHeader fh;
    if (bytes.size() < sizeof fh) {
        return entries;
    }
    memcpy(&fh, bytes.data(), sizeof fh);
    size_t at = sizeof fh;
    for (unsigned i = 0; i < fh.count && at + sizeof(package::EntryHeader) <= bytes.size(); ++i) {
        RawEntry e;
        memcpy(&e.header, bytes.data() + at, sizeof e.header);
        at += sizeof e.header;
        unsigned n = e.header.nameLength & 0xFFFF;
        e.name.assign(bytes, at, n);
        package::Scramble(&e.name[0], n);
        at += n;
        e.dataOffset = at;
        at += e.header.storedSize;
        entries.push_back(e);
    }
    return entries;
}

// Package bytes written by hand, every entry raw: for tables of damaged packages.
struct HandEntry {
    std::string name;
    std::string data;
};

inline std::string HandPackage(const std::vector<HandEntry>& entries)
{
    package::FileHeader fh = {package::kSignature, package::kVersion, static_cast<uint16_t>(entries.size()), 0};
    std::string out(reinterpret_cast<const char*>(&fh), sizeof fh);
    for (const HandEntry& e : entries) {
        package::EntryHeader h = {static_cast<uint32_t>(e.data.size()), static_cast<uint32_t>(e.data.size()), 0,
                                  static_cast<uint32_t>(e.name.size())};
        out.append(reinterpret_cast<const char*>(&h), sizeof h);
        std::string name = e.name;
        package::Scramble(&name[0], static_cast<unsigned>(name.size()));
        out += name;
        for (size_t at = 0; at < e.data.size(); at += package::kChunkSize) {
            std::string chunk = e.data.substr(at, package::kChunkSize);
            package::Scramble(&chunk[0], static_cast<unsigned>(chunk.size()));
            out += chunk;
        }
    }
    return out;
}

inline void PutU32(std::string& bytes, size_t at, uint32_t value)
{
    memcpy(&bytes[at], &value, sizeof value);
}

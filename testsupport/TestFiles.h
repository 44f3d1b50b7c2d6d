#pragma once
// Files and folders for tests: whole files written and read, folders listed and removed with everything in them.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// False when the file cannot be made or not every byte reached it.
bool WriteBytesTo(const std::string& path, const std::vector<uint8_t>& bytes);
// The file's bytes; none when it cannot be opened.
std::vector<uint8_t> ReadBytesFrom(const std::string& path);
std::string ReadTextFrom(const std::string& path);
bool Exists(const std::string& path);
// The names of the folder's items, without "." and "..".
std::vector<std::string> ListFolder(const std::string& folder);
// The folder with its files and folders, read-only ones too.
void RemoveTree(const std::string& folder);

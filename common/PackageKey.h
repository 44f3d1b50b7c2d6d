#pragma once
#include <windows.h>

// The five characters that every package reader and writer of the system scrambles with (the library and the
// packer tool both take it from here). Changing it makes every existing package unreadable.
// The scramble only keeps the package's names and raw text from being read at a glance; it protects nothing.
constexpr char kPackageKey[5] = {'Q', 'v', 'R', 'k', '7'};

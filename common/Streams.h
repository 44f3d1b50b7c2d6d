/*
 * Declares the factories that make file streams and memory streams.
 */
#pragma once
#include <windows.h>

#include "IMemoryStream.h"
#include "IStdioFile.h"

IStdioFile* NewStdioFile();
IMemoryStream* NewMemoryStream();

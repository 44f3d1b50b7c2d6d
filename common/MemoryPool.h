/*
 * Declares the maker of pools, which start without a block.
 */
#pragma once
#include <windows.h>

#include "IMemoryPool.h"

IMemoryPool* NewMemoryPool();

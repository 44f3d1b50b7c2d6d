/*
 * Declares the factory that hands out a document as an interface pointer.
 */
#pragma once
#include <windows.h>

#include "IXmlDocument.h"

IXmlDocument* NewXmlDocument();

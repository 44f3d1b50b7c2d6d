#pragma once
#include <windows.h>

#include "IObject.h"

// One element of a loaded XML document. Every element an operation returns is a new reference for the caller.
// Names are compared exactly (case-sensitive, wide characters); text comes back in the ANSI code page, always
// terminated in the caller's (buffer, size). An element with empty text has no text: the text operations
// answer -1 for it.
struct IXmlElement : IObject {
    // The child node at `index`, counting every kind of node; null out of range or when it is not an element.
    virtual IXmlElement* GetChild(int index) = 0;
    // The first child element, in document order, named `name`; null when none.
    virtual IXmlElement* FindChild(const wchar_t* name) = 0;
    // Child nodes of every kind; -1 when they cannot be read.
    virtual int GetChildCount() = 0;
    virtual int GetText(char* buffer, int size) = 0;
    virtual int GetChildText(const wchar_t* name, char* buffer, int size) = 0;
    // The text read as "%d" would: leading blanks, an optional sign, digits; the rest is ignored.
    virtual int GetInt(int* out) = 0;
    virtual int GetChildInt(const wchar_t* name, int* out) = 0;
    virtual int GetName(char* buffer, int size) = 0;
    // The attribute's text, only when it reads as a whole number of 0 or more; -1 otherwise.
    virtual int GetAttribute(const char* name, char* buffer, int size) = 0;
};

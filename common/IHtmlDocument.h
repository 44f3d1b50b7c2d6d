#pragma once
#include <windows.h>
#include <oleauto.h>

#include "IObject.h"

// A small read-mostly view of an HTML document object model. Each wrapper holds one reference to the document
// object model's own object. Every document, element and collection returned is a new reference for the caller;
// every BSTR returned is the caller's to free.

struct IHtmlElement;
struct IHtmlCollection;

struct IHtmlDocument : IObject {
    // The parent element of the body (the html element), or null.
    virtual IHtmlElement* GetRootElement() = 0;
    // Every element of the document, in document order, or null.
    virtual IHtmlCollection* GetAll() = 0;
    // Writes the text into the document without closing it; 0 or -1.
    virtual int Write(const char* html) = 0;
};

struct IHtmlElement : IObject {
    virtual IHtmlElement* GetParent() = 0;
    // The first element of the children (deep false) or of all descendants (deep true) whose tag name equals tag
    // exactly (tag names of HTML elements are upper case), or null.
    virtual IHtmlElement* FindByTag(const wchar_t* tag, bool deep) = 0;
    virtual IHtmlElement* ItemAt(int index, bool deep) = 0;
    virtual IHtmlCollection* GetChildren() = 0;
    virtual IHtmlCollection* GetAll() = 0;
    virtual BSTR GetTagName() = 0;
    virtual BSTR GetInnerText() = 0;
    virtual BSTR GetInnerHtml() = 0;
    // asText: the value exactly as written in the page; otherwise as the object model gives it (as text).
    // Null when the attribute cannot be read or is missing.
    virtual BSTR GetAttribute(const wchar_t* name, bool asText) = 0;
    // The value as a 32-bit integer; -1 when it cannot be read.
    virtual int GetAttributeInt(const wchar_t* name, bool asText) = 0;
    // True only when the value reads as the automation true value.
    virtual bool GetAttributeBool(const wchar_t* name, bool asText) = 0;
    // Offset left, top, left + width, top + height, relative to the element's offset parent; 0 or -1.
    virtual int GetRect(RECT* out) = 0;
};

struct IHtmlCollection : IObject {
    // 0 when the length cannot be read.
    virtual int GetLength() = 0;
    // Find(tag, null, null).
    virtual IHtmlElement* FindByTag(const wchar_t* tag) = 0;
    virtual IHtmlElement* Item(int index) = 0;
    // The first element, in collection order, whose tag name equals tag (when given) and whose attribute, read
    // as text, equals value (when both are given); exact wide-string comparisons. Null when none.
    virtual IHtmlElement* Find(const wchar_t* tag, const wchar_t* attribute, const wchar_t* value) = 0;
};

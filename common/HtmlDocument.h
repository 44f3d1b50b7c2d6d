#pragma once
#include <windows.h>
#include <mshtml.h>

#include "IHtmlDocument.h"

// A standalone, empty MSHTML document. When MSHTML cannot make one the object still exists and fails every
// operation.
IHtmlDocument* NewHtmlDocument();
IObject* MakeHtmlDocument();

// Wrappers over objects of a loaded document; each adds its own reference. Null gives null.
IHtmlDocument* WrapHtmlDocument(IHTMLDocument2* document);
IHtmlElement* WrapHtmlElement(IHTMLElement* element);
IHtmlCollection* WrapHtmlCollection(IHTMLElementCollection* collection);

// The html element of a document (the body's parent), with a new reference, or null.
IHTMLElement* RootElementOf(IHTMLDocument2* document);

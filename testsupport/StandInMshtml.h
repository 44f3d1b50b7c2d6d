#pragma once
#include <windows.h>
#include <unknwn.h>

#include <string>

// A stand-in for the MSHTML document object model, which this test machine does not have (no HTML engine):
// an IHTMLDocument2 with its elements (IHTMLElement), collections (IHTMLElementCollection) and window
// (IHTMLWindow2), answering only the calls that the library's HTML wrappers and browser host make. Written text
// is parsed by a small parser: elements with attributes (quoted, unquoted or without a value), text, comments,
// void elements; html, head and body are the document's own. Tag names read upper case; getAttribute finds
// names without regard to case; with flag 2 it gives the text as written, otherwise a value of only digits
// reads as a number and an attribute without a value as true; a missing attribute reads as null; an empty name
// fails. A new document has no body until something is written into it.
namespace standin {

// A stand-in document (its IHTMLDocument2) with one reference for the caller; html, when given, is written.
IUnknown* NewHtmlDocument(const wchar_t* html = nullptr);

// The references held on the document: the caller's and those of its elements, window and collections.
long HtmlDocumentRefs(IUnknown* document);

// Sets the offsets of the element whose id attribute is id; false when there is none.
bool SetHtmlOffsets(IUnknown* document, const wchar_t* id, long left, long top, long width, long height);

// Whether the document has a window (with none, get_parentWindow fails).
void SetHtmlWindowMissing(IUnknown* document, bool missing);

// What the document's window was last asked to run, and in which language.
std::wstring LastHtmlScript(IUnknown* document);
std::wstring LastHtmlScriptLanguage(IUnknown* document);

// How many write calls the document took, and the number of strings in the last one.
int HtmlWriteCount(IUnknown* document);
int HtmlLastWriteLines(IUnknown* document);

}  // namespace standin

/*
 * Wraps MSHTML documents, elements and collections in the program's own counted interfaces.
 * Navigation starts at a document and moves through its root element or collections; each step
 * fetches an MSHTML object, searches or indexes it in the helper functions, and wraps the result
 * in a new object that the caller must release. The Wrap functions take their own reference and
 * turn null into null, so a failed lookup comes out as a null pointer without further checks.
 */
#include <windows.h>
#include <mshtml.h>
#include <oleauto.h>

#include "ComValues.h"
#include "HtmlClassIds.h"
#include "HtmlDocument.h"
#include "RefCounted.h"
#include "Text.h"

#include <cwchar>
#include <new>

namespace {

// getAttribute flag: the value exactly as written in the page.
const LONG kAttributeAsWritten = 2;

template <class T>
Ref<T> QueryAs(IUnknown* object, REFIID iid)
{
    // Stays empty for a null object or an unsupported interface, so callers need to test only the
    // result.
    Ref<T> result;
    if (object) {
        object->QueryInterface(iid, reinterpret_cast<void**>(result.Out()));
    }
    return result;
}

Ref<IHTMLElementCollection> CollectionOf(Ref<IDispatch> dispatch)
{
    return QueryAs<IHTMLElementCollection>(dispatch.Get(), IID_IHTMLElementCollection);
}

long LengthOf(IHTMLElementCollection* collection)
{
    long length = 0;
    // Failure reads as an empty collection, so the loop in FindIn simply does not run.
    if (!collection || FAILED(collection->get_length(&length)) || length < 0) {
        return 0;
    }
    return length;
}

Ref<IHTMLElement> ItemOf(IHTMLElementCollection* collection, long index)
{
    if (!collection || index < 0) {
        return Ref<IHTMLElement>();
    }
    // With a number as its first argument, item() looks up by position; the second matters only
    // for lookups by name. Neither variant owns memory, so nothing needs clearing.
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_I4;
    name.lVal = index;
    VARIANT subIndex;
    VariantInit(&subIndex);
    subIndex.vt = VT_I4;
    subIndex.lVal = 0;
    Ref<IDispatch> item;
    if (FAILED(collection->item(name, subIndex, item.Out()))) {
        return Ref<IHTMLElement>();
    }
    // A position past the end can succeed with a null item, which QueryAs turns into an empty
    // result.
    return QueryAs<IHTMLElement>(item.Get(), IID_IHTMLElement);
}

HRESULT ReadAttribute(IHTMLElement* element, const wchar_t* name, bool asText, VARIANT* out)
{
    if (!element || !name) {
        return E_INVALIDARG;
    }
    UniqueBstr wideName(name);
    if (!wideName.Get()) {
        return E_OUTOFMEMORY;
    }
    return element->getAttribute(wideName.Get(), asText ? kAttributeAsWritten : 0, out);
}

bool TagIs(IHTMLElement* element, const wchar_t* tag)
{
    UniqueBstr name;
    if (FAILED(element->get_tagName(name.Out()))) {
        return false;
    }
    // The comparison is case-sensitive, and MSHTML gives HTML tag names in capitals: L"DIV"
    // matches where L"div" does not.
    return wcscmp(name.Get() ? name.Get() : L"", tag) == 0;
}

bool AttributeIs(IHTMLElement* element, const wchar_t* attribute, const wchar_t* value)
{
    UniqueVariant read;
    // Only text can match: an attribute that is missing or read as another type is a mismatch, and
    // is not converted.
    if (FAILED(ReadAttribute(element, attribute, true, read.Get())) || read->vt != VT_BSTR) {
        return false;
    }
    return wcscmp(read->bstrVal ? read->bstrVal : L"", value) == 0;
}

// Returns the first element that passes the given tests. A null tag accepts any tag, and the
// attribute is tested only if both its name and value are given: a null tag with L"id" and L"menu"
// finds the first element of any kind with that id. Items that are not elements are skipped.
Ref<IHTMLElement> FindIn(IHTMLElementCollection* collection, const wchar_t* tag, const wchar_t* attribute,
                         const wchar_t* value)
{
    long length = LengthOf(collection);
    for (long i = 0; i < length; ++i) {
        Ref<IHTMLElement> element = ItemOf(collection, i);
        if (!element) {
            continue;
        }
        if (tag && !TagIs(element.Get(), tag)) {
            continue;
        }
        if (attribute && value && !AttributeIs(element.Get(), attribute, value)) {
            continue;
        }
        return element;
    }
    return Ref<IHTMLElement>();
}

class HtmlCollection : public RefCounted<IHtmlCollection> {
public:
    explicit HtmlCollection(IHTMLElementCollection* collection) : collection_(Ref<IHTMLElementCollection>::AddRefOf(collection)) {}

    int GetLength() override { return static_cast<int>(LengthOf(collection_.Get())); }
    IHtmlElement* FindByTag(const wchar_t* tag) override { return Find(tag, nullptr, nullptr); }
    // The temporary Ref lives until the whole expression ends, so the element is still held when
    // the wrapper takes its own reference.
    IHtmlElement* Item(int index) override { return WrapHtmlElement(ItemOf(collection_.Get(), index).Get()); }
    IHtmlElement* Find(const wchar_t* tag, const wchar_t* attribute, const wchar_t* value) override
    {
        return WrapHtmlElement(FindIn(collection_.Get(), tag, attribute, value).Get());
    }

private:
    Ref<IHTMLElementCollection> collection_;
};

class HtmlElement : public RefCounted<IHtmlElement> {
public:
    explicit HtmlElement(IHTMLElement* element) : element_(Ref<IHTMLElement>::AddRefOf(element)) {}

    IHtmlElement* GetParent() override
    {
        Ref<IHTMLElement> parent;
        if (FAILED(element_->get_parentElement(parent.Out()))) {
            return nullptr;
        }
        return WrapHtmlElement(parent.Get());
    }

    IHtmlElement* FindByTag(const wchar_t* tag, bool deep) override
    {
        // A null tag finds nothing here, whereas in HtmlCollection::FindByTag it matches the first
        // element.
        if (!tag) {
            return nullptr;
        }
        return WrapHtmlElement(FindIn(Collection(deep).Get(), tag, nullptr, nullptr).Get());
    }

    IHtmlElement* ItemAt(int index, bool deep) override
    {
        return WrapHtmlElement(ItemOf(Collection(deep).Get(), index).Get());
    }

    IHtmlCollection* GetChildren() override { return WrapHtmlCollection(Collection(false).Get()); }
    IHtmlCollection* GetAll() override { return WrapHtmlCollection(Collection(true).Get()); }

    BSTR GetTagName() override { return Read(&IHTMLElement::get_tagName); }
    BSTR GetInnerText() override { return Read(&IHTMLElement::get_innerText); }
    BSTR GetInnerHtml() override { return Read(&IHTMLElement::get_innerHTML); }

    BSTR GetAttribute(const wchar_t* name, bool asText) override
    {
        UniqueVariant value;
        if (FAILED(ReadAttribute(element_.Get(), name, asText, value.Get()))) {
            return nullptr;
        }
        // A missing attribute reads as null; other types are given as their text rather than reinterpreted.
        if (value->vt == VT_NULL || value->vt == VT_EMPTY) {
            return nullptr;
        }
        if (value->vt != VT_BSTR && FAILED(VariantChangeType(value.Get(), value.Get(), 0, VT_BSTR))) {
            return nullptr;
        }
        // Marking the variant empty moves the string out of it; otherwise its destructor would
        // free the text being returned. The caller frees it with SysFreeString.
        BSTR text = value->bstrVal;
        value->vt = VT_EMPTY;
        return text;
    }

    int GetAttributeInt(const wchar_t* name, bool asText) override
    {
        UniqueVariant value;
        if (FAILED(ReadAttribute(element_.Get(), name, asText, value.Get()))) {
            return -1;
        }
        // Text holding a number is converted, so "42" gives 42. A null value cannot be converted
        // and gives -1, the same as a failed read.
        if (value->vt != VT_I4 && FAILED(VariantChangeType(value.Get(), value.Get(), 0, VT_I4))) {
            return -1;
        }
        return value->lVal;
    }

    bool GetAttributeBool(const wchar_t* name, bool asText) override
    {
        UniqueVariant value;
        if (FAILED(ReadAttribute(element_.Get(), name, asText, value.Get()))) {
            return false;
        }
        // No conversion takes place: only a real VT_BOOL counts, and an attribute read as the text
        // "true" gives false.
        return value->vt == VT_BOOL && value->boolVal == VARIANT_TRUE;
    }

    int GetRect(RECT* out) override
    {
        if (!out) {
            return -1;
        }
        // Offsets are relative to the element's offset parent, not to the page. A getter that
        // fails leaves its zero and the call still returns 0. A left of 10 and a width of 50 give
        // a right of 60.
        long left = 0, top = 0, width = 0, height = 0;
        element_->get_offsetLeft(&left);
        element_->get_offsetTop(&top);
        element_->get_offsetWidth(&width);
        element_->get_offsetHeight(&height);
        out->left = left;
        out->top = top;
        out->right = left + width;
        out->bottom = top + height;
        return 0;
    }

private:
    Ref<IHTMLElementCollection> Collection(bool deep)
    {
        Ref<IDispatch> dispatch;
        // Deep means every descendant; otherwise only direct children are listed.
        HRESULT hr = deep ? element_->get_all(dispatch.Out()) : element_->get_children(dispatch.Out());
        if (FAILED(hr)) {
            return Ref<IHTMLElementCollection>();
        }
        return CollectionOf(dispatch);
    }

    // Runs one of the text getters, chosen by member pointer. The result is the caller's to free,
    // and null means either a failure or an empty answer from MSHTML.
    BSTR Read(HRESULT (STDMETHODCALLTYPE IHTMLElement::*getter)(BSTR*))
    {
        UniqueBstr text;
        if (FAILED((element_.Get()->*getter)(text.Out()))) {
            return nullptr;
        }
        return text.Detach();
    }

    Ref<IHTMLElement> element_;
};

class HtmlDocument : public RefCounted<IHtmlDocument> {
public:
    explicit HtmlDocument(IHTMLDocument2* document) : document_(Ref<IHTMLDocument2>::AddRefOf(document)) {}

    // A fresh, empty document of its own.
    HtmlDocument()
    {
        // A failure leaves document_ empty instead of being reported: GetRootElement and GetAll
        // then return null and Write returns -1.
        CoCreateInstance(kHtmlDocumentClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IHTMLDocument2,
                         reinterpret_cast<void**>(document_.Out()));
    }

    IHtmlElement* GetRootElement() override
    {
        Ref<IHTMLElement> root(RootElementOf(document_.Get()));
        return WrapHtmlElement(root.Get());
    }

    IHtmlCollection* GetAll() override
    {
        if (!document_) {
            return nullptr;
        }
        Ref<IHTMLElementCollection> all;
        if (FAILED(document_->get_all(all.Out()))) {
            return nullptr;
        }
        return WrapHtmlCollection(all.Get());
    }

    int Write(const char* html) override
    {
        if (!document_ || !html) {
            return -1;
        }
        // MSHTML's write takes an array of variants, so the text travels as its only element.
        SAFEARRAY* lines = SafeArrayCreateVector(VT_VARIANT, 0, 1);
        if (!lines) {
            return -1;
        }
        // Stands as the result unless write is reached, so a failed access or text conversion
        // returns -1.
        HRESULT hr = E_OUTOFMEMORY;
        VARIANT* line = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(lines, reinterpret_cast<void**>(&line)))) {
            line->vt = VT_BSTR;
            line->bstrVal = AnsiToBstr(html);
            bool made = line->bstrVal != nullptr;
            // The array must be unlocked before it is passed on, and SafeArrayDestroy would refuse
            // a locked one.
            SafeArrayUnaccessData(lines);
            if (made) {
                hr = document_->write(lines);
            }
        }
        SafeArrayDestroy(lines);  // clears the line's text as well
        return SUCCEEDED(hr) ? 0 : -1;
    }

private:
    Ref<IHTMLDocument2> document_;
};

}  // namespace

// Finds the root as the parent of the body, so a document that has no body yet gives null. The
// caller owns the returned reference.
IHTMLElement* RootElementOf(IHTMLDocument2* document)
{
    if (!document) {
        return nullptr;
    }
    Ref<IHTMLElement> body;
    if (FAILED(document->get_body(body.Out())) || !body) {
        return nullptr;
    }
    Ref<IHTMLElement> root;
    if (FAILED(body->get_parentElement(root.Out()))) {
        return nullptr;
    }
    return root.Detach();
}

IHtmlDocument* NewHtmlDocument()
{
    return new (std::nothrow) HtmlDocument();
}

IObject* MakeHtmlDocument()
{
    return NewHtmlDocument();
}

// The document is shared, not copied: changes made through the wrapper appear in the original.
IHtmlDocument* WrapHtmlDocument(IHTMLDocument2* document)
{
    return document ? new (std::nothrow) HtmlDocument(document) : nullptr;
}

IHtmlElement* WrapHtmlElement(IHTMLElement* element)
{
    return element ? new (std::nothrow) HtmlElement(element) : nullptr;
}

IHtmlCollection* WrapHtmlCollection(IHTMLElementCollection* collection)
{
    return collection ? new (std::nothrow) HtmlCollection(collection) : nullptr;
}

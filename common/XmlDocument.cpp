#include <windows.h>

#include "XmlDocument.h"

#include "RefCounted.h"
#include "Text.h"

#include <msxml2.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

namespace {

// The DOM's class and interface ids, defined here: the platform headers map the class name onto another class
// and the import library has none of them.
const CLSID kDomDocumentClass = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kDomDocumentIid = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kDomDocument2Iid = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kDomElementIid = {0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

class Bstr {
public:
    explicit Bstr(BSTR adopt = nullptr) : s_(adopt) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(s_); }
    BSTR* Out()
    {
        SysFreeString(s_);
        s_ = nullptr;
        return &s_;
    }
    BSTR Get() const { return s_; }

private:
    BSTR s_;
};

class Variant {
public:
    Variant() { VariantInit(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&v_); }
    VARIANT* Out()
    {
        VariantClear(&v_);
        return &v_;
    }
    // The value as text; null for no value.
    BSTR AsText()
    {
        if (V_VT(&v_) != VT_BSTR && FAILED(VariantChangeType(&v_, &v_, 0, VT_BSTR))) {
            return nullptr;
        }
        return V_VT(&v_) == VT_BSTR ? V_BSTR(&v_) : nullptr;
    }

private:
    VARIANT v_;
};

// Copies wide text to the caller as ANSI. Empty text counts as no text: -1.
int CopyWide(BSTR text, char* buffer, int size)
{
    if (!text || SysStringLen(text) == 0) {
        return -1;
    }
    std::unique_ptr<char[]> ansi(BstrToAnsi(text));
    if (!ansi) {
        return -1;
    }
    CopyText(buffer, size, ansi.get());
    return 0;
}

// "%d" without the undefined overflow: blanks, an optional sign, at least one digit, and a value that fits.
bool ParseInt(const char* text, int* out)
{
    char* end = nullptr;
    errno = 0;
    long long value = strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}

// Documents come from files of the package and from the network. The parser's work grows faster than the text
// with the number of attributes of one element and with nesting, so the text is measured against what the
// program's formats need before it reaches the parser.
constexpr size_t kMaxXmlBytes = 16u * 1024 * 1024;
constexpr int kMaxXmlDepth = 64;
constexpr int kMaxXmlAttributes = 64;   // of one element
constexpr size_t kMaxXmlNodes = 200000;  // elements, comments, processing instructions and CDATA sections

size_t FindFrom(const char* text, size_t size, size_t from, const char* what)
{
    const size_t n = strlen(what);
    for (size_t i = from; i + n <= size; ++i) {
        if (text[i] == what[0] && memcmp(text + i, what, n) == 0) {
            return i;
        }
    }
    return size;
}

bool StartsAt(const char* text, size_t size, size_t at, const char* what)
{
    const size_t n = strlen(what);
    return at + n <= size && memcmp(text + at, what, n) == 0;
}

// The markup's shape within the limits. Only counts: whether the text is well-formed is the parser's to say.
// UTF-16 text (by its byte-order mark) is looked at by its characters of the ASCII range.
bool WithinXmlLimits(const char* bytes, size_t size)
{
    if (size > kMaxXmlBytes) {
        return false;
    }
    std::string narrow;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(bytes);
    if (size >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF))) {
        const bool little = u[0] == 0xFF;
        narrow.reserve(size / 2);
        for (size_t i = 2; i + 1 < size; i += 2) {
            unsigned char low = little ? u[i] : u[i + 1], high = little ? u[i + 1] : u[i];
            narrow.push_back(high == 0 && low < 0x80 ? static_cast<char>(low) : 'x');
        }
        bytes = narrow.data();
        size = narrow.size();
    }
    int depth = 0;
    size_t nodes = 0;
    size_t i = 0;
    while (i < size) {
        if (bytes[i] != '<') {
            ++i;
            continue;
        }
        const char* close = nullptr;
        size_t skip = 0;
        if (StartsAt(bytes, size, i, "<!--")) {
            close = "-->", skip = 4;
        } else if (StartsAt(bytes, size, i, "<![CDATA[")) {
            close = "]]>", skip = 9;
        } else if (StartsAt(bytes, size, i, "<?")) {
            close = "?>", skip = 2;
        } else if (StartsAt(bytes, size, i, "<!")) {
            close = ">", skip = 2;
        } else if (StartsAt(bytes, size, i, "</")) {
            --depth;
            close = ">", skip = 2;
        }
        if (close) {
            if (++nodes > kMaxXmlNodes) {
                return false;
            }
            i = FindFrom(bytes, size, i + skip, close) + strlen(close);
            continue;
        }
        if (++nodes > kMaxXmlNodes) {
            return false;
        }
        int attributes = 0;
        char quote = 0;
        size_t j = i + 1;
        for (; j < size; ++j) {
            const char c = bytes[j];
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                ++attributes;
            } else if (c == '>') {
                break;
            }
        }
        if (attributes > kMaxXmlAttributes) {
            return false;
        }
        if (j < size && bytes[j - 1] != '/' && ++depth > kMaxXmlDepth) {
            return false;
        }
        i = j + 1;
    }
    return true;
}

// The file's text within the limits; false also when it cannot be read.
bool FileWithinXmlLimits(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    bool ok = low != INVALID_FILE_SIZE && high == 0 && low <= kMaxXmlBytes;
    std::string text;
    if (ok) {
        text.resize(low);
        DWORD got = 0;
        ok = low == 0 || (ReadFile(file, &text[0], low, &got, nullptr) && got == low);
    }
    CloseHandle(file);
    return ok && WithinXmlLimits(text.data(), text.size());
}

IXmlElement* WrapElement(IXMLDOMNode* node);

class XmlElement final : public RefCounted<IXmlElement> {
public:
    explicit XmlElement(IXMLDOMElement* element) : element_(element) { element_->AddRef(); }
    ~XmlElement() override { element_->Release(); }

    // Walks go through the children in order: the node of the last call is kept, and the one asked for is
    // reached from it (or from the first child, whichever is nearer) by siblings, so a walk is linear.
    IXmlElement* GetChild(int index) override
    {
        if (index < 0) {
            return nullptr;
        }
        Ref<IXMLDOMNode> node;
        int at = 0;
        if (cursor_ && index >= cursorIndex_ / 2) {
            node = Ref<IXMLDOMNode>::AddRefOf(cursor_.Get());
            at = cursorIndex_;
        } else if (FAILED(element_->get_firstChild(node.Out()))) {
            return nullptr;
        }
        while (node && at != index) {
            Ref<IXMLDOMNode> next;
            HRESULT hr = at < index ? node->get_nextSibling(next.Out()) : node->get_previousSibling(next.Out());
            if (FAILED(hr)) {
                return nullptr;
            }
            node = std::move(next);
            at += at < index ? 1 : -1;
        }
        if (!node) {
            return nullptr;
        }
        cursor_ = Ref<IXMLDOMNode>::AddRefOf(node.Get());
        cursorIndex_ = index;
        return WrapElement(node.Get());
    }

    IXmlElement* FindChild(const wchar_t* name) override
    {
        if (!name) {
            return nullptr;
        }
        Ref<IXMLDOMNode> node;
        if (FAILED(element_->get_firstChild(node.Out()))) {
            return nullptr;
        }
        while (node) {
            DOMNodeType type = NODE_INVALID;
            Bstr nodeName;
            if (SUCCEEDED(node->get_nodeType(&type)) && type == NODE_ELEMENT &&
                SUCCEEDED(node->get_nodeName(nodeName.Out())) && nodeName.Get() &&
                wcscmp(nodeName.Get(), name) == 0) {
                return WrapElement(node.Get());
            }
            Ref<IXMLDOMNode> next;
            if (FAILED(node->get_nextSibling(next.Out()))) {
                return nullptr;
            }
            node = std::move(next);
        }
        return nullptr;
    }

    int GetChildCount() override
    {
        Ref<IXMLDOMNodeList> children;
        long length = 0;
        if (FAILED(element_->get_childNodes(children.Out())) || !children ||
            FAILED(children->get_length(&length))) {
            return -1;
        }
        return static_cast<int>(length);
    }

    int GetText(char* buffer, int size) override
    {
        Variant value;
        if (FAILED(element_->get_nodeTypedValue(value.Out()))) {
            return -1;
        }
        return CopyWide(value.AsText(), buffer, size);
    }

    int GetChildText(const wchar_t* name, char* buffer, int size) override
    {
        Ref<IXmlElement> child(FindChild(name));
        return child ? child->GetText(buffer, size) : -1;
    }

    int GetInt(int* out) override
    {
        char text[65];
        if (!out || GetText(text, sizeof text) != 0) {
            return -1;
        }
        return ParseInt(text, out) ? 0 : -1;
    }

    int GetChildInt(const wchar_t* name, int* out) override
    {
        Ref<IXmlElement> child(FindChild(name));
        return child ? child->GetInt(out) : -1;
    }

    int GetName(char* buffer, int size) override
    {
        Bstr name;
        if (FAILED(element_->get_nodeName(name.Out()))) {
            return -1;
        }
        return CopyWide(name.Get(), buffer, size);
    }

    int GetAttribute(const char* name, char* buffer, int size) override
    {
        Bstr wideName(AnsiToBstr(name));
        Variant value;
        if (!wideName.Get() || element_->getAttribute(wideName.Get(), value.Out()) != S_OK) {
            return -1;
        }
        BSTR text = value.AsText();
        std::unique_ptr<char[]> ansi(text ? BstrToAnsi(text) : nullptr);
        int number = 0;
        if (!ansi || !ParseInt(ansi.get(), &number) || number < 0) {
            return -1;
        }
        CopyText(buffer, size, ansi.get());
        return 0;
    }

private:
    IXMLDOMElement* element_;
    Ref<IXMLDOMNode> cursor_;  // the child of the last GetChild, at cursorIndex_
    int cursorIndex_ = 0;
};

IXmlElement* WrapElement(IXMLDOMNode* node)
{
    Ref<IXMLDOMElement> element;
    if (!node || FAILED(node->QueryInterface(kDomElementIid, reinterpret_cast<void**>(element.Out()))) ||
        !element) {
        return nullptr;
    }
    return new (std::nothrow) XmlElement(element.Get());
}

class XmlDocument final : public RefCounted<IXmlDocument> {
public:
    int Load(const char* pathOrUrl) override
    {
        // Only files: a document from an address would reach the parser unmeasured.
        Bstr source(AnsiToBstr(pathOrUrl));
        if (!source.Get() || !MakeDocument() || !FileWithinXmlLimits(pathOrUrl)) {
            return -1;
        }
        VARIANT where;
        VariantInit(&where);
        V_VT(&where) = VT_BSTR;
        V_BSTR(&where) = source.Get();
        VARIANT_BOOL loaded = VARIANT_FALSE;
        return document_->load(where, &loaded) == S_OK && loaded == VARIANT_TRUE && !HasDoctype() ? 0 : -1;
    }

    int LoadXml(const char* text) override
    {
        if (!text || !MakeDocument() || !WithinXmlLimits(text, strlen(text))) {
            return -1;
        }
        Bstr xml(AnsiToBstr(text));
        if (!xml.Get()) {
            return -1;
        }
        VARIANT_BOOL loaded = VARIANT_FALSE;
        return document_->loadXML(xml.Get(), &loaded) == S_OK && loaded == VARIANT_TRUE && !HasDoctype() ? 0 : -1;
    }

    int Close() override
    {
        document_.Reset();
        return 0;
    }

    IXmlElement* GetRoot() override
    {
        Ref<IXMLDOMElement> root;
        if (!document_ || document_->get_documentElement(root.Out()) != S_OK || !root) {
            return nullptr;
        }
        return new (std::nothrow) XmlElement(root.Get());
    }

    IXmlElement* FindTopChild(const wchar_t* name) override
    {
        Ref<IXmlElement> root(GetRoot());
        return root ? root->FindChild(name) : nullptr;
    }

private:
    // Documents come from files and from the network: no DTD, no external entities, no validation, so that a
    // document cannot make the parser fetch or expand anything beyond its own text.
    bool MakeDocument()
    {
        if (document_) {
            return false;
        }
        if (FAILED(CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_ALL, kDomDocumentIid,
                                    reinterpret_cast<void**>(document_.Out()))) ||
            !document_) {
            document_.Reset();
            return false;
        }
        // A document that refuses a setting stays held (Close must still come first) but is never loaded.
        return SUCCEEDED(document_->put_async(VARIANT_FALSE)) &&
               SUCCEEDED(document_->put_resolveExternals(VARIANT_FALSE)) &&
               SUCCEEDED(document_->put_validateOnParse(VARIANT_FALSE)) && ProhibitDtd();
    }

    // A parser that takes the ProhibitDTD setting without acting on it still must not hand out a document
    // that had one.
    bool HasDoctype()
    {
        Ref<IXMLDOMDocumentType> doctype;
        return FAILED(document_->get_doctype(doctype.Out())) || doctype;
    }

    bool ProhibitDtd()
    {
        Ref<IXMLDOMDocument2> document2;
        if (FAILED(document_->QueryInterface(kDomDocument2Iid, reinterpret_cast<void**>(document2.Out()))) ||
            !document2) {
            return false;
        }
        Bstr name(SysAllocString(L"ProhibitDTD"));
        VARIANT on;
        VariantInit(&on);
        V_VT(&on) = VT_BOOL;
        V_BOOL(&on) = VARIANT_TRUE;
        return SUCCEEDED(document2->setProperty(name.Get(), on));
    }

    Ref<IXMLDOMDocument> document_;
};

}  // namespace

IXmlDocument* NewXmlDocument()
{
    return new (std::nothrow) XmlDocument();
}

// Compiled against the C form of the interface declarations: the stand-in fills the interface tables itself.
#define CINTERFACE
#include <windows.h>
#include <mshtml.h>
#include <oleauto.h>

#include "StandInComTable.h"
#include "StandInMshtml.h"

#include <cwchar>
#include <cwctype>
#include <new>
#include <vector>

namespace standin {
namespace {

struct Document;
struct Node;

// What a caller holds as an IHTMLElement: the interface and the way back to its node. It lives
// inside the node, so handing out an element allocates nothing and a node gives the same pointer
// each time.
struct ElementFace {
    IHTMLElement iface;
    Node* node;
};

struct Attribute {
    std::wstring name;
    std::wstring value;
    // Tells a bare attribute such as CHECKED from one written with an empty value. Both store
    // empty text, but getAttribute can answer them differently.
    bool hasValue;
};

enum NodeKind { ElementNode, TextNode, CommentNode };

// An entry of the page tree. It owns its children and deletes them with itself, while document and
// parent only point back. Text and comment nodes leave the face zeroed, so only element nodes may
// be given to a caller.
struct Node {
    Node(Document* owner, NodeKind k) : document(owner), kind(k) {}
    ~Node()
    {
        for (Node* child : children) {
            delete child;
        }
    }
    ElementFace face = {};
    Document* document;
    NodeKind kind;
    std::wstring tag;   // upper case
    std::wstring text;  // text and comment nodes
    std::vector<Attribute> attributes;
    std::vector<Node*> children;
    Node* parent = nullptr;
    // Left, top, width and height, in the order ElementOffset indexes them. Zero until
    // SetHtmlOffsets fills them, as no layout takes place.
    long offsets[4] = {};

    // Returns the first match, so an attribute given twice keeps its earlier value.
    const Attribute* Find(const wchar_t* name, bool caseSensitive) const
    {
        for (const Attribute& a : attributes) {
            if ((caseSensitive ? wcscmp(a.name.c_str(), name) : _wcsicmp(a.name.c_str(), name)) == 0) {
                return &a;
            }
        }
        return nullptr;
    }
};

// Elements and the window share the document's count: a caller holding any of them keeps the whole tree.
struct Document : ComObject {
    Face<Document, IHTMLDocument2> face = {};
    Face<Document, IHTMLWindow2> window = {};
    // All three stay null until the first text is written. Only html is deleted, as the other two
    // are its children.
    Node* html = nullptr;
    Node* head = nullptr;
    Node* body = nullptr;
    // The open element that receives the next parsed node. It is kept between writes, so an
    // element opened by one string can be filled and closed by a later one.
    Node* insertion = nullptr;
    bool windowMissing = false;
    std::wstring script;
    std::wstring language;
    int writes = 0;
    int lastLines = 0;
    ~Document() { delete html; }
};

// A snapshot: elements written later do not appear in it. The items are plain pointers, kept valid
// by the count the collection holds on the document.
struct Collection : ComObject {
    Face<Collection, IHTMLElementCollection> face = {};
    Document* document;
    std::vector<Node*> items;
};

void Destroy(Document* d) { delete d; }

ULONG AddDocumentRef(Document* d) { return AddRefObject(d); }
ULONG ReleaseDocument(Document* d) { return ReleaseObject(d); }

// Passes the length, so embedded nulls survive. Empty text yields an allocated empty string, which
// leaves null to mean a failed allocation.
BSTR Bstr(const std::wstring& text) { return SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size())); }

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(towupper(c));
    }
    return text;
}

// Elements without an end tag. Open does not descend into them and InnerHtml writes no closing
// tag, so parser and writer must share this list.
bool IsVoid(const std::wstring& tag)
{
    static const wchar_t* const kVoid[] = {L"AREA", L"BASE", L"BR", L"COL", L"EMBED", L"HR", L"IMG", L"INPUT",
                                           L"LINK", L"META", L"PARAM", L"SOURCE"};
    for (const wchar_t* v : kVoid) {
        if (tag == v) {
            return true;
        }
    }
    return false;
}

// Makes one pass and does not look at replaced text again: &amp;lt; becomes &lt;, not a bare
// less-than sign. Entities outside the table are copied as they stand.
std::wstring Decode(const std::wstring& text)
{
    static const struct {
        const wchar_t* entity;
        wchar_t c;
    } kEntities[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&#39;", L'\''}};
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& e : kEntities) {
            size_t n = wcslen(e.entity);
            if (text.compare(i, n, e.entity) == 0) {
                out += e.c;
                i += n;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

// Quotes are left alone, so &quot; in a page's text comes back from innerHTML as a plain quote.
std::wstring Encode(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'&') {
            out += L"&amp;";
        } else if (c == L'<') {
            out += L"&lt;";
        } else if (c == L'>') {
            out += L"&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

Node* Append(Node* parent, Node* child)
{
    child->parent = parent;
    parent->children.push_back(child);
    return child;
}

Node* NewElement(Document* d, const std::wstring& tag);

// Called before each parse but builds only once, so later writes add to the page instead of
// replacing it. HEAD and BODY exist even when the markup names neither, and loose content starts
// out in BODY.
void MakeSkeleton(Document* d)
{
    if (d->html) {
        return;
    }
    d->html = NewElement(d, L"HTML");
    d->head = Append(d->html, NewElement(d, L"HEAD"));
    d->body = Append(d->html, NewElement(d, L"BODY"));
    d->insertion = d->body;
}

// The small parser behind write: enough HTML for pages written by tests and by the library's callers.
class Parser {
public:
    Parser(Document* d, const std::wstring& text) : d_(d), s_(text) {}

    // Picks a handler from the next characters. Each handler moves i_ forward, so the loop also
    // ends on malformed input. A less-than sign that starts no tag is text: "a < b" becomes two
    // text nodes, "a " and "< b".
    void Run()
    {
        while (i_ < s_.size()) {
            if (s_[i_] == L'<' && s_.compare(i_, 4, L"<!--") == 0) {
                Comment();
            } else if (s_[i_] == L'<' && i_ + 1 < s_.size() && s_[i_ + 1] == L'/') {
                Close();
            } else if (s_[i_] == L'<' && i_ + 1 < s_.size() && iswalpha(s_[i_ + 1])) {
                Open();
            } else {
                Text();
            }
        }
    }

private:
    void Comment()
    {
        // For <!--x--> at position 0 the search starts at 4 and finds the end at 5, so the text is
        // one character and parsing resumes at 8. Without an end mark the rest of the input
        // becomes the comment.
        size_t end = s_.find(L"-->", i_ + 4);
        Node* n = new Node(d_, CommentNode);
        n->text = s_.substr(i_ + 4, end == std::wstring::npos ? std::wstring::npos : end - i_ - 4);
        Append(d_->insertion, n);
        i_ = end == std::wstring::npos ? s_.size() : end + 3;
    }

    void Text()
    {
        // Starts one past the current character, which may itself be a less-than sign taken as
        // text. Searching from i_ would find that sign again and never advance.
        size_t end = s_.find(L'<', i_ + 1);
        if (end == std::wstring::npos) {
            end = s_.size();
        }
        Node* n = new Node(d_, TextNode);
        n->text = Decode(s_.substr(i_, end - i_));
        Append(d_->insertion, n);
        i_ = end;
    }

    std::wstring Name()
    {
        size_t start = i_;
        while (i_ < s_.size() && !iswspace(s_[i_]) && s_[i_] != L'>' && s_[i_] != L'/' && s_[i_] != L'=') {
            ++i_;
        }
        return s_.substr(start, i_ - start);
    }

    void SkipSpace()
    {
        while (i_ < s_.size() && iswspace(s_[i_])) {
            ++i_;
        }
    }

    // Closes the nearest open element of that name together with everything open inside it: with B
    // open inside P, </P> moves the insertion point to P's parent. An end tag that matches nothing
    // is dropped. Inside BODY the walk stops there, so </BODY> and </HTML> change nothing and
    // later text still lands in the page.
    void Close()
    {
        i_ += 2;
        std::wstring tag = Upper(Name());
        size_t end = s_.find(L'>', i_);
        i_ = end == std::wstring::npos ? s_.size() : end + 1;
        for (Node* n = d_->insertion; n && n != d_->body; n = n->parent) {
            if (n->tag == tag) {
                d_->insertion = n->parent;
                return;
            }
        }
    }

    void Open()
    {
        ++i_;
        std::wstring tag = Upper(Name());
        std::vector<Attribute> attributes;
        bool selfClosed = false;
        for (;;) {
            SkipSpace();
            if (i_ >= s_.size()) {
                break;
            }
            if (s_[i_] == L'>') {
                ++i_;
                break;
            }
            // Marks the element as closed wherever the slash stands among the attributes. A slash
            // in an unquoted value is not seen here, since Value consumes it: SRC=a/b.gif keeps
            // its whole path.
            if (s_[i_] == L'/') {
                selfClosed = true;
                ++i_;
                continue;
            }
            Attribute a = {Name(), L"", false};
            // Name returns nothing on a stray equals sign. Stepping over it keeps the loop from
            // stopping at the same character forever.
            if (a.name.empty()) {
                ++i_;
                continue;
            }
            SkipSpace();
            if (i_ < s_.size() && s_[i_] == L'=') {
                ++i_;
                SkipSpace();
                a.hasValue = true;
                a.value = Value();
            }
            attributes.push_back(a);
        }
        // The skeleton already holds these three, so their tags only add attributes and move the
        // insertion point. After an HTML tag, content goes to BODY until a HEAD tag redirects it.
        Node* own = tag == L"HTML" ? d_->html : tag == L"HEAD" ? d_->head : tag == L"BODY" ? d_->body : nullptr;
        if (own) {
            own->attributes.insert(own->attributes.end(), attributes.begin(), attributes.end());
            d_->insertion = own == d_->html ? d_->body : own;
            return;
        }
        Node* n = Append(d_->insertion, NewElement(d_, tag));
        n->attributes = attributes;
        if (!selfClosed && !IsVoid(tag)) {
            d_->insertion = n;
        }
    }

    // A quoted value runs to the next quote of the same kind, so the other kind may occur inside
    // it; a missing end quote takes the rest of the input. An unquoted value ends at white space
    // or a greater-than sign.
    std::wstring Value()
    {
        if (i_ < s_.size() && (s_[i_] == L'"' || s_[i_] == L'\'')) {
            wchar_t quote = s_[i_++];
            size_t end = s_.find(quote, i_);
            if (end == std::wstring::npos) {
                end = s_.size();
            }
            std::wstring value = Decode(s_.substr(i_, end - i_));
            i_ = end < s_.size() ? end + 1 : end;
            return value;
        }
        size_t start = i_;
        while (i_ < s_.size() && !iswspace(s_[i_]) && s_[i_] != L'>') {
            ++i_;
        }
        return Decode(s_.substr(start, i_ - start));
    }

    Document* d_;
    // A reference, not a copy: the text must outlive the parser, as it does in WriteText.
    const std::wstring& s_;
    size_t i_ = 0;
};

// Joins the text of all levels in document order with nothing in between and leaves comments out:
// <P>a</P><P>b</P> gives "ab".
void InnerText(const Node* n, std::wstring& out)
{
    for (const Node* c : n->children) {
        if (c->kind == TextNode) {
            out += c->text;
        } else if (c->kind == ElementNode) {
            InnerText(c, out);
        }
    }
}

// Rebuilds markup from the tree, so the result can differ from what was written: tag names come
// back in upper case and values in double quotes. <p class=x>a</p> becomes <P class="x">a</P>.
void InnerHtml(const Node* n, std::wstring& out)
{
    for (const Node* c : n->children) {
        if (c->kind == TextNode) {
            out += Encode(c->text);
        } else if (c->kind == CommentNode) {
            out += L"<!--" + c->text + L"-->";
        } else {
            out += L"<" + c->tag;
            for (const Attribute& a : c->attributes) {
                out += L" " + a.name;
                if (a.hasValue) {
                    out += L"=\"" + a.value + L"\"";
                }
            }
            out += L">";
            InnerHtml(c, out);
            if (!IsVoid(c->tag)) {
                out += L"</" + c->tag + L">";
            }
        }
    }
}

// Adds an element before its own children, which is document order, and leaves out n itself.
// DocumentAll therefore puts the root in first.
void Descendants(const Node* n, std::vector<Node*>& out)
{
    for (Node* c : n->children) {
        if (c->kind == ElementNode) {
            out.push_back(c);
            Descendants(c, out);
        }
    }
}

// The attribute's name matches in any case, its value only exactly. With duplicate ids the first
// element in document order wins. A null root, as before the first write, finds nothing.
Node* FindById(Node* n, const wchar_t* id)
{
    if (!n || n->kind != ElementNode) {
        return nullptr;
    }
    const Attribute* a = n->Find(L"id", false);
    if (a && a->value == id) {
        return n;
    }
    for (Node* c : n->children) {
        if (Node* found = FindById(c, id)) {
            return found;
        }
    }
    return nullptr;
}

// ---- IHTMLElementCollection

Collection* CollectionOf(IHTMLElementCollection* iface) { return OwnerOf<Collection>(iface); }

// Gives the pointer without counting it. One pointer serves all three interfaces, as the
// collection's table begins with the slots of IUnknown and IDispatch.
void* FaceFor(Collection* c, REFIID iid)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IHTMLElementCollection)) {
        return &c->face.iface;
    }
    return nullptr;
}

// Gives back the count taken in NewCollection. If it was the last one the nodes go too, and
// deleting the collection afterwards does not touch them.
void Destroy(Collection* c)
{
    ReleaseDocument(c->document);
    delete c;
}

HRESULT STDMETHODCALLTYPE CollectionLength(IHTMLElementCollection* This, LONG* length)
{
    if (!length) {
        return E_POINTER;
    }
    *length = static_cast<LONG>(CollectionOf(This)->items.size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CollectionItem(IHTMLElementCollection* This, VARIANT name, VARIANT, IDispatch** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (name.vt != VT_I4) {
        return E_INVALIDARG;
    }
    Collection* c = CollectionOf(This);
    // Positions count from 0: with three items, 0 to 2 give an element, while 3 or -1 leave the
    // answer null.
    if (name.lVal < 0 || static_cast<size_t>(name.lVal) >= c->items.size()) {
        return S_OK;  // as the object model answers: no element at that position
    }
    IHTMLElement* element = &c->items[name.lVal]->face.iface;
    // An element has no count of its own. The caller's reference is taken on the document, where
    // ElementRelease gives it back.
    AddDocumentRef(c->document);
    *out = reinterpret_cast<IDispatch*>(element);
    return S_OK;
}

// Built on the first call and shared by all collections. Slots not set here keep what
// UnexpectedTable put in them.
const IHTMLElementCollectionVtbl* CollectionTable()
{
    static const IHTMLElementCollectionVtbl table = [] {
        IHTMLElementCollectionVtbl t = UnexpectedTable<IHTMLElementCollectionVtbl>();
        SetUnknown<Collection, IHTMLElementCollection>(t);
        t.get_length = CollectionLength;
        t.item = CollectionItem;
        return t;
    }();
    return &table;
}

IHTMLElementCollection* NewCollection(Document* d, std::vector<Node*> items)
{
    Collection* c = new Collection();
    // The C declarations have a non-const table pointer, hence the cast; the shared table itself
    // is not to be written to.
    c->face.iface.lpVtbl = const_cast<IHTMLElementCollectionVtbl*>(CollectionTable());
    c->face.object = c;
    c->document = d;
    c->items = std::move(items);
    AddDocumentRef(d);
    return &c->face.iface;
}

// ---- IHTMLElement

Node* NodeOf(IHTMLElement* iface) { return ObjectOf<ElementFace>(iface)->node; }

// A null node is an answer, not an error: the parent of HTML, or the body of a document without
// any text, comes back as null with S_OK.
HRESULT GiveElement(Node* n, IHTMLElement** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = n ? &n->face.iface : nullptr;
    if (n) {
        AddDocumentRef(n->document);
    }
    return S_OK;
}

// Counts on the document but answers with the element's own pointer, so callers can still tell
// elements apart by their IUnknown.
HRESULT STDMETHODCALLTYPE ElementQuery(IHTMLElement* This, REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IHTMLElement)) {
        *out = This;
        AddDocumentRef(NodeOf(This)->document);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE ElementAddRef(IHTMLElement* This) { return AddDocumentRef(NodeOf(This)->document); }
ULONG STDMETHODCALLTYPE ElementRelease(IHTMLElement* This) { return ReleaseDocument(NodeOf(This)->document); }

HRESULT GiveText(const std::wstring& text, BSTR* out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = Bstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE ElementTagName(IHTMLElement* This, BSTR* out) { return GiveText(NodeOf(This)->tag, out); }

HRESULT STDMETHODCALLTYPE ElementParent(IHTMLElement* This, IHTMLElement** out)
{
    return GiveElement(NodeOf(This)->parent, out);
}

HRESULT STDMETHODCALLTYPE ElementInnerText(IHTMLElement* This, BSTR* out)
{
    std::wstring text;
    InnerText(NodeOf(This), text);
    return GiveText(text, out);
}

HRESULT STDMETHODCALLTYPE ElementInnerHtml(IHTMLElement* This, BSTR* out)
{
    std::wstring html;
    InnerHtml(NodeOf(This), html);
    return GiveText(html, out);
}

// Decides which values getAttribute returns as numbers. The limit of nine characters, sign
// included, keeps them within a LONG: 999999999 passes, while 1234567890 stays a string. Empty
// text and a lone minus sign fail.
bool AllDigits(const std::wstring& text)
{
    size_t start = !text.empty() && text[0] == L'-' ? 1 : 0;
    if (text.size() <= start || text.size() > 9) {
        return false;
    }
    for (size_t i = start; i < text.size(); ++i) {
        if (!iswdigit(text[i])) {
            return false;
        }
    }
    return true;
}

// Flag 1 makes the name case-sensitive and flag 2 asks for the value as text. WIDTH="300" gives
// the number 300 with flags 0 and the string "300" with flags 2. A missing attribute is VT_NULL
// with S_OK.
HRESULT STDMETHODCALLTYPE ElementGetAttribute(IHTMLElement* This, BSTR name, LONG flags, VARIANT* out)
{
    if (!out) {
        return E_POINTER;
    }
    VariantInit(out);
    if (!name || !name[0]) {
        return E_INVALIDARG;
    }
    const Attribute* a = NodeOf(This)->Find(name, (flags & 1) != 0);
    if (!a) {
        out->vt = VT_NULL;
    } else if (flags & 2) {
        // Tested before the value is examined, so a bare attribute asked for as text gives an
        // empty string, not VARIANT_TRUE.
        out->vt = VT_BSTR;
        out->bstrVal = Bstr(a->value);
    } else if (!a->hasValue) {
        out->vt = VT_BOOL;
        out->boolVal = VARIANT_TRUE;
    } else if (AllDigits(a->value)) {
        out->vt = VT_I4;
        out->lVal = wcstol(a->value.c_str(), nullptr, 10);
    } else {
        out->vt = VT_BSTR;
        out->bstrVal = Bstr(a->value);
    }
    return S_OK;
}

// The four offset slots have the same signature and no argument to tell them apart, so each gets
// its own instance with the index fixed.
template <int Which>
HRESULT STDMETHODCALLTYPE ElementOffset(IHTMLElement* This, LONG* out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = NodeOf(This)->offsets[Which];
    return S_OK;
}

// Takes direct child elements only; ElementAll goes through all levels below.
HRESULT STDMETHODCALLTYPE ElementChildren(IHTMLElement* This, IDispatch** out)
{
    if (!out) {
        return E_POINTER;
    }
    Node* n = NodeOf(This);
    std::vector<Node*> items;
    for (Node* c : n->children) {
        if (c->kind == ElementNode) {
            items.push_back(c);
        }
    }
    *out = reinterpret_cast<IDispatch*>(NewCollection(n->document, items));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ElementAll(IHTMLElement* This, IDispatch** out)
{
    if (!out) {
        return E_POINTER;
    }
    Node* n = NodeOf(This);
    std::vector<Node*> items;
    Descendants(n, items);
    *out = reinterpret_cast<IDispatch*>(NewCollection(n->document, items));
    return S_OK;
}

const IHTMLElementVtbl* ElementTable()
{
    static const IHTMLElementVtbl table = [] {
        IHTMLElementVtbl t = UnexpectedTable<IHTMLElementVtbl>();
        t.QueryInterface = ElementQuery;
        t.AddRef = ElementAddRef;
        t.Release = ElementRelease;
        t.get_tagName = ElementTagName;
        t.get_parentElement = ElementParent;
        t.get_innerText = ElementInnerText;
        t.get_innerHTML = ElementInnerHtml;
        t.getAttribute = ElementGetAttribute;
        t.get_offsetLeft = ElementOffset<0>;
        t.get_offsetTop = ElementOffset<1>;
        t.get_offsetWidth = ElementOffset<2>;
        t.get_offsetHeight = ElementOffset<3>;
        t.get_children = ElementChildren;
        t.get_all = ElementAll;
        return t;
    }();
    return &table;
}

// Elements must be made here, because this fills in the face. A Node built directly has no table
// for a caller to call through.
Node* NewElement(Document* d, const std::wstring& tag)
{
    Node* n = new Node(d, ElementNode);
    n->tag = tag;
    n->face.iface.lpVtbl = const_cast<IHTMLElementVtbl*>(ElementTable());
    n->face.node = n;
    return n;
}

// ---- IHTMLWindow2

Document* DocumentOfWindow(IHTMLWindow2* iface) { return OwnerOf<Document>(iface); }

HRESULT STDMETHODCALLTYPE WindowQuery(IHTMLWindow2* This, REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IHTMLWindow2)) {
        *out = This;
        AddDocumentRef(DocumentOfWindow(This));
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}


// Records the code and language without running anything, each call replacing the last. A result,
// when asked for, is left empty.
HRESULT STDMETHODCALLTYPE WindowExecScript(IHTMLWindow2* This, BSTR code, BSTR language, VARIANT* result)
{
    Document* d = DocumentOfWindow(This);
    d->script = code ? code : L"";
    d->language = language ? language : L"";
    if (result) {
        VariantInit(result);
    }
    // A script that throws is reported to the caller as a failure, as the object model does.
    return d->script.find(L"throw") != std::wstring::npos ? E_FAIL : S_OK;
}

const IHTMLWindow2Vtbl* WindowTable()
{
    static const IHTMLWindow2Vtbl table = [] {
        IHTMLWindow2Vtbl t = UnexpectedTable<IHTMLWindow2Vtbl>();
        t.QueryInterface = WindowQuery;
        t.AddRef = AddRefOf<Document, IHTMLWindow2>;
        t.Release = ReleaseOf<Document, IHTMLWindow2>;
        t.execScript = WindowExecScript;
        return t;
    }();
    return &table;
}

// ---- IHTMLDocument2

Document* DocumentOf(IHTMLDocument2* iface) { return OwnerOf<Document>(iface); }

// IHTMLDocument gets the same pointer because IHTMLDocument2 extends it. The window is not
// reachable from here, only through get_parentWindow.
HRESULT STDMETHODCALLTYPE DocumentQuery(IHTMLDocument2* This, REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IHTMLDocument) ||
        IsEqualIID(iid, IID_IHTMLDocument2)) {
        *out = This;
        AddDocumentRef(DocumentOf(This));
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}


// Each string is parsed by itself with only the insertion point carried over, so an element may
// span several strings but a single tag may not.
void WriteText(Document* d, const std::wstring& text)
{
    MakeSkeleton(d);
    Parser(d, text).Run();
}

HRESULT STDMETHODCALLTYPE DocumentWrite(IHTMLDocument2* This, SAFEARRAY* lines)
{
    if (!lines || SafeArrayGetDim(lines) != 1) {
        return E_INVALIDARG;
    }
    VARTYPE type = VT_EMPTY;
    // The loop below reads each entry into a VARIANT, so other element types are refused. A
    // refused array leaves the counters unchanged.
    if (FAILED(SafeArrayGetVartype(lines, &type)) || type != VT_VARIANT) {
        return E_INVALIDARG;
    }
    Document* d = DocumentOf(This);
    // Both bounds are inclusive: 0 to 2 means three lines. An empty array, with high one below
    // low, still counts as a write, of 0 lines.
    LONG low = 0, high = -1;
    SafeArrayGetLBound(lines, 1, &low);
    SafeArrayGetUBound(lines, 1, &high);
    d->writes++;
    d->lastLines = static_cast<int>(high - low + 1);
    for (LONG i = low; i <= high; ++i) {
        VARIANT line;
        VariantInit(&line);
        // Entries that are not strings are skipped, though lastLines includes them.
        if (SUCCEEDED(SafeArrayGetElement(lines, &i, &line)) && line.vt == VT_BSTR && line.bstrVal) {
            WriteText(d, std::wstring(line.bstrVal, SysStringLen(line.bstrVal)));
        }
        // SafeArrayGetElement hands out a copy of the string, which has to be freed on each pass.
        VariantClear(&line);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DocumentAll(IHTMLDocument2* This, IHTMLElementCollection** out)
{
    if (!out) {
        return E_POINTER;
    }
    Document* d = DocumentOf(This);
    std::vector<Node*> items;
    // Without a root the collection is empty. Otherwise HTML is item 0 and HEAD item 1, followed
    // by what HEAD contains and then BODY.
    if (d->html) {
        items.push_back(d->html);
        Descendants(d->html, items);
    }
    *out = NewCollection(d, items);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DocumentBody(IHTMLDocument2* This, IHTMLElement** out)
{
    return GiveElement(DocumentOf(This)->body, out);
}

HRESULT STDMETHODCALLTYPE DocumentWindow(IHTMLDocument2* This, IHTMLWindow2** out)
{
    if (!out) {
        return E_POINTER;
    }
    Document* d = DocumentOf(This);
    if (d->windowMissing) {
        *out = nullptr;
        return E_FAIL;
    }
    // The window is part of the document, so a caller who keeps only the window keeps the document
    // alive as well.
    AddDocumentRef(d);
    *out = &d->window.iface;
    return S_OK;
}

const IHTMLDocument2Vtbl* DocumentTable()
{
    static const IHTMLDocument2Vtbl table = [] {
        IHTMLDocument2Vtbl t = UnexpectedTable<IHTMLDocument2Vtbl>();
        t.QueryInterface = DocumentQuery;
        t.AddRef = AddRefOf<Document, IHTMLDocument2>;
        t.Release = ReleaseOf<Document, IHTMLDocument2>;
        t.write = DocumentWrite;
        t.get_all = DocumentAll;
        t.get_body = DocumentBody;
        t.get_parentWindow = DocumentWindow;
        return t;
    }();
    return &table;
}

// Expects the document's own interface pointer. The cast checks nothing, and the pointer of an
// element or window would be misread as a document.
Document* DocumentOfUnknown(IUnknown* document)
{
    return DocumentOf(reinterpret_cast<IHTMLDocument2*>(document));
}

}  // namespace

// Null gives a document without a tree, while an empty string already gives HTML, HEAD and BODY.
// The initial text does not pass through DocumentWrite, so HtmlWriteCount starts at 0.
IUnknown* NewHtmlDocument(const wchar_t* html)
{
    Document* d = new Document();
    d->face.iface.lpVtbl = const_cast<IHTMLDocument2Vtbl*>(DocumentTable());
    d->face.object = d;
    d->window.iface.lpVtbl = const_cast<IHTMLWindow2Vtbl*>(WindowTable());
    // Both faces point at the one document, so calls through either reach the same state and
    // count.
    d->window.object = d;
    if (html) {
        WriteText(d, html);
    }
    return reinterpret_cast<IUnknown*>(&d->face.iface);
}

// Includes references held on elements and the window, and one for each live collection, so a test
// can detect a leaked element by comparing this number before and after.
long HtmlDocumentRefs(IUnknown* document) { return DocumentOfUnknown(document)->refs; }

// Returns false when no element has the id, which includes a document nothing was written to. The
// values are stored as given and do not affect other elements.
bool SetHtmlOffsets(IUnknown* document, const wchar_t* id, long left, long top, long width, long height)
{
    Node* n = FindById(DocumentOfUnknown(document)->html, id);
    if (!n) {
        return false;
    }
    n->offsets[0] = left;
    n->offsets[1] = top;
    n->offsets[2] = width;
    n->offsets[3] = height;
    return true;
}

void SetHtmlWindowMissing(IUnknown* document, bool missing) { DocumentOfUnknown(document)->windowMissing = missing; }
// Also holds a script that was answered with a failure, as the text is stored before the answer is
// chosen.
std::wstring LastHtmlScript(IUnknown* document) { return DocumentOfUnknown(document)->script; }
std::wstring LastHtmlScriptLanguage(IUnknown* document) { return DocumentOfUnknown(document)->language; }
int HtmlWriteCount(IUnknown* document) { return DocumentOfUnknown(document)->writes; }
int HtmlLastWriteLines(IUnknown* document) { return DocumentOfUnknown(document)->lastLines; }

}  // namespace standin

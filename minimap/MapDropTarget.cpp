// The map's drop target: drops on thumbnails go into their windows, links dropped on the background are opened.
#include <windows.h>

#include "minimap/MapDropTarget.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "common/ObjectFactory.h"
#include "gui/IGuiControl.h"
#include "host/Commands.h"
#include "host/IHost.h"
#include "host/IWindowServices.h"
#include "minimap/MapControl.h"
#include "strip/IStrip.h"

namespace {

// The first occurrence of the text inside [from, size), or npos.
size_t Find(const char* block, size_t size, size_t from, const char* text)
{
    // Compares bytes, so a NUL in the block does not stop the search. The end test adds instead of
    // subtracting: with a size of 5 and a text of 10, 0 + 10 <= 5 fails at once, whereas 5 - 10
    // would wrap to a huge count.
    const size_t length = std::strlen(text);
    for (size_t i = from; i + length <= size; ++i) {
        if (std::memcmp(block + i, text, length) == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// The decimal number at `at` (blanks first allowed); false without digits or past any offset a block can have.
bool ReadNumber(const char* block, size_t size, size_t at, size_t* out)
{
    while (at < size && block[at] == ' ') {
        ++at;
    }
    size_t value = 0;
    size_t digits = 0;
    for (; at < size && block[at] >= '0' && block[at] <= '9'; ++at, ++digits) {
        value = value * 10 + static_cast<size_t>(block[at] - '0');
        if (value > 0x7FFFFFFF) {
            return false;
        }
    }
    *out = value;
    // A value such as "-1" stops at the sign with no digit read and is refused, so a header that
    // marks its fragment as absent does not pass for offset 0.
    return digits > 0;
}

// UTF-8 to the ANSI code page; characters the code page lacks become its default character.
std::string FromUtf8(const std::string& text)
{
    if (text.empty()) {
        return text;
    }
    // The lengths are passed explicitly in all four calls, so no terminator is counted and the
    // strings come out at exactly their text's size. The first call of each pair measures, the
    // second converts.
    int wide = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // When the conversion fails the bytes are handed back as they came, so the caller still has an
    // address to work with.
    if (wide <= 0) {
        return text;
    }
    std::wstring w(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &w[0], wide);
    int narrow = WideCharToMultiByte(CP_ACP, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(narrow > 0 ? narrow : 0), '\0');
    if (narrow > 0) {
        WideCharToMultiByte(CP_ACP, 0, w.data(), wide, &out[0], narrow, nullptr, nullptr);
    }
    return out;
}

// The character references an address may hold in HTML.
std::string DecodeEntities(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        // A reference is short: its ';' is looked for in the next ten characters only, so that text of many
        // '&' and no ';' is read once rather than to its end from every '&'.
        const size_t reach = std::min(text.size() - i, static_cast<size_t>(11));
        // The reach of 11 is the '&' itself plus the ten characters after it. In "?a=1&b=2" no ';'
        // follows, so the '&' is ordinary text and is copied.
        const void* found = std::memchr(text.data() + i, ';', reach);
        if (!found) {
            out += text[i];
            continue;
        }
        const size_t semi = static_cast<size_t>(static_cast<const char*>(found) - text.data());
        const std::string name = text.substr(i + 1, semi - i - 1);
        // Zero stands for "not a reference" and is what an unknown name, or a number without valid
        // digits, leaves behind.
        unsigned long code = 0;
        if (name == "amp") {
            code = '&';
        } else if (name == "quot") {
            code = '"';
        } else if (name == "lt") {
            code = '<';
        } else if (name == "gt") {
            code = '>';
        } else if (name == "apos") {
            code = '\'';
        } else if (name.size() > 1 && name[0] == '#') {
            // Requiring more than one character makes name[1] readable. "#38" is read as decimal
            // from index 1 and "#x26" as hexadecimal from index 2; both give 38, the '&'.
            const bool hex = name[1] == 'x' || name[1] == 'X';
            code = std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
        }
        // Only the '&' is copied here, and the scan goes on with the character after it, so an
        // unknown reference reaches the output letter for letter. Numbers past the last Unicode
        // code point end up here too.
        if (code == 0 || code > 0x10FFFF) {
            out += text[i];
            continue;
        }
        // Written back as UTF-8, like the text around it.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            // Two bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            // Three bytes: 0x20AC gives 0xE2, 0x82, 0xAC, that is 4, 6 and 6 bits from the top
            // down.
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        // The loop's own increment then steps over the ';'. What was decoded is not read again, so
        // "&amp;lt;" becomes "&lt;" and not "<".
        i = semi;
    }
    return out;
}

// Spelled out rather than taken from isspace, so the answer does not depend on the C locale or on
// the sign of char.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Only the text is lowered, so the word must be passed in lower case. ScanAnchors passes a tag
// name it has already lowered.
bool StartsWithNoCase(const std::string& text, size_t at, const char* word)
{
    const size_t length = std::strlen(word);
    if (at + length > text.size()) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        // The cast matters: tolower is undefined for negative values, which bytes above 0x7F are
        // where char is signed.
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) {
            return false;
        }
    }
    return true;
}

// Reads the attributes of the tag starting after its name at `at`; the HREF value, when there is one, goes to
// href. Returns the index after the tag's '>'.
size_t ReadAttributes(const std::string& html, size_t at, std::string* href, bool* hasHref)
{
    *hasHref = false;
    while (at < html.size()) {
        while (at < html.size() && (IsSpace(html[at]) || html[at] == '/')) {
            ++at;
        }
        // At the end of an unclosed tag the result is one past the text's size. Callers may only
        // hand it to std::string::find, which finds nothing from there, and must not index with
        // it.
        if (at >= html.size() || html[at] == '>') {
            return at + 1;
        }
        const size_t nameStart = at;
        // The name may come out empty, as for a stray '='. The loop still advances, because the
        // '=' is then consumed as the start of a value.
        while (at < html.size() && !IsSpace(html[at]) && html[at] != '=' && html[at] != '>' && html[at] != '/') {
            ++at;
        }
        std::string name = html.substr(nameStart, at - nameStart);
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        while (at < html.size() && IsSpace(html[at])) {
            ++at;
        }
        std::string value;
        // Tells a bare href, which is no address, from href="", which is an empty one.
        bool hasValue = false;
        if (at < html.size() && html[at] == '=') {
            ++at;
            while (at < html.size() && IsSpace(html[at])) {
                ++at;
            }
            hasValue = true;
            if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
                const char quote = html[at++];
                // Without a closing quote the value runs to the end of the text, and so does the
                // tag: nothing after it is scanned.
                const size_t end = html.find(quote, at);
                value = html.substr(at, end == std::string::npos ? std::string::npos : end - at);
                at = end == std::string::npos ? html.size() : end + 1;
            } else {
                const size_t start = at;
                // A '/' does not end an unquoted value, unlike a name, because addresses are full
                // of them: href=a/b gives "a/b".
                while (at < html.size() && !IsSpace(html[at]) && html[at] != '>') {
                    ++at;
                }
                value = html.substr(start, at - start);
            }
        }
        // The first HREF counts, as in a parsed document; an empty value is still an address (the page itself).
        if (name == "href" && hasValue && !*hasHref) {
            *href = DecodeEntities(value);
            *hasHref = true;
        }
    }
    return at;
}

// Anchors of the fragment in document order: comments and the raw text of scripts and styles hold none.
void ScanAnchors(const std::string& html, HtmlFormatLinks* out)
{
    size_t at = 0;
    while ((at = html.find('<', at)) != std::string::npos) {
        if (html.compare(at, 4, "<!--") == 0) {
            // Searching from behind the opening mark keeps its own dashes from counting as the
            // end. A comment that is not closed swallows the rest of the fragment.
            const size_t end = html.find("-->", at + 4);
            at = end == std::string::npos ? html.size() : end + 3;
            continue;
        }
        // A '/' ends the name, so the end tag "</a>" has the empty name and is not taken for an
        // anchor; its "a" is then read as an attribute and ignored.
        size_t nameEnd = at + 1;
        while (nameEnd < html.size() && !IsSpace(html[nameEnd]) && html[nameEnd] != '>' && html[nameEnd] != '/') {
            ++nameEnd;
        }
        std::string tag = html.substr(at + 1, nameEnd - at - 1);
        for (char& c : tag) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        std::string href;
        bool hasHref = false;
        const size_t after = ReadAttributes(html, nameEnd, &href, &hasHref);
        // Past the limit, tags are still walked but no more anchors are stored. links and present
        // grow together, so an index means the same anchor in both.
        if (tag == "a" && out->links.size() < static_cast<size_t>(kMaxDroppedLinks)) {
            // The code page conversion comes after the entities were decoded, since DecodeEntities
            // writes UTF-8. The length limit then counts the converted bytes.
            std::string link = hasHref ? FromUtf8(href) : std::string();
            if (link.size() > kMaxDroppedUrl) {
                link.resize(kMaxDroppedUrl);
            }
            out->links.push_back(link);
            out->present.push_back(hasHref);
        }
        if (tag == "script" || tag == "style") {
            size_t close = after;
            // An end tag of another name inside the raw text, such as "</b>" in a script's string,
            // is stepped over by its two characters and the search goes on.
            while ((close = html.find("</", close)) != std::string::npos && !StartsWithNoCase(html, close + 2, tag.c_str())) {
                close += 2;
            }
            at = close == std::string::npos ? html.size() : close;
            if (close != std::string::npos) {
                // Scanning resumes behind the "</", so the rest of the end tag is plain text for
                // the next search for '<'.
                at = close + 2;
            }
            continue;
        }
        at = after > at ? after : at + 1;
    }
}

}  // namespace

bool ParseHtmlFormat(const char* block, size_t size, HtmlFormatLinks* out)
{
    *out = HtmlFormatLinks();
    if (!block) {
        return false;
    }
    // A terminated block ends at its NUL; an unterminated one at its size.
    const void* nul = std::memchr(block, '\0', size);
    // From here on size is the text's length, and the offsets below are checked against it, not
    // against the larger block.
    if (nul) {
        size = static_cast<size_t>(static_cast<const char*>(nul) - block);
    }
    // The source line is required: a block without it is refused even if its fragment offsets are
    // good.
    const size_t source = Find(block, size, 0, "SourceURL:");
    if (source == std::string::npos) {
        return false;
    }
    const size_t sourceStart = source + std::strlen("SourceURL:");
    size_t sourceEnd = Find(block, size, sourceStart, "\r");
    if (sourceEnd == std::string::npos) {
        sourceEnd = Find(block, size, sourceStart, "\n");
    }
    if (sourceEnd == std::string::npos) {
        sourceEnd = size;
    }
    std::string url(block + sourceStart, sourceEnd - sourceStart);
    url = FromUtf8(url);
    if (url.size() > kMaxDroppedUrl) {
        url.resize(kMaxDroppedUrl);
    }
    const size_t startKey = Find(block, size, 0, "StartFragment:");
    size_t start = 0;
    size_t end = 0;
    if (startKey == std::string::npos || !ReadNumber(block, size, startKey + std::strlen("StartFragment:"), &start)) {
        return false;
    }
    // Searched from the start key onwards, so the end offset has to follow it in the header.
    const size_t endKey = Find(block, size, startKey, "EndFragment:");
    if (endKey == std::string::npos || !ReadNumber(block, size, endKey + std::strlen("EndFragment:"), &end)) {
        return false;
    }
    // The offsets are the sending program's claim and are checked before a string is built from
    // them. Start 120 with end 110 is refused; equal offsets pass and give an empty fragment with
    // no links.
    if (start > size || end > size || end < start) {
        return false;
    }
    // Nothing is stored before this point, so every false return leaves *out empty.
    out->source = url;
    ScanAnchors(std::string(block + start, end - start), out);
    return true;
}

// A copy wins over a link when both are allowed. A source that allows nothing but a move gets
// none, so the drop is refused.
DWORD ChooseDropEffect(DWORD allowed)
{
    if (allowed & DROPEFFECT_COPY) {
        return DROPEFFECT_COPY;
    }
    if (allowed & DROPEFFECT_LINK) {
        return DROPEFFECT_LINK;
    }
    return DROPEFFECT_NONE;
}

// Registering a format name that is already known returns its existing number, so these match the
// numbers other programs use for the same names. Without an adapter the object still works as an
// inert one: Register answers -1 and HasLinkFormat false.
MapDropTarget::MapDropTarget(IHost* host, IGuiControl* mapControl)
    : host_(host),
      control_(mapControl),
      htmlFormat_(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format"))),
      urlFormat_(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("UniformResourceLocator")))
{
    adapter_ = NewObject<IDropTargetAdapter>(ObjectTypeDropTargetAdapter);
    if (adapter_) {
        adapter_->SetHandler(this);
    }
}

MapDropTarget::~MapDropTarget()
{
    // The window is revoked first, so the control and its window must outlive this object. The
    // handler is cleared before the release because anyone still holding the adapter would
    // otherwise call into a destroyed object.
    if (adapter_) {
        if (control_) {
            adapter_->Revoke(control_->GetQvWnd()->GetHwnd());
        }
        adapter_->SetHandler(nullptr);
        adapter_->Release();
    }
}

int MapDropTarget::Register()
{
    return adapter_ && control_ ? adapter_->Register(control_->GetQvWnd()->GetHwnd()) : -1;
}

// OLE reports screen pixels while the hit test takes the control's client pixels. The result is
// null over the background.
void* MapDropTarget::ItemAt(LONG x, LONG y)
{
    POINT p = {x, y};
    ScreenToClient(control_->GetQvWnd()->GetHwnd(), &p);
    return reinterpret_cast<void*>(control_->Command(MapCommand::HitTest, p.x, p.y));
}

bool MapDropTarget::HasLinkFormat(IDataObject* data)
{
    return adapter_ && data && (adapter_->HasFormat(data, htmlFormat_) || adapter_->HasFormat(data, urlFormat_));
}

HRESULT MapDropTarget::DragEnter(IDataObject* data, DWORD, LONG x, LONG y, DWORD* effect)
{
    // Borrowed until DragLeave or Drop, because DragOver is not given the data object. It is kept
    // even while disabled, so that enabling in mid-drag finds it.
    data_ = data;
    if (!enabled_ || !control_) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    SetFocus(control_->GetQvWnd()->GetHwnd());
    // Set for every drag that enters while enabled, even one whose data is refused; DragLeave and
    // Drop clear it.
    busy_ = true;
    *effect = ItemAt(x, y) || HasLinkFormat(data) ? ChooseDropEffect(*effect) : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT MapDropTarget::DragOver(DWORD, LONG x, LONG y, DWORD* effect)
{
    if (!enabled_ || !control_) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    HWND window = control_->GetQvWnd()->GetHwnd();
    POINT p = {x, y};
    ScreenToClient(window, &p);
    // The client point is needed again for the mouse message, hence no ItemAt here. On entry
    // *effect holds what the source allows, and it is replaced by the single choice.
    void* item = reinterpret_cast<void*>(control_->Command(MapCommand::HitTest, p.x, p.y));
    // The map behaves as under the mouse: thumbnails light up, the popup opens, the edges scroll.
    SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    *effect = item || HasLinkFormat(data_) ? ChooseDropEffect(*effect) : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT MapDropTarget::DragLeave()
{
    data_ = nullptr;
    busy_ = false;
    return S_OK;
}

HRESULT MapDropTarget::Drop(IDataObject* data, DWORD, LONG x, LONG y, DWORD* effect)
{
    // Cleared whatever happens: a drag that outlived a change of mode would keep the popup open for good.
    busy_ = false;
    data_ = nullptr;
    if (!enabled_ || !control_ || !data) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    // A thumbnail comes first: a link dropped on one goes into its window and is not opened.
    void* item = ItemAt(x, y);
    if (item) {
        DropOnWindow(item, data);
        *effect = ChooseDropEffect(*effect);
    } else if (HasLinkFormat(data)) {
        DropOnBackground(data);
        *effect = ChooseDropEffect(*effect);
    } else {
        *effect = DROPEFFECT_NONE;
    }
    return S_OK;
}

POINT MapDropTarget::MapToWindow(POINT c, const RECT& m, const RECT& windowRect, POINT clientOrigin)
{
    const int mapHeight = m.bottom - m.top;
    // Example: a thumbnail at (100,10) 100 high, its window at (50,40) 400 high, client origin
    // (58,70). The scale is 4, so a drop at (150,35) is (200,100) from the corner and (192,70) in
    // the client area. A thumbnail without height gives scale 0, the window's corner.
    const double scale = mapHeight > 0 ? static_cast<double>(windowRect.bottom - windowRect.top) / mapHeight : 0.0;
    POINT fromCorner = {static_cast<LONG>(std::trunc(scale * (c.x - m.left) + 0.5)),
                        static_cast<LONG>(std::trunc(scale * (c.y - m.top) + 0.5))};
    // The window takes the point in its client area, which begins inside its frame and caption.
    POINT client = {fromCorner.x - (clientOrigin.x - windowRect.left), fromCorner.y - (clientOrigin.y - windowRect.top)};
    return client;
}

void MapDropTarget::DropOnWindow(void* item, IDataObject* data)
{
    HWND window = reinterpret_cast<HWND>(control_->Command(MapCommand::GetKey, reinterpret_cast<intptr_t>(item), 0));
    // The key is the thumbnail's window handle, and the window may have closed since the thumbnail
    // was made.
    if (!window || !IsWindow(window)) {
        return;
    }
    POINT c = {};
    control_->GetCursorPos(&c);
    RECT m = {};
    control_->Command(MapCommand::GetMapRect, reinterpret_cast<intptr_t>(item), reinterpret_cast<intptr_t>(&m));
    RECT w = {};
    GetWindowRect(window, &w);
    POINT origin = {0, 0};
    // The client area's (0,0) in screen pixels, the same space as w, so MapToWindow can take the
    // frame and caption from their difference.
    ClientToScreen(window, &origin);
    POINT at = MapToWindow(c, m, w, origin);
    if (IWindowServices* services = host_->GetWindowServices()) {
        services->DropDataObject(window, data, &at);
    }
}

void MapDropTarget::DropOnBackground(IDataObject* data)
{
    // HTML is preferred when both formats are there, as it can carry many links and their source
    // page. If it then fails to parse, the drop is dropped; the single address is not tried.
    const bool html = adapter_->HasFormat(data, htmlFormat_);
    STGMEDIUM medium = {};
    if (adapter_->GetData(data, html ? htmlFormat_ : urlFormat_, &medium) != 0) {
        return;
    }
    // The block comes from another program: it is read within its size and need not be terminated.
    const size_t size = GlobalSize(medium.hGlobal);
    const char* text = static_cast<const char*>(GlobalLock(medium.hGlobal));
    if (text) {
        if (html) {
            HtmlFormatLinks links;
            if (ParseHtmlFormat(text, size, &links)) {
                SendLinks(links);
            }
        } else {
            // The global block can be larger than its text, so the address ends at the first NUL,
            // or at the block's size when there is none.
            const void* nul = std::memchr(text, '\0', size);
            std::string url(text, nul ? static_cast<const char*>(nul) - text : size);
            if (url.size() > kMaxDroppedUrl) {
                url.resize(kMaxDroppedUrl);
            }
            HtmlFormatLinks one;
            one.links.push_back(url);
            one.present.push_back(true);
            SendLinks(one);
        }
        // Unlocked before the medium is released, which may free the memory. The release also runs
        // when the lock failed.
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
}

void MapDropTarget::SendLinks(const HtmlFormatLinks& links)
{
    // The list, its array and its strings all come from the host's allocator, because whoever
    // handles the posted command takes them over.
    auto* list = static_cast<LinkList*>(host_->Alloc(sizeof(LinkList)));
    if (!list) {
        return;
    }
    list->count = 0;
    list->base = links.source.empty() ? nullptr : host_->StrDup(links.source.c_str());
    list->urls = static_cast<char**>(host_->Alloc(kMaxDroppedLinks * sizeof(char*)));
    if (list->urls) {
        std::memset(list->urls, 0, kMaxDroppedLinks * sizeof(char*));
        for (size_t i = 0; i < links.links.size() && i < static_cast<size_t>(kMaxDroppedLinks); ++i) {
            // An anchor without an address takes a null slot and is counted: addresses a, none, b
            // give a count of 3 with urls[1] null.
            list->urls[list->count++] = links.present[i] ? host_->StrDup(links.links[i].c_str()) : nullptr;
        }
    }
    // Posted, not executed: opening links asks questions and waits for browsers, which must not hold the drag
    // source (often the browser itself) inside its drag loop.
    if (host_->Post(CmdOpenLinks, reinterpret_cast<intptr_t>(list)) != 0) {
        // The post failed, so the list is still ours and is freed from the inside out. After a
        // successful post it must not be touched here.
        for (int i = 0; i < list->count; ++i) {
            if (list->urls[i]) {
                host_->Free(list->urls[i]);
            }
        }
        if (list->urls) {
            host_->Free(list->urls);
        }
        if (list->base) {
            host_->Free(list->base);
        }
        host_->Free(list);
    }
}

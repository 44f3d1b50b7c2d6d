// Reading one page of the web search engine's results and writing the Strip's own results page.
#include <windows.h>
#include <mshtmdid.h>
#include <mshtml.h>
#include <wininet.h>

#include "strip/SearchPageReader.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/IHtmlDocument.h"
#include "common/IStdioFile.h"
#include "common/IWebBrowserHost.h"
#include "common/IWindow.h"
#include "common/ObjectFactory.h"
#include "common/Text.h"
#include "resources/IResourceManager.h"

#ifndef DLCTL_NO_SCRIPTS
// Fallback values for SDK headers that lack the download flags. The single test on
// DLCTL_NO_SCRIPTS stands for the whole group.
#define DLCTL_NO_SCRIPTS 0x00000080
#define DLCTL_NO_JAVA 0x00000100
#define DLCTL_NO_RUNACTIVEXCTLS 0x00000200
#define DLCTL_NO_DLACTIVEXCTLS 0x00000400
#define DLCTL_NO_FRAMEDOWNLOAD 0x00001000
#define DLCTL_NO_BEHAVIORS 0x00008000
#define DLCTL_SILENT 0x40000000
#endif
#ifndef DISPID_AMBIENT_DLCONTROL
// The ambient property through which the browser control asks its host what a page may run and
// download; SafePageAmbient answers it.
#define DISPID_AMBIENT_DLCONTROL (-5512)
#endif

namespace {

// A downloaded page starts with this line, so that the browser treats it as a page from the Internet and not
// as a trusted file of this machine.
const char kMarkOfTheWeb[] = "<!-- saved from url=(0014)about:internet -->\r\n";
// Milliseconds OpenHidden gives the browser to finish loading; a page that takes longer counts as
// not opened.
constexpr unsigned kPageLoadMs = 10000;

// Frees the strings and sets the pointers back to null, so a second call on the same entry does no
// harm. The fields must be null or come from Duplicate.
void FreeResult(SearchResult& r)
{
    delete[] r.title;
    delete[] r.text;
    delete[] r.displayUrl;
    delete[] r.link;
    r = SearchResult{};
}

// The copy includes the terminator and belongs to the caller, who frees it with delete[].
char* Duplicate(const std::string& text)
{
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The old value is deleted first, so the field must be null or a new[] string; an uninitialized
// entry would crash here. The text is a std::string with its own storage, so it may have been
// built from the field itself.
void Replace(char*& field, const std::string& text)
{
    delete[] field;
    field = Duplicate(text);
}

// Leaves the BSTR to the caller, unlike TakeAnsi. A failed conversion gives an empty string.
std::string AnsiOf(BSTR text)
{
    std::string out;
    if (char* ansi = BstrToAnsi(text)) {
        out = ansi;
        delete[] ansi;
    }
    return out;
}

// The element's tag, inner text or attribute as ANSI; the BSTR is freed.
std::string TakeAnsi(BSTR text)
{
    std::string out = AnsiOf(text);
    SysFreeString(text);
    return out;
}

// The hidden browser runs no code of the downloaded page and fetches nothing the page would start.
class SafePageAmbient final : public IBrowserEvents {
public:
    // The object is static, so the counts are constant and a Release never deletes it.
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int GetRefCount() override { return 1; }
    HRESULT OnEvent(DISPID member, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        // Just the download question is answered; for other events the browser is told that the
        // member does not exist here.
        if (member != DISPID_AMBIENT_DLCONTROL || !result) {
            return DISP_E_MEMBERNOTFOUND;
        }
        VariantInit(result);
        result->vt = VT_I4;
        // The flags that would allow images, videos and background sounds are absent, so the
        // browser does not load those either.
        result->lVal = DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS |
                       DLCTL_NO_FRAMEDOWNLOAD | DLCTL_NO_BEHAVIORS | DLCTL_SILENT;
        return S_OK;
    }
};
// One instance serves each hidden browser. It holds no state, so searches on several threads can
// share it.
SafePageAmbient g_safeAmbient;

// Compares as many characters as the prefix has; a shorter text differs at its terminator, so it
// is not read past its end.
bool StartsWithNoCase(const char* text, const char* prefix)
{
    return _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// Returns a reference to one static object: a host or port written through it applies to later
// calls of Query and AbsoluteLink.
WebEndpoint& SearchEngineEndpoint()
{
    static WebEndpoint endpoint = {"www.google.com", 80};
    return endpoint;
}

WebEndpoint& ProductServerEndpoint()
{
    static WebEndpoint endpoint = {"www.quorvane.com", 80};
    return endpoint;
}

// ---- HTTP ----

int HttpGet(const char* host, const char* path, const char* file, char* buffer, unsigned* length)
{
    WebEndpoint endpoint = {};
    if (!host) {
        return -1;
    }
    CopyText(endpoint.host, sizeof endpoint.host, host);
    endpoint.port = INTERNET_DEFAULT_HTTP_PORT;
    // Leaves out the last two arguments, so the declared defaults for the file prefix and the
    // bounds apply.
    return HttpGetAt(endpoint, path, file, buffer, length);
}

namespace {

// The next part of the body into (to, room): waits for data first (each wait ends at the request's receive
// timeout), then takes only what has come, so that no read outlasts one such wait. true with *got 0 at the end
// of the body; false for a broken transfer or when the request's whole time is up.
bool ReadPart(HINTERNET request, char* to, DWORD room, DWORD* got, DWORD start, DWORD deadlineMs)
{
    *got = 0;
    DWORD available = 0;
    // The unsigned difference stays right when the tick counter wraps around. The deadline is
    // tested before the query, because the query itself may block for a whole receive timeout.
    if (GetTickCount() - start >= deadlineMs || !InternetQueryDataAvailable(request, &available, 0, 0)) {
        return false;
    }
    // The wait may have used up the remaining time, so the deadline is tested again before
    // reading. With 10000 bytes available and room for 4096, this call takes 4096 and the next
    // ones the rest; asking for more than is available could block again.
    return available == 0 || (GetTickCount() - start < deadlineMs &&
                               InternetReadFile(request, to, available < room ? available : room, got));
}

}  // namespace

// Fetches with GET either into a file, after the optional prefix, or into the buffer when file is
// null. For the buffer, *length is its capacity on entry and the bytes received afterwards; no
// terminator is added. Returns 0 just for status 200 with a complete body, otherwise -1. If the
// request fails before the body is read, *length keeps its old value.
int HttpGetAt(const WebEndpoint& endpoint, const char* path, const char* file, char* buffer, unsigned* length,
              const char* filePrefix, const DownloadBounds& bounds)
{
    if (!path || (!file && (!buffer || !length))) {
        return -1;
    }
    // Taken before connecting, so the time spent on connecting and sending counts against the
    // deadline that ReadPart checks.
    const DWORD start = GetTickCount();
    int result = -1;
    // Set once this call has opened the file. A failure before that leaves an existing file of the
    // same name alone.
    bool created = false;
    // The receive timeout is what ends a read that waits on a silent peer; it is taken when the request is sent,
    // so it is set on every handle before that.
    DWORD timeout = bounds.readMs < bounds.deadlineMs ? bounds.readMs : bounds.deadlineMs;
    const DWORD options[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                             INTERNET_OPTION_SEND_TIMEOUT};
    HINTERNET internet = InternetOpenA(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    if (internet) {
        for (DWORD option : options) {
            InternetSetOptionA(internet, option, &timeout, sizeof timeout);
        }
        connection = InternetConnectA(internet, endpoint.host, static_cast<INTERNET_PORT>(endpoint.port), nullptr,
                                      nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    }
    if (connection) {
        // A redirect is an answer of its own: the page asked for did not come.
        request = HttpOpenRequestA(connection, "GET", path, nullptr, nullptr, nullptr,
                                   INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTH |
                                       INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT,
                                   0);
    }
    if (request) {
        for (DWORD option : options) {
            InternetSetOptionA(request, option, &timeout, sizeof timeout);
        }
    }
    if (request && HttpSendRequestA(request, nullptr, 0, nullptr, 0)) {
        DWORD status = 0;
        DWORD size = sizeof status;
        DWORD declared = 0;
        DWORD declaredSize = sizeof declared;
        // Fails when the server sends no Content-Length. The end of the body is then accepted as
        // it comes, with no check for completeness.
        const bool hasLength = HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &declared,
                                              &declaredSize, nullptr) != FALSE;
        if (HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
            status == HTTP_STATUS_OK) {
            unsigned long long total = 0;
            bool ok = true;
            if (file) {
                // A body declared too large is refused before fopen, which would empty an existing
                // file. Bodies without a declared length are caught by the running total below.
                ok = !hasLength || declared <= bounds.maxBytes;
                FILE* out = ok ? std::fopen(file, "wb") : nullptr;
                created = out != nullptr;
                ok = ok && created;
                if (ok && filePrefix) {
                    // The prefix is not added to total, which must count body bytes alone to match
                    // the declared length.
                    const size_t n = std::strlen(filePrefix);
                    ok = std::fwrite(filePrefix, 1, n, out) == n;
                }
                char block[4096];
                while (ok) {
                    DWORD got = 0;
                    if (!ReadPart(request, block, sizeof block, &got, start, bounds.deadlineMs)) {
                        ok = false;
                        break;
                    }
                    if (got == 0) {
                        break;
                    }
                    // The total is 64 bits wide, so adding DWORD counts does not wrap. The limit
                    // is tested before the write, so the block that exceeds it never reaches the
                    // file.
                    total += got;
                    ok = total <= bounds.maxBytes && std::fwrite(block, 1, got, out) == got;
                }
                // Closing flushes the last buffered bytes, so a full disk may show up only here.
                // It also has to happen before the file can be deleted below.
                if (out && std::fclose(out) != 0) {
                    ok = false;
                }
            } else {
                // The buffer's capacity is the limit in this branch; bounds.maxBytes is not
                // consulted.
                const unsigned want = *length;
                unsigned have = 0;
                while (have < want) {
                    DWORD got = 0;
                    if (!ReadPart(request, buffer + have, want - have, &got, start, bounds.deadlineMs)) {
                        ok = false;
                        break;
                    }
                    if (got == 0) {
                        break;
                    }
                    have += got;
                }
                *length = have;
                total = have;
                // A buffer filled up has all it asked for; a shorter body must have come whole.
                if (have == want) {
                    // Makes the length check below pass. With a buffer of 200 and a declared body
                    // of 1000, have and declared both become 200; with 150 bytes received of 180
                    // declared, the buffer is not full and the transfer fails.
                    declared = have;
                }
            }
            // A body that ends before its declared length is a broken transfer, not a page.
            if (ok && hasLength && total != declared) {
                ok = false;
            }
            result = ok ? 0 : -1;
        }
    }
    // Handles are closed from the innermost outwards, since the request belongs to the connection
    // and the connection to the session.
    if (request) {
        InternetCloseHandle(request);
    }
    if (connection) {
        InternetCloseHandle(connection);
    }
    if (internet) {
        InternetCloseHandle(internet);
    }
    if (result != 0 && created) {
        DeleteFileA(file);  // a part of a page is no page
    }
    return result;
}

// ---- text helpers ----

int ReplaceAll(char* text, int capacity, const char* find, const char* replacement)
{
    // An empty search text would match at each position without moving on, and the loop below
    // would never end.
    if (!find || !*find) {
        return -1;
    }
    if (!text || capacity < 1 || !replacement) {
        return 0;
    }
    // Reads no further than the capacity, even if the text has no terminator. Working on a copy
    // lets the result grow while the source stays unchanged.
    const std::string source(text, strnlen(text, capacity));
    const size_t findLength = std::strlen(find);
    std::string result;
    int count = 0;
    size_t at = 0;
    // The search goes on behind the hit in the source, not in the result, so a replacement that
    // contains the searched text, as when & becomes &amp;, is not replaced again.
    for (size_t hit; (hit = source.find(find, at)) != std::string::npos; at = hit + findLength) {
        result.append(source, at, hit - at);
        result += replacement;
        ++count;
    }
    if (count > 0) {
        result.append(source, at, std::string::npos);
        CopyText(text, capacity, result.c_str());
    }
    return count;
}

int EscapeHtml(char* text, int capacity)
{
    // The ampersand must come first: done later, it would also hit the entities written by the
    // other calls and turn &lt; into &amp;lt;.
    ReplaceAll(text, capacity, "&", "&amp;");
    ReplaceAll(text, capacity, "\"", "&quot;");
    ReplaceAll(text, capacity, ">", "&gt;");
    ReplaceAll(text, capacity, "<", "&lt;");
    return 0;
}

// Percent-encodes all bytes but letters, digits and - . _ ~, so "a b" becomes "a%20b". It is all
// or nothing: if the result does not fit, out is left empty and -1 returned, because a shortened
// query would search for something else.
int EscapeQueryText(const char* text, char* out, int size)
{
    static const char kHex[] = "0123456789ABCDEF";
    if (!out || size < 1) {
        return -1;
    }
    out[0] = '\0';
    if (!text) {
        return -1;
    }
    int n = 0;
    // Bytes are read as unsigned; a signed char above 127 would give a negative index into kHex.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned char c = *p;
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        const int need = plain ? 1 : 3;
        // Keeps one place for the terminator. "a b" needs six characters: with size 5, "a" and
        // "%20" fit, but the "b" at n = 4 makes 4 + 1 >= 5 and the call fails.
        if (n + need >= size) {
            out[0] = '\0';
            return -1;
        }
        if (plain) {
            out[n++] = static_cast<char>(c);
        } else {
            out[n++] = '%';
            out[n++] = kHex[c >> 4];
            out[n++] = kHex[c & 15];
        }
    }
    out[n] = '\0';
    return 0;
}

// ---- splitting texts ----

int SplitResultText(const char* source, SearchResult* result)
{
    if (!source || !result) {
        return -1;
    }
    // Takes the address from the end of the text. For "Snippet\r\nsite/page - 5k\r\n[ More ]" the
    // first pass drops the bracket line, the second takes "site/page - 5k"; displayUrl becomes
    // "site/page" and text becomes "Snippet". What follows the first blank line is ignored.
    std::string text(source);
    const size_t paragraph = text.find("\r\n\r\n");
    if (paragraph != std::string::npos) {
        text.resize(paragraph);
    }
    std::string last;
    // Set when no line break is left and last holds all that remained. It ends the loop even on a
    // bracket line and tells that there is no text above the address.
    bool whole = false;
    for (;;) {
        const size_t cr = text.rfind('\r');
        if (cr == std::string::npos) {
            last = text;
            text.clear();
            whole = true;
        } else {
            size_t start = cr + 1;
            // A lone carriage return counts as a line break too; the line feed is skipped if
            // present.
            if (start < text.size() && text[start] == '\n') {
                ++start;
            }
            last = text.substr(start);
            text.resize(cr);
        }
        // Lines in brackets ("[ More results ]") follow the address; a text of nothing else has none.
        if (whole || last.empty() || last[0] != '[') {
            break;
        }
    }
    const size_t dash = last.find(" - ");
    // Without the separator there is no address, and the entry is left untouched. WritePage leaves
    // out entries whose displayUrl is null.
    if (dash == std::string::npos) {
        return -1;
    }
    Replace(result->displayUrl, last.substr(0, dash));
    if (!whole) {
        Replace(result->text, text);
    }
    return 0;
}

// Returns the number of entries filled, or -1 if the first paragraph does not mention "Sponsored".
// The array must have room for kMaxSearchResults entries, each zeroed or holding new[] strings,
// because Replace deletes the old values.
int SplitSponsoredText(const char* source, SearchResult* entries)
{
    if (!source || !entries) {
        return -1;
    }
    const std::string text(source);
    size_t at = text.find("\r\n\r\n");
    if (at == std::string::npos || text.substr(0, at).find("Sponsored") == std::string::npos) {
        return -1;
    }
    at += 4;
    int count = 0;
    // A position equal to the size is still valid for substr and gives an empty chunk, which the
    // test below passes over.
    while (at <= text.size() && count < kMaxSearchResults) {
        size_t end = text.find("\r\n\r\n", at);
        const std::string chunk = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const size_t first = chunk.find('\r');
        const size_t lastCr = chunk.rfind('\r');
        // Two different line breaks are needed, for a title, a text and an address. In
        // "Title\r\nText\r\nsite" they are at 5 and 11, so the text is taken from 7 up to 11 and
        // the address from 13. The title line is skipped, as AddSponsored takes titles from the
        // links. Shorter chunks use up no entry.
        if (first != std::string::npos && lastCr > first) {
            size_t textStart = first + 1;
            if (textStart < chunk.size() && chunk[textStart] == '\n') {
                ++textStart;
            }
            size_t urlStart = lastCr + 1;
            if (urlStart < chunk.size() && chunk[urlStart] == '\n') {
                ++urlStart;
            }
            SearchResult& entry = entries[count++];
            Replace(entry.text, chunk.substr(textStart, lastCr - textStart));
            Replace(entry.displayUrl, chunk.substr(urlStart));
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 4;
    }
    return count;
}

// ---- the reader ----

SearchParser::SearchParser(IResourceManager* resources) : resources_(resources) {}

// Goes through all slots rather than the counted ones. The arrays are created zeroed, so unused
// slots hold null pointers and freeing them does nothing.
SearchParser::~SearchParser()
{
    for (SearchResult* list : {results_, sponsored_}) {
        if (list) {
            for (int i = 0; i < kMaxSearchResults; ++i) {
                FreeResult(list[i]);
            }
            delete[] list;
        }
    }
    delete[] header_;
}

// Pages count from 1 and the engine's offset from 0 in steps of ten: page 1 gives start=0, page 3
// gives start=20. On failure out is left empty if it has any room.
int SearchParser::BuildRequestPath(const char* query, int page, char* out, int size)
{
    char escaped[512];
    if (!out || size < 1 || EscapeQueryText(query, escaped, sizeof escaped) != 0) {
        if (out && size > 0) {
            out[0] = '\0';
        }
        return -1;
    }
    const int n = std::snprintf(out, size, "/search?q=%s&start=%d", escaped, page * 10 - 10);
    // snprintf returns the length it would have needed, so n >= size means the path was cut; it is
    // refused rather than requested.
    if (n < 0 || n >= size) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

// Returns a new[] string owned by the caller, or null when the address is not to be linked. A path
// starting with a slash gets the search engine's host in front; a bare "page.html" or a
// "javascript:" address gives null.
char* SearchParser::AbsoluteLink(const char* href)
{
    if (!href || !*href) {
        return nullptr;
    }
    if (href[0] == '/') {
        const WebEndpoint& engine = SearchEngineEndpoint();
        char front[160];
        // The default port is implied by http and left out; another one, say 8080, is written
        // after a colon.
        if (engine.port == INTERNET_DEFAULT_HTTP_PORT) {
            FormatText(front, sizeof front, "http://%s", engine.host);
        } else {
            FormatText(front, sizeof front, "http://%s:%d", engine.host, engine.port);
        }
        return Duplicate(std::string(front) + href);
    }
    // Links of a downloaded page open in the user's browser: nothing but web addresses.
    if (StartsWithNoCase(href, "http://") || StartsWithNoCase(href, "https://")) {
        return Duplicate(href);
    }
    return nullptr;
}

int SearchParser::Query(const char* query, int page)
{
    // Walk creates results_, so a parser that has got as far as walking a page refuses another
    // query, even if no result was found. A failure before that leaves results_ null and the query
    // can be repeated.
    if (results_ || !resources_) {
        return -1;
    }
    resultCount_ = 0;
    sponsoredCount_ = 0;
    char path[512];
    if (BuildRequestPath(query, page, path, sizeof path) != 0) {
        return -1;
    }
    char folder[MAX_PATH];
    char file[MAX_PATH];
    if (resources_->GetTempFolder(folder, sizeof folder) != 0) {
        return -1;
    }
    // One file per search thread: a superseded search still running writes its own.
    if (FormatText(file, sizeof file, "%s\\~MW_Google_Query%lu.html", folder, GetCurrentThreadId()) >=
        static_cast<int>(sizeof file) - 1) {
        return -1;
    }
    // The file is given, so buffer and length may be null. The prefix has to stand ahead of the
    // page for the browser to notice it.
    if (HttpGetAt(SearchEngineEndpoint(), path, file, nullptr, nullptr, kMarkOfTheWeb) != 0) {
        return -1;
    }
    if (ReadPage(file) != 0) {
        return -1;
    }
    // By now the texts have been copied and the browser released, so the page is no longer needed.
    DeleteFileA(file);
    return 0;
}

// On success the caller owns both the browser and *window; on failure null is returned and *window
// is null. The size matters because Walk judges elements by where they are laid out.
IWebBrowserHost* SearchParser::OpenHidden(const char* file, int width, int height, IWindow** window)
{
    *window = nullptr;
    IWindow* w = NewObject<IWindow>(ObjectTypeWindow);
    if (!w) {
        return nullptr;
    }
    // Wholly above the screen, and never given the focus: the user goes on typing where they were.
    if (w->Create("", WS_POPUP, WS_EX_TOOLWINDOW, 0, -height, width, height, nullptr, nullptr,
                  GetModuleHandleA(nullptr), this) != 0) {
        w->Release();
        return nullptr;
    }
    w->Show(SW_SHOWNOACTIVATE);
    IWebBrowserHost* browser = NewObject<IWebBrowserHost>(ObjectTypeWebBrowserHost);
    // The order of the tests counts: the wait makes sense only on a browser that was created. A
    // load that fails or times out ends like a failed creation.
    if (!browser || browser->Create(0, w->GetHwnd(), file, &g_safeAmbient) != 0 ||
        browser->WaitComplete(kPageLoadMs) != 0) {
        if (browser) {
            browser->Release();
        }
        w->Release();
        return nullptr;
    }
    // Only checks that there is a document; the reference is given back, and ReadPage fetches its
    // own.
    IHtmlDocument* document = browser->GetDocument();
    if (!document) {
        browser->Release();
        w->Release();
        return nullptr;
    }
    document->Release();
    *window = w;
    return browser;
}

int SearchParser::ReadPage(const char* file)
{
    IWindow* window = nullptr;
    // The pixel limits in Walk belong to a page laid out at this width; another width would move
    // the elements out of them.
    IWebBrowserHost* browser = OpenHidden(file, 1024, 768, &window);
    if (!browser) {
        return -1;
    }
    IHtmlDocument* document = browser->GetDocument();
    int result = -1;
    if (document) {
        result = Walk(document);
        document->Release();
    }
    // The browser lives inside the window, so it is released before the window is destroyed.
    browser->Release();
    window->Destroy();
    window->Release();
    return result;
}

// Recognizes the parts of the page by tag and position, in document order, and hands them to the
// Add methods, which copy what they need. A page with no matching element still returns 0; -1
// means that the elements could not be read.
int SearchParser::Walk(IHtmlDocument* document)
{
    if (!document) {
        return -1;
    }
    if (!results_) {
        // The parentheses zero the array. Replace and the destructor delete the fields, so they
        // must start as null.
        results_ = new SearchResult[kMaxSearchResults]();
    }
    IHtmlCollection* all = document->GetAll();
    if (!all) {
        return -1;
    }
    const int count = all->GetLength();
    for (int i = 0; i < count; ++i) {
        IHtmlElement* e = all->Item(i);
        if (!e) {
            continue;
        }
        const std::string tag = TakeAnsi(e->GetTagName());
        RECT r;
        if (e->GetRect(&r) == 0) {
            const long width = r.right - r.left;
            const long height = r.bottom - r.top;
            if (tag == "P") {
                // For example, a paragraph from x = 8 to 608 and 60 high is taken as a result;
                // narrow, flat or indented ones are passed over.
                if (r.left < 60 && width > 100 && height > 20) {
                    AddResult(e);
                }
            } else if (tag == "TABLE") {
                const bool header = r.left < 60 && r.right > 400 && r.top > 60 && r.top < 200 && height > 10 &&
                                    height < 30;
                // The two shapes exclude each other: a header reaches beyond x = 400, a sponsored
                // block ends before 300. A table from x = 10 to 250, starting at y = 120 and 180
                // high, goes to AddSponsored.
                if (!header || AddHeader(e) != 0) {
                    if (r.left < 20 && r.right > 200 && r.right < 300 && r.top > 100 && width > 200 && height > 140) {
                        AddSponsored(e);
                    }
                }
            }
        }
        e->Release();
    }
    all->Release();
    // With no results the header is dropped, so header_ is null whenever resultCount_ is 0 after a
    // walk.
    if (resultCount_ == 0) {
        delete[] header_;
        header_ = nullptr;
    }
    return 0;
}

int SearchParser::AddResult(IHtmlElement* p)
{
    if (resultCount_ >= kMaxSearchResults) {
        return -1;
    }
    IHtmlElement* link = p->FindByTag(L"A", false);
    if (!link) {
        return -1;
    }
    // The table is preferred as the source of the text; the font element is used only if there is
    // none.
    IHtmlElement* body = p->FindByTag(L"TABLE", false);
    if (!body) {
        body = p->FindByTag(L"FONT", false);
    }
    if (!body) {
        link->Release();
        return -1;
    }
    SearchResult& r = results_[resultCount_];
    Replace(r.title, TakeAnsi(link->GetInnerText()));
    delete[] r.link;
    // The temporary string lives until the end of the statement, and AbsoluteLink returns a copy,
    // so no pointer into it remains.
    r.link = AbsoluteLink(TakeAnsi(link->GetAttribute(L"href", true)).c_str());
    BSTR text = body->GetInnerText();
    if (text) {
        // The return value is not needed: an entry without an address still takes its slot, and
        // WritePage skips it by its null displayUrl.
        SplitResultText(AnsiOf(text).c_str(), &r);
        SysFreeString(text);
    }
    link->Release();
    body->Release();
    ++resultCount_;
    return 0;
}

// The first table accepted wins; later ones get -1.
int SearchParser::AddHeader(IHtmlElement* table)
{
    if (header_) {
        return -1;
    }
    BSTR inner = table->GetInnerText();
    if (!inner) {
        return -1;
    }
    const std::string text = TakeAnsi(inner);
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        return -1;
    }
    // Cuts the last word off: in " one two three" the start is 1 and the last blank at 8, which
    // leaves "one two". If the only blanks lead the text, the last one lies before the start and
    // the word is kept.
    const size_t lastBlank = text.rfind(' ');
    const size_t end = lastBlank == std::string::npos || lastBlank < start ? text.size() : lastBlank;
    header_ = Duplicate(text.substr(start, end - start));
    return 0;
}

int SearchParser::AddSponsored(IHtmlElement* table)
{
    if (sponsored_) {
        return -1;
    }
    BSTR inner = table->GetInnerText();
    if (!inner) {
        return -1;
    }
    SearchResult entries[kMaxSearchResults] = {};
    const int made = SplitSponsoredText(TakeAnsi(inner).c_str(), entries);
    // A block from which no entry splits off makes no list: a later block may still be the sponsored one.
    if (made <= 0) {
        return -1;
    }
    sponsored_ = new SearchResult[kMaxSearchResults]();
    // Hands the strings over to sponsored_ by copying the pointers. The local entries must not be
    // freed afterwards, or the strings would be deleted twice.
    std::memcpy(sponsored_, entries, sizeof entries);
    sponsoredCount_ = made;
    int named = 0;
    if (IHtmlCollection* all = table->GetAll()) {
        const int count = all->GetLength();
        // Links are matched to entries by order alone: the first A element gives link and title to
        // the first entry, and so on. Surplus links are ignored; entries left without one keep a
        // null link and title, which are written as empty text.
        for (int i = 0; i < count && named < sponsoredCount_; ++i) {
            IHtmlElement* e = all->Item(i);
            if (!e) {
                continue;
            }
            if (TakeAnsi(e->GetTagName()) == "A") {
                SearchResult& entry = sponsored_[named++];
                delete[] entry.link;
                entry.link = AbsoluteLink(TakeAnsi(e->GetAttribute(L"href", true)).c_str());
                Replace(entry.title, TakeAnsi(e->GetInnerText()));
            }
            e->Release();
        }
        all->Release();
    }
    return 0;
}

namespace {

// The field escaped for the page, cut to its room.
std::string Escaped(const char* field, int room)
{
    std::string buffer(room, '\0');
    CopyText(&buffer[0], room, field ? field : "");
    EscapeHtml(&buffer[0], room);
    // Shortens the string to its terminator; otherwise the zero bytes filling the room would
    // remain part of it.
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

}  // namespace

int SearchParser::WritePage(const char* path)
{
    if (!path || !resources_) {
        return -1;
    }
    if (resultCount_ == 0) {
        // The packaged page stands in for an empty list; no other output is written in this case.
        return resources_->ExtractToFile(kNoResultsPage, path) == 0 ? 0 : -1;
    }
    IStdioFile* file = NewObject<IStdioFile>(ObjectTypeStdioFile);
    if (!file) {
        return -1;
    }
    if (file->Open(path, "w") != 0) {
        file->Release();
        return -1;
    }
    // Every piece must be written: a page cut short would be shown as the results.
    bool ok = resources_->ExtractToStream(kResultsHead, file) == 0;
    // After the first failure ok stays false and later calls write nothing. Page texts are passed
    // as values, never as the format, so a percent sign in a title is printed as it is.
    auto print = [&ok, file](const char* format, auto... values) {
        if (ok && file->Printf(format, values...) != 1) {
            ok = false;
        }
    };
    for (int i = 0; i < resultCount_ && ok; ++i) {
        const SearchResult& r = results_[i];
        if (!r.displayUrl) {
            continue;
        }
        // Numbers follow the position in results_, so a skipped entry leaves a gap: if the second
        // has no address, the rows are 1 and 3.
        const int n = i + 1;
        const std::string link = Escaped(r.link, 1024);
        const std::string title = Escaped(r.title, 512);
        const std::string text = Escaped(r.text, 1024);
        const std::string url = Escaped(r.displayUrl, 1024);
        print("<tr id=tr%d>\n", n);
        print("<td valign=top width=12><img src='google_icon.gif' id=img%d onClick=\"setBG(%d);\" "
              "onMouseOver=\"setOn(%d)\" onMouseOut=\"setOut(%d)\" align=absbottom>&nbsp;</td>\n",
              n, n, n, n);
        print("%s", "<td class=res>\n");
        print("<a id=ar%d href=\"%s\" target=_blank>%s</a>\n", n, link.c_str(), title.c_str());
        print("<br>%s\n", text.c_str());
        print("<br><font class=gr>%s</font>\n", url.c_str());
        print("<input type=hidden id=\"chk%d\" value=0></td></tr>\n", n);
    }
    print("%s", "<tr><td colspan=2 height=4></td></tr></table></td>\n");
    if (sponsoredCount_ > 0 && ok) {
        ok = resources_->ExtractToStream(kSponsoredHead, file) == 0;
        for (int i = 0; i < sponsoredCount_ && ok; ++i) {
            const SearchResult& s = sponsored_[i];
            // The Escaped temporaries live until the print call returns, so their c_str pointers
            // are valid while it writes.
            print("<a class=g href=\"%s\" target=_blank>%s</a>\n", Escaped(s.link, 1024).c_str(),
                  Escaped(s.title, 512).c_str());
            print("<br>%s\n", Escaped(s.text, 1024).c_str());
            print("<br><font color=#909291>%s</font>\n", Escaped(s.displayUrl, 1024).c_str());
            print("%s", "<br><br>");
        }
        print("%s", "</td></tr></table></td>\n");
    }
    print("%s", "</tr></table></body></html>");
    // The close is checked because buffered output may fail only now, and it comes before the
    // delete, which an open file could prevent.
    if (file->Close() != 0) {
        ok = false;
    }
    file->Release();
    if (!ok) {
        DeleteFileA(path);  // no page is better than half of one
        return -1;
    }
    return 0;
}

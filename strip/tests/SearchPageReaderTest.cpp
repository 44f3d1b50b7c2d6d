// The search page reader: its text helpers, the reading of a results page by element position, the local
// results page, the HTTP fetch against a local server and a whole query through the stand-in browser.
#include <windows.h>
#include <mshtml.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/HtmlDocument.h"
#include "common/Raii.h"
#include "strip/SearchPageReader.h"
#include "strip/tests/LocalHttpServer.h"
#include "strip/tests/WebTestSupport.h"
#include "testsupport/StandInMshtml.h"
#include "testsupport/StandInWebBrowser.h"

namespace {

// Null becomes "(null)", since a std::string must not be built from a null pointer. In the tables
// below an expected "(null)" therefore means that the function left the pointer null, which is not
// the same as an empty text.
std::string Str(const char* text) { return text ? text : "(null)"; }

TEST(SearchText, ReplaceAllAndEscapeHtml)
{
    // The count tells how many matches were replaced, even when the result is cut. With capacity
    // 6, "a&a&a" would grow to "a&amp;a&amp;a"; five characters and the terminator fit, so "a&amp"
    // stays and the count is still 2. The "-" to "--" case shows that a replacement is not
    // searched again, and an empty search text is refused with -1 and leaves the text as it was.
    const struct {
        const char* text;
        int capacity;
        const char* find;
        const char* replacement;
        int count;
        const char* result;
    } cases[] = {
        {"aaa", 16, "aa", "b", 1, "ba"},          // left to right, no overlap
        {"a-b-c", 16, "-", "--", 2, "a--b--c"},
        {"abc", 16, "x", "y", 0, "abc"},
        {"a&a&a", 6, "&", "&amp;", 2, "a&amp"},    // cut to capacity - 1
        {"abc", 16, "", "y", -1, "abc"},
    };
    for (const auto& c : cases) {
        // The array is larger than every capacity in the table, so a cut in the result comes from
        // the capacity argument and not from the size of the array.
        char text[64];
        std::strcpy(text, c.text);
        EXPECT_EQ(c.count, ReplaceAll(text, c.capacity, c.find, c.replacement)) << c.text;
        EXPECT_STREQ(c.result, text) << c.text;
    }
    const struct {
        const char* text;
        int capacity;
        const char* escaped;
    } escapes[] = {
        {"<b>Tom & \"Jerry\"</b>", 64, "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;"},
        {"&lt;", 64, "&amp;lt;"},  // the ampersand goes first, so nothing is read twice
        {"a<b", 5, "a&lt"},
    };
    for (const auto& e : escapes) {
        char text[64];
        std::strcpy(text, e.text);
        // Unlike the escaping of a query, a cut is no failure here: "a<b" becomes "a&lt;b", of
        // which capacity 5 keeps "a&lt", and the result is still 0.
        EXPECT_EQ(0, EscapeHtml(text, e.capacity));
        EXPECT_STREQ(e.escaped, text) << e.text;
    }
}

TEST(SearchText, QueriesAreEscapedWholeAndTheRequestNamesItsStart)
{
    // Letters, digits and "-", "_", "." and "~" stay as they are; the other characters here become
    // a percent sign and two upper-case hex digits. A blank becomes %20 and not "+", and a byte
    // above 127 is escaped as the single byte it is, so \xe9 gives %E9.
    const struct {
        const char* query;
        const char* escaped;
    } cases[] = {
        {"C++", "C%2B%2B"},
        {"100%", "100%25"},
        {"a&b=c;d e", "a%26b%3Dc%3Bd%20e"},
        {"caf\xe9 \"x\" <y>/?#", "caf%E9%20%22x%22%20%3Cy%3E%2F%3F%23"},
        {"A-z_0.9~", "A-z_0.9~"},
    };
    for (const auto& c : cases) {
        char out[128];
        EXPECT_EQ(0, EscapeQueryText(c.query, out, sizeof out));
        EXPECT_STREQ(c.escaped, out) << c.query;
    }
    // One byte short of the seven characters and their terminator. The refusal leaves an empty
    // string, so a caller cannot pick up half an escape sequence.
    char small[7];
    EXPECT_EQ(-1, EscapeQueryText("C++", small, sizeof small));  // "C%2B%2B" needs 8
    EXPECT_STREQ("", small);

    char path[512];
    // Pages count from 1 and hold ten results each, so page 3 starts at (3 - 1) * 10 = 20 and page
    // 1 at 0.
    ASSERT_EQ(0, SearchParser::BuildRequestPath("C++", 3, path, sizeof path));
    EXPECT_STREQ("/search?q=C%2B%2B&start=20", path);
    ASSERT_EQ(0, SearchParser::BuildRequestPath("x", 1, path, sizeof path));
    EXPECT_STREQ("/search?q=x&start=0", path);
    // A query that would not fit escaped is refused, never sent cut.
    const std::string longQuery(200, '+');
    // Each "+" takes three characters escaped, so 200 of them need 600, more than the 512 bytes of
    // the path.
    EXPECT_EQ(-1, SearchParser::BuildRequestPath(longQuery.c_str(), 1, path, sizeof path));
}

TEST(SearchText, ResultTextsSplitIntoSnippetAndAddress)
{
    const struct {
        const char* text;
        int result;
        const char* snippet;
        const char* url;
    } cases[] = {
        {"A snippet\r\nwww.a.test/x - 12k - Cached", 0, "A snippet", "www.a.test/x"},
        {"www.a.test/ - 3k", 0, "(null)", "www.a.test/"},
        {"One\r\nTwo\r\nwww.b.test - 1k\r\n[ More results from www.b.test ]", 0, "One\r\nTwo", "www.b.test"},
        {"Snip\r\nwww.c.test - 2k\r\n[ a ]\r\n[ b ]", 0, "Snip", "www.c.test"},
        {"Snip\r\nwww.d.test - 2k\r\n\r\nSimilar pages - x", 0, "Snip", "www.d.test"},  // cut at the paragraph
        {"Snip\r\nno address here", -1, "(null)", "(null)"},
        {"[ only a bracket line ]", -1, "(null)", "(null)"},
        {"[", -1, "(null)", "(null)"},
        {"", -1, "(null)", "(null)"},
    };
    for (const auto& c : cases) {
        // Starting from nulls lets the failing cases show that nothing was set, and makes the two
        // deletes below harmless for them.
        SearchResult r = {};
        EXPECT_EQ(c.result, SplitResultText(c.text, &r)) << c.text;
        EXPECT_EQ(c.snippet, Str(r.text)) << c.text;
        EXPECT_EQ(c.url, Str(r.displayUrl)) << c.text;
        // Both texts are arrays that belong to the caller after the split, so each needs delete[].
        delete[] r.text;
        delete[] r.displayUrl;
    }
}

TEST(SearchText, SponsoredBlocksAndLinks)
{
    // Zeroed as a whole, because the split fills just the entries it finds and the cleanup loop
    // runs over the full array.
    SearchResult entries[kMaxSearchResults] = {};
    // Empty lines separate the blocks. In each one the first line is the title, the last the
    // address and the lines between are the text, which may itself have several lines. The tail
    // "no break" is not closed by an empty line and so does not count as a third entry.
    EXPECT_EQ(2, SplitSponsoredText("Sponsored Links\r\n\r\nAd One\r\nBuy it\r\nnow\r\nwww.one.test\r\n\r\n"
                                    "Ad Two\r\nCheap\r\nwww.two.test\r\n\r\nno break",
                                    entries));
    EXPECT_EQ("Buy it\r\nnow", Str(entries[0].text));
    EXPECT_EQ("www.one.test", Str(entries[0].displayUrl));
    EXPECT_EQ("Cheap", Str(entries[1].text));
    EXPECT_EQ("www.two.test", Str(entries[1].displayUrl));
    for (SearchResult& e : entries) {
        delete[] e.text;
        delete[] e.displayUrl;
    }
    // The heading must be the expected words, and an empty line must follow it: the first text has
    // another heading, the second has no break at all. Both give -1, not a count of 0.
    EXPECT_EQ(-1, SplitSponsoredText("Adverts\r\n\r\nAd\r\nx\r\nwww.one.test", entries));
    EXPECT_EQ(-1, SplitSponsoredText("Sponsored Links only", entries));

    // A path on the engine gets the engine's host in front, and http and https addresses pass
    // unchanged whatever their case. Other schemes and an empty text give null, so a script or a
    // local file named by a results page never becomes a link.
    const struct {
        const char* href;
        const char* link;
    } links[] = {
        {"/url?q=1", "http://www.google.com/url?q=1"},
        {"http://a.test/", "http://a.test/"},
        {"HTTPS://a.test/", "HTTPS://a.test/"},
        {"javascript:alert(1)", "(null)"},
        {"file:///c:/boot.ini", "(null)"},
        {"vbscript:x", "(null)"},
        {"", "(null)"},
    };
    for (const auto& l : links) {
        // The caller owns the returned array, also when it is a plain copy of the address.
        char* made = SearchParser::AbsoluteLink(l.href);
        EXPECT_EQ(l.link, Str(made)) << l.href;
        delete[] made;
    }
}

// A page of results as the engine lays it out, with the positions its elements have on a 1024 x 768 page.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(ole_.Result())); }
    // Runs after the test body, whose own document reference is gone by then, and before ole_ is
    // destroyed, so the page is let go while OLE is still running.
    void TearDown() override
    {
        if (page_) {
            page_->Release();
        }
    }
    IHtmlDocument* Load(const std::wstring& html)
    {
        page_ = standin::NewHtmlDocument(html.c_str());
        IHTMLDocument2* raw = nullptr;
        EXPECT_EQ(S_OK, page_->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&raw)));
        IHtmlDocument* document = WrapHtmlDocument(raw);
        raw->Release();
        return document;
    }
    // Gives the element with this id its place on the page. It has to follow Load and come before
    // Walk, which judges elements by these numbers. A failed assertion here leaves only this
    // helper, not the test that called it.
    void Place(const wchar_t* id, long left, long top, long width, long height)
    {
        ASSERT_TRUE(standin::SetHtmlOffsets(page_, id, left, top, width, height)) << id;
    }
    // Builds one result paragraph: n = 1 gives the id p1 and the link /url?r=1, so a test can
    // place it by id and recognise it by link. The title and text go in as HTML, so special
    // characters must already be escaped by the caller.
    static std::wstring Result(int n, const wchar_t* title, const wchar_t* text)
    {
        return L"<p id=p" + std::to_wstring(n) + L"><a href=\"/url?r=" + std::to_wstring(n) + L"\">" + title +
               L"</a><font>" + text + L"</font></p>";
    }

    // Declared first and therefore destroyed last, after the other members.
    OleInit ole_;
    // An owned reference, null until Load is called.
    IUnknown* page_ = nullptr;
    PageResources resources_;
};

TEST_F(ReaderTest, ResultsHeaderAndSponsoredBlockAreJudgedByPosition)
{
    // The header is expected back without its leading blanks and cut before " seconds", which
    // leaves "(0.1" open at the end.
    std::wstring html = L"<table id=head><tr><td>  Results 1 - 10 of about 2,000 for x. (0.1 seconds)</td></tr></table>";
    html += L"<table id=ads><tr><td>Sponsored Links\r\n\r\nAd One\r\nBuy\r\nwww.ad.test\r\n\r\n</td></tr>"
            L"<tr><td><a href=\"http://ad.test/\">Ad One</a></td></tr></table>";
    // One result more than the reader keeps, to reach its limit of ten.
    for (int n = 1; n <= 11; ++n) {
        html += Result(n, (L"T" + std::to_wstring(n)).c_str(), L"Snip\r\nwww.r.test - 1k");
    }
    html += L"<p id=narrow><a href=\"/x\">narrow</a><font>S\r\nwww.n.test - 1k</font></p>";
    html += L"<p id=nolink><font>S\r\nwww.n.test - 1k</font></p>";
    Ref<IHtmlDocument> document(Load(html));
    Place(L"head", 0, 100, 800, 20);
    Place(L"ads", 10, 150, 250, 300);
    Place(L"nolink", 0, 200, 600, 40);   // a "P" with no link is no result
    for (int n = 1; n <= 11; ++n) {
        // The tops run from 250 for p1 to 750 for p11, in steps of 50.
        Place((L"p" + std::to_wstring(n)).c_str(), 8, 200 + 50 * n, 600, 40);
    }
    Place(L"narrow", 8, 900, 100, 40);  // not wider than 100
    SearchParser parser(&resources_);
    ASSERT_EQ(0, parser.Walk(document.Get()));
    ASSERT_EQ(10, parser.ResultCount());  // the eleventh is passed over
    EXPECT_EQ("T1", Str(parser.Result(0)->title));
    // The relative href /url?r=1 of the page comes out as a full address on the engine's host.
    EXPECT_EQ("http://www.google.com/url?r=1", Str(parser.Result(0)->link));
    EXPECT_EQ("Snip", Str(parser.Result(0)->text));
    EXPECT_EQ("www.r.test", Str(parser.Result(0)->displayUrl));
    EXPECT_EQ("T10", Str(parser.Result(9)->title));
    EXPECT_EQ("Results 1 - 10 of about 2,000 for x. (0.1", Str(parser.GetHeaderText()));
    ASSERT_EQ(1, parser.SponsoredCount());
    EXPECT_EQ("Ad One", Str(parser.Sponsored(0)->title));
    // The text block of the ad holds no link; it comes from the anchor in the table's second row.
    EXPECT_EQ("http://ad.test/", Str(parser.Sponsored(0)->link));
    EXPECT_EQ("Buy", Str(parser.Sponsored(0)->text));
    EXPECT_EQ("www.ad.test", Str(parser.Sponsored(0)->displayUrl));
}

TEST_F(ReaderTest, WithoutResultsTheHeaderIsDroppedAndTheNoResultsPageWritten)
{
    // The paragraph has a link but no font element, so it is no result although its place and
    // width would do.
    Ref<IHtmlDocument> document(Load(L"<table id=head><tr><td>Results 1 - 10 of x</td></tr></table>"
                                      L"<p id=p1><a href=\"/a\">A</a></p>"));  // no text element
    Place(L"head", 0, 100, 800, 20);
    Place(L"p1", 0, 200, 600, 40);
    SearchParser parser(&resources_);
    ASSERT_EQ(0, parser.Walk(document.Get()));
    EXPECT_EQ(0, parser.ResultCount());
    // The header table stands where the header was accepted in the test above, yet without a
    // single result its text is not kept.
    EXPECT_EQ(nullptr, parser.GetHeaderText());
    const std::string path = resources_.PathOf("page.html");
    ASSERT_EQ(0, parser.WritePage(path.c_str()));
    // The whole file is one bracketed piece: no header, rows or closing tags are written around
    // it.
    EXPECT_EQ("[218]", ReadWholeFile(path));
}

// A block in the sponsored place from which no entry splits off leaves the place to a later one.
TEST_F(ReaderTest, ASponsoredBlockWithoutEntriesLeavesRoomForTheNext)
{
    // This block has the right heading and the break after it, but no entry closed by an empty
    // line. It lies in the same column as the second table, so had it taken the sponsored place,
    // the real ad below would be lost.
    std::wstring html = L"<table id=empty><tr><td>Sponsored Links\r\n\r\nnothing to split</td></tr></table>";
    html += L"<table id=ads><tr><td>Sponsored Links\r\n\r\nAd\r\nGo\r\nwww.ad.test\r\n\r\n</td></tr>"
            L"<tr><td><a href=\"http://ad.test/\">Ad</a></td></tr></table>";
    Ref<IHtmlDocument> document(Load(html));
    Place(L"empty", 10, 150, 250, 300);
    Place(L"ads", 10, 500, 250, 300);
    SearchParser parser(&resources_);
    ASSERT_EQ(0, parser.Walk(document.Get()));
    ASSERT_EQ(1, parser.SponsoredCount());
    EXPECT_EQ("Ad", Str(parser.Sponsored(0)->title));
    EXPECT_EQ("www.ad.test", Str(parser.Sponsored(0)->displayUrl));
}

// The results page is written whole or not at all: a piece that cannot be written fails the page.
TEST_F(ReaderTest, AResultsPageThatCannotBeWrittenWholeFailsAndGoes)
{
    std::wstring html = Result(1, L"One", L"Snip\r\nwww.a.test - 1k");
    html += L"<table id=ads><tr><td>Sponsored Links\r\n\r\nAd\r\nGo\r\nwww.ad.test\r\n\r\n</td></tr>"
            L"<tr><td><a href=\"http://ad.test/\">Ad</a></td></tr></table>";
    Ref<IHtmlDocument> document(Load(html));
    Place(L"p1", 0, 200, 600, 40);
    Place(L"ads", 10, 150, 250, 300);
    SearchParser parser(&resources_);
    ASSERT_EQ(0, parser.Walk(document.Get()));
    ASSERT_EQ(1, parser.ResultCount());
    ASSERT_EQ(1, parser.SponsoredCount());
    const std::string path = resources_.PathOf("page.html");
    // The two pieces fail at different depths: the first before any row is written, the second
    // after the result rows are already in the file. In both cases the partly written file must be
    // gone afterwards.
    for (int failing : {kResultsHead, kSponsoredHead}) {
        resources_.failStream = failing;
        EXPECT_EQ(-1, parser.WritePage(path.c_str())) << failing;
        EXPECT_FALSE(FileThere(path)) << failing;
    }
    // With the failure switched off the same parser writes the page, so a failed attempt does not
    // use up the results it has read.
    resources_.failStream = 0;
    EXPECT_EQ(0, parser.WritePage(path.c_str()));
    EXPECT_TRUE(FileThere(path));
    // A page that cannot be opened for writing fails too.
    EXPECT_EQ(-1, parser.WritePage(resources_.PathOf("no folder\\page.html").c_str()));
}

TEST_F(ReaderTest, TheResultsPageHasARowPerResultWithAnAddressNumberedByPosition)
{
    // The reader sees the decoded title <Tom> & "J" and has to escape it again when writing. The
    // quotes, plain in the source, come out as &quot; in the expected page.
    std::wstring html = Result(1, L"&lt;Tom&gt; &amp; \"J\"", L"Snip &lt;b&gt;\r\nwww.a.test - 1k");
    // Without an address line this still counts as a result, but gets no row. Its number is not
    // reused: the rows are tr1 and tr3.
    html += Result(2, L"No address", L"just text");
    // Only an address, so the snippet is missing and its line in the row is a bare <br>.
    html += Result(3, L"Third", L"www.c.test - 1k");
    html += L"<table id=ads><tr><td>Sponsored Links\r\n\r\nAd\r\nGo\r\nwww.ad.test\r\n\r\n</td></tr>"
            L"<tr><td><a href=\"http://ad.test/?a=1&amp;b=2\">Ad</a></td></tr></table>";
    Ref<IHtmlDocument> document(Load(html));
    // All three may share one place, because their order comes from the document and not from
    // their positions.
    for (const wchar_t* id : {L"p1", L"p2", L"p3"}) {
        Place(id, 0, 200, 600, 40);
    }
    Place(L"ads", 10, 150, 250, 300);
    SearchParser parser(&resources_);
    ASSERT_EQ(0, parser.Walk(document.Get()));
    ASSERT_EQ(3, parser.ResultCount());
    const std::string path = resources_.PathOf("page.html");
    ASSERT_EQ(0, parser.WritePage(path.c_str()));
    // The order is fixed: the results head, the rows, the end of the results table, the sponsored
    // head, its entries and the closing tags. The ad's link was read as a=1&b=2 and has its
    // ampersand escaped again inside the href.
    const std::string expected =
        "[220]"
        "<tr id=tr1>\r\n"
        "<td valign=top width=12><img src='google_icon.gif' id=img1 onClick=\"setBG(1);\" onMouseOver=\"setOn(1)\" "
        "onMouseOut=\"setOut(1)\" align=absbottom>&nbsp;</td>\r\n"
        "<td class=res>\r\n"
        "<a id=ar1 href=\"http://www.google.com/url?r=1\" target=_blank>&lt;Tom&gt; &amp; &quot;J&quot;</a>\r\n"
        "<br>Snip &lt;b&gt;\r\n"
        "<br><font class=gr>www.a.test</font>\r\n"
        "<input type=hidden id=\"chk1\" value=0></td></tr>\r\n"
        "<tr id=tr3>\r\n"
        "<td valign=top width=12><img src='google_icon.gif' id=img3 onClick=\"setBG(3);\" onMouseOver=\"setOn(3)\" "
        "onMouseOut=\"setOut(3)\" align=absbottom>&nbsp;</td>\r\n"
        "<td class=res>\r\n"
        "<a id=ar3 href=\"http://www.google.com/url?r=3\" target=_blank>Third</a>\r\n"
        "<br>\r\n"
        "<br><font class=gr>www.c.test</font>\r\n"
        "<input type=hidden id=\"chk3\" value=0></td></tr>\r\n"
        "<tr><td colspan=2 height=4></td></tr></table></td>\r\n"
        "[221]"
        "<a class=g href=\"http://ad.test/?a=1&amp;b=2\" target=_blank>Ad</a>\r\n"
        "<br>Go\r\n"
        "<br><font color=#909291>www.ad.test</font>\r\n"
        "<br><br>"
        "</td></tr></table></td>\r\n"
        "</tr></table></body></html>";
    EXPECT_EQ(expected, ReadWholeFile(path));
}

TEST(SearchHttp, OnlyAWhole200AnswerIsAPage)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.ok());
    LocalHttpServer::Reply page;
    // The different ending shows that the last part of a long body arrived as well.
    page.body = std::string(10000, 'x') + "end";
    server.Set("/page", page);
    LocalHttpServer::Reply moved;
    moved.status = 302;
    moved.extraHeaders = "Location: /page\r\n";
    server.Set("/moved", moved);
    // A copy of the good page that breaks off early, so the status is 200 and only the missing
    // rest can make it fail.
    LocalHttpServer::Reply broken = page;
    broken.cutShort = true;
    server.Set("/broken", broken);
    WebEndpoint local = {"127.0.0.1", server.port()};

    PageResources files;
    const std::string path = files.PathOf("got.html");
    // The last argument is written to the file ahead of the body.
    ASSERT_EQ(0, HttpGetAt(local, "/page", path.c_str(), nullptr, nullptr, "<!--motw-->"));
    EXPECT_EQ("<!--motw-->" + page.body, ReadWholeFile(path));

    char buffer[100];
    // Holds the capacity on the way in and the number of bytes stored on the way out. A body
    // longer than the buffer is cut to 100 bytes and still counts as success.
    unsigned length = sizeof buffer;
    ASSERT_EQ(0, HttpGetAt(local, "/page", nullptr, buffer, &length));
    EXPECT_EQ(100u, length);
    // Built with an explicit length, because the 100 bytes of the body fill the buffer and leave
    // no room for a terminator.
    EXPECT_EQ(std::string(100, 'x'), std::string(buffer, length));

    const struct {
        const char* path;
    } failing[] = {{"/missing"}, {"/moved"}, {"/broken"}};
    for (const auto& f : failing) {
        EXPECT_EQ(-1, HttpGetAt(local, f.path, path.c_str(), nullptr, nullptr)) << f.path;
    }
    // The redirect was not followed.
    int pageAsked = 0;
    for (const std::string& seen : server.Requests()) {
        pageAsked += seen == "/page";
    }
    // The file download and the buffer download asked for the page once each. Following the
    // redirect would have made it three.
    EXPECT_EQ(2, pageAsked);

    WebEndpoint nobody = {"127.0.0.1", 1};
    EXPECT_EQ(-1, HttpGetAt(nobody, "/page", path.c_str(), nullptr, nullptr));
}

// A server that sends for ever or falls silent in the middle of a page holds the download only within its
// bounds, and the part that came is not left behind.
TEST(SearchHttp, EndlessAndStalledBodiesEndWithinTheirBounds)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.ok());
    LocalHttpServer::Reply endless;
    endless.body = std::string(16384, 'e');
    endless.endless = true;
    server.Set("/endless", endless);
    LocalHttpServer::Reply stalled;
    stalled.body = std::string(20000, 's');
    stalled.stalls = true;
    server.Set("/stalled", stalled);
    LocalHttpServer::Reply big;
    big.body = std::string(300000, 'b');
    server.Set("/big", big);
    WebEndpoint local = {"127.0.0.1", server.port()};
    PageResources files;
    const std::string path = files.PathOf("got.html");
    const struct {
        const char* path;
        // In order: the greatest size in bytes, the longest wait for a further part, and the time
        // for the whole request.
        DownloadBounds bounds;
    } cases[] = {
        // the size ends these: the time allowed is far beyond the test's own watchdog
        {"/endless", {1024 * 1024, 20000, 600000}},
        {"/big", {200000, 20000, 600000}},
        // the time ends this one, the wait for a further part and the whole request alike
        {"/stalled", {1024 * 1024, 2000, 600000}},
        {"/stalled", {1024 * 1024, 600000, 2000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(-1, HttpGetAt(local, c.path, path.c_str(), nullptr, nullptr, "<!--motw-->", c.bounds)) << c.path;
        // Not even the leading mark may remain on disk, though the stalled server had already sent
        // part of its page.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str())) << c.path;
    }
    // Within its bounds the same page comes.
    EXPECT_EQ(0, HttpGetAt(local, "/big", path.c_str(), nullptr, nullptr, nullptr, {300000, 20000, 600000}));
    EXPECT_EQ(big.body, ReadWholeFile(path));
}

// A whole query: the engine is the local server, the hidden browser the stand-in with the page's document.
class QueryTest : public ReaderTest {
protected:
    // The base goes first for its OLE check. The engine address is a setting shared by the whole
    // process, so it is saved before it is pointed at the local server.
    void SetUp() override
    {
        ReaderTest::SetUp();
        ASSERT_TRUE(classes_.ok());
        ASSERT_TRUE(server_.ok());
        standin::ResetBrowser();
        saved_ = SearchEngineEndpoint();
        SearchEngineEndpoint() = WebEndpoint{"127.0.0.1", server_.port()};
    }
    void TearDown() override
    {
        SearchEngineEndpoint() = saved_;
        standin::ResetBrowser();
        ReaderTest::TearDown();
    }
    // The path a query downloads to. The thread's id is part of the name, so this must be called
    // on the thread that ran the query.
    std::string Downloaded()
    {
        return resources_.PathOf(("~MW_Google_Query" + std::to_string(GetCurrentThreadId()) + ".html").c_str());
    }

    // Built after the base's ole_ and destroyed before it, so the classes are registered only
    // while OLE is running.
    standin::ClassRegistration classes_;
    LocalHttpServer server_;
    WebEndpoint saved_ = {};
};

TEST_F(QueryTest, APageIsFetchedReadAndItsFileRemoved)
{
    LocalHttpServer::Reply reply;
    reply.body = "<html>engine page</html>";
    // The exact path for "C++ 100%" on page 2: each plus is %2B, the blank %20, the percent sign
    // %25, and the start is (2 - 1) * 10. Any other path gets no page and would fail the query.
    server_.Set("/search?q=C%2B%2B%20100%25&start=10", reply);
    Ref<IHtmlDocument> document(Load(Result(1, L"One", L"www.one.test - 1k")));
    Place(L"p1", 0, 200, 600, 40);
    standin::Browser().document = page_;

    SearchParser parser(&resources_);
    ASSERT_EQ(0, parser.Query("C++ 100%", 2));
    EXPECT_EQ(1, parser.ResultCount());
    EXPECT_FALSE(FileThere(Downloaded()));
    // The hidden browser opened the downloaded file, and a reader serves one query only.
    EXPECT_NE(std::wstring::npos, standin::BrowserSeen().url.find(L"~MW_Google_Query"));
    EXPECT_EQ(-1, parser.Query("again", 1));
}

TEST_F(QueryTest, ARedirectOrAnUnreadablePageFailsTheQuery)
{
    LocalHttpServer::Reply moved;
    moved.status = 302;
    moved.extraHeaders = "Location: http://elsewhere.test/\r\n";
    server_.Set("/search?q=moved&start=0", moved);
    SearchParser redirected(&resources_);
    EXPECT_EQ(-1, redirected.Query("moved", 1));
    // No browser was made at all: the fetch failed first, and a query goes no further then.
    EXPECT_EQ(0, standin::BrowserSeen().made);

    LocalHttpServer::Reply reply;
    reply.body = "<p>page</p>";
    server_.Set("/search?q=unread&start=0", reply);
    standin::Browser().readsUntilComplete = -1;  // never loads
    SearchParser unread(&resources_);
    // Here the fetch succeeds and the reading fails, so unlike the successful query this one does
    // not remove its file.
    EXPECT_EQ(-1, unread.Query("unread", 1));
    // The downloaded page stays, marked as a page from the Internet.
    EXPECT_EQ("<!-- saved from url=(0014)about:internet -->\r\n<p>page</p>", ReadWholeFile(Downloaded()));
}

}  // namespace

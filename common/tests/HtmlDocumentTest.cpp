#include <windows.h>
#include <mshtml.h>

#include <gtest/gtest.h>

#include <string>

#include "common/HtmlDocument.h"
#include "common/ObjectFactory.h"
#include "common/Raii.h"
#include "common/RefCounted.h"
#include "testsupport/StandInMshtml.h"
#include "testsupport/StandInWebBrowser.h"

namespace {

// A BSTR result taken over by the test (null stays distinguishable from empty).
struct Text {
    // The text is copied before the body frees the string, and freeing null is harmless. A null
    // string leaves value empty, with isNull telling the two apart.
    explicit Text(BSTR b) : isNull(b == nullptr), value(b ? b : L"") { SysFreeString(b); }
    bool isNull;
    std::wstring value;
};

// Turns a missing element into a visible word, so a failed search gives a readable mismatch and
// not a crash.
std::wstring TagOf(IHtmlElement* element)
{
    return element ? Text(element->GetTagName()).value : L"(none)";
}

// Has three outcomes: no element, an element without an id, or the id itself. This lets the tables
// name their expected element by its id.
std::wstring IdOf(IHtmlElement* element)
{
    if (!element) {
        return L"(none)";
    }
    Text id(element->GetAttribute(L"id", true));
    return id.isNull ? L"(no id)" : id.value;
}

// Mixes quoted, unquoted and valueless attributes with escaped ampersands, so that parsing is
// exercised as well. The parser adds the HTML, HEAD and BODY elements around it.
const wchar_t kPage[] =
    L"<div id=\"d1\"><p id=\"p1\" class=lead>Hello <b id=\"b1\">bold</b> &amp; more</p>"
    L"<a id=\"a1\" href=\"http://one.test/\">one</a></div>"
    L"<a id=\"a2\" href=\"http://two.test/\">two</a>"
    L"<input id=\"chk1\" value=\"1\" checked tabindex=7 title='a b'><br>"
    L"<a id=\"ar1\" href='http://r.test/?q=1&amp;x=2'>r</a>";

// Holds the page by one raw reference, released by hand in TearDown. The elements that tests fetch
// are their locals and so are gone by then.
class HtmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_ = standin::NewHtmlDocument(kPage);
        // This reference ends with SetUp, so the wrapper has to hold one of its own for the page
        // to stay usable.
        Ref<IHTMLDocument2> html;
        ASSERT_EQ(S_OK, page_->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(html.Out())));
        document_.Reset(WrapHtmlDocument(html.Get()));
        ASSERT_TRUE(document_);
        Ref<IHtmlCollection> all(document_->GetAll());
        all_ = all;
    }
    void TearDown() override
    {
        // The order is needed for the count check: the collection and the document wrapper must
        // have let go before the page is asked for its count.
        all_.Reset();
        document_.Reset();
        // The wrappers took and gave back exactly their own references.
        EXPECT_EQ(1, standin::HtmlDocumentRefs(page_));
        page_->Release();
    }

    // Searches all tags, since the tag is null, and gives an empty Ref if no element has the id.
    Ref<IHtmlElement> ById(const wchar_t* id) { return Ref<IHtmlElement>(all_->Find(nullptr, L"id", id)); }

    OleInit ole_;
    IUnknown* page_ = nullptr;
    Ref<IHtmlDocument> document_;
    Ref<IHtmlCollection> all_;
};

// Each row gives a search and the id of the element expected first. A null tag matches any
// element, and the attribute test applies only when both its name and its value are given.
TEST_F(HtmlTest, CollectionFindComparesTagAndAttributeTextExactly)
{
    struct Case {
        const wchar_t* tag;
        const wchar_t* attribute;
        const wchar_t* value;
        const wchar_t* found;
    } cases[] = {
        {L"A", L"href", L"http://two.test/", L"a2"},
        {L"A", L"href", L"http://TWO.test/", L"(none)"},      // values compare exactly
        {L"A", L"href", L"http://two.test", L"(none)"},
        {L"a", nullptr, nullptr, L"(none)"},                   // tag names are upper case
        {L"A", nullptr, nullptr, L"a1"},                       // the first in document order
        {L"A", L"href", nullptr, L"a1"},                       // an attribute without a value is not looked at
        {L"A", nullptr, L"http://two.test/", L"a1"},
        {nullptr, L"id", L"chk1", L"chk1"},
        {L"INPUT", L"value", L"1", L"chk1"},
        {L"INPUT", L"tabindex", L"7", L"chk1"},                // read as text, not as the number
        {L"A", L"href", L"http://r.test/?q=1&x=2", L"ar1"},
        {L"P", L"missing", L"", L"(none)"},                    // a missing attribute equals no value
        {L"SPAN", nullptr, nullptr, L"(none)"},
    };
    for (const Case& c : cases) {
        // For the row with tag A and a value but no attribute name, the value is ignored and the
        // first A in the page, a1, is returned, not a2.
        Ref<IHtmlElement> found(all_->Find(c.tag, c.attribute, c.value));
        EXPECT_EQ(c.found, IdOf(found.Get())) << (c.tag ? c.tag : L"-") << " " << (c.value ? c.value : L"-");
    }
    Ref<IHtmlElement> byTag(all_->FindByTag(L"B"));
    EXPECT_EQ(L"b1", IdOf(byTag.Get()));
}

TEST_F(HtmlTest, CollectionLengthAndPositions)
{
    // HTML, HEAD, BODY, DIV, P, B, A, A, INPUT, BR, A
    EXPECT_EQ(11, all_->GetLength());
    // Valid positions run from 0 to 10. Both 11 and -1 give null, so an index outside the range is
    // not an error for the caller to prevent.
    struct Case {
        int index;
        const wchar_t* tag;
    } cases[] = {{0, L"HTML"}, {2, L"BODY"}, {3, L"DIV"}, {10, L"A"}, {11, L"(none)"}, {-1, L"(none)"}};
    for (const Case& c : cases) {
        Ref<IHtmlElement> item(all_->Item(c.index));
        EXPECT_EQ(c.tag, TagOf(item.Get())) << c.index;
    }
}

// Walks up and down the tree, comparing the direct children of an element with its descendants at
// any depth.
TEST_F(HtmlTest, ElementTreeChildrenAndDescendants)
{
    Ref<IHtmlElement> root(document_->GetRootElement());
    EXPECT_EQ(L"HTML", TagOf(root.Get()));
    // The root has no element above it, so its parent is null.
    Ref<IHtmlElement> above(root->GetParent());
    EXPECT_FALSE(above);

    Ref<IHtmlCollection> children(root->GetChildren());
    ASSERT_TRUE(children);
    // HEAD counts as a child although the page never writes it, which puts BODY at position 1.
    EXPECT_EQ(2, children->GetLength());
    Ref<IHtmlElement> body(root->ItemAt(1, false));
    EXPECT_EQ(L"BODY", TagOf(body.Get()));
    Ref<IHtmlElement> parent(body->GetParent());
    EXPECT_EQ(L"HTML", TagOf(parent.Get()));

    Ref<IHtmlElement> div = ById(L"d1");
    // The flag chooses between children and descendants: b1 sits inside p1, so it is found from d1
    // only with the deep search. A lower-case or null tag finds nothing.
    struct Case {
        const wchar_t* tag;
        bool deep;
        const wchar_t* found;
    } cases[] = {{L"A", false, L"a1"}, {L"B", false, L"(none)"}, {L"B", true, L"b1"},
                 {L"P", false, L"p1"}, {L"b", true, L"(none)"}, {nullptr, true, L"(none)"}};
    for (const Case& c : cases) {
        Ref<IHtmlElement> found(div->FindByTag(c.tag, c.deep));
        EXPECT_EQ(c.found, IdOf(found.Get())) << (c.tag ? c.tag : L"-") << c.deep;
    }
    // Descendants come in document order: p1, b1, a1. Position 1 is therefore b1, while among the
    // children alone it would be a1.
    Ref<IHtmlElement> second(div->ItemAt(1, true));
    EXPECT_EQ(L"b1", IdOf(second.Get()));
    Ref<IHtmlElement> beyond(div->ItemAt(4, true));
    EXPECT_FALSE(beyond);
    Ref<IHtmlCollection> descendants(div->GetAll());
    // The element itself is not part of its descendants.
    EXPECT_EQ(3, descendants->GetLength());
}

// Reads each attribute as written text and as a typed value. Where there is no usable number the
// integer form gives -1, so -1 stands for both a missing attribute and text such as "a b".
TEST_F(HtmlTest, AttributesAsTextAsValuesAndWhenMissing)
{
    Ref<IHtmlElement> input = ById(L"chk1");
    struct Case {
        const wchar_t* name;
        bool asText;
        bool textNull;
        const wchar_t* text;
        int number;
        bool truth;
    } cases[] = {
        {L"value", true, false, L"1", 1, false},
        {L"VALUE", true, false, L"1", 1, false},       // names without regard to case
        {L"value", false, false, L"1", 1, false},      // a number, given back as its text
        {L"tabindex", false, false, L"7", 7, false},
        {L"title", true, false, L"a b", -1, false},    // not a number
        {L"checked", false, false, nullptr, -1, true}, // the automation true value (its text is not compared)
        {L"checked", true, false, L"", -1, false},     // as written: no value
        {L"missing", true, true, nullptr, -1, false},
        {L"", true, true, nullptr, -1, false},         // the object model refuses the name
        {nullptr, true, true, nullptr, -1, false},
    };
    // A row with null text but textNull false leaves the string unchecked and compares only the
    // number and the truth value.
    for (const Case& c : cases) {
        std::wstring label = std::wstring(c.name ? c.name : L"(null)") + (c.asText ? L" text" : L" value");
        if (c.text || c.textNull) {
            Text text(input->GetAttribute(c.name, c.asText));
            EXPECT_EQ(c.textNull, text.isNull) << label;
            if (c.text) {
                EXPECT_EQ(c.text, text.value) << label;
            }
        }
        EXPECT_EQ(c.number, input->GetAttributeInt(c.name, c.asText)) << label;
        // Only the automation true value counts as true. The value "1" reads as the number 1 and
        // is still false.
        EXPECT_EQ(c.truth, input->GetAttributeBool(c.name, c.asText)) << label;
    }
}

// Compares the two text forms of one paragraph and checks the rectangle built from the element's
// offsets.
TEST_F(HtmlTest, TextHtmlAndRectangle)
{
    Ref<IHtmlElement> p = ById(L"p1");
    EXPECT_EQ(L"P", TagOf(p.Get()));
    EXPECT_EQ(L"Hello bold & more", Text(p->GetInnerText()).value);
    // The markup is written anew from the tree: the tag comes back in upper case and the ampersand
    // is escaped again, while the plain text above has it decoded.
    EXPECT_EQ(L"Hello <B id=\"b1\">bold</B> &amp; more", Text(p->GetInnerHtml()).value);

    ASSERT_TRUE(standin::SetHtmlOffsets(page_, L"p1", 10, 20, 100, 50));
    // Starting values that differ from the expected ones show that all four edges are written.
    RECT rect = {-1, -1, -1, -1};
    EXPECT_EQ(0, p->GetRect(&rect));
    // The offsets are left, top, width and height, so the right edge is 10 + 100 = 110 and the
    // bottom edge is 20 + 50 = 70.
    RECT expected = {10, 20, 110, 70};
    EXPECT_TRUE(EqualRect(&expected, &rect));
    EXPECT_EQ(-1, p->GetRect(nullptr));
}

// Starts from an empty document made by the factory instead of a wrapped page. The class
// registration must be in place before the document is created and must outlast it, hence the
// order of the locals.
TEST(HtmlStandalone, WriteIntoAFreshDocumentThenFindTheFirstAnchor)
{
    OleInit ole;
    standin::ClassRegistration classes;
    ASSERT_TRUE(classes.ok());
    Ref<IHtmlDocument> document(NewObject<IHtmlDocument>(ObjectTypeHtmlDocument));
    ASSERT_TRUE(document);
    Ref<IHtmlElement> none(document->GetRootElement());
    EXPECT_FALSE(none);  // nothing written yet: no body, so no root

    // Null text is refused, and the document can still be written to afterwards.
    EXPECT_EQ(-1, document->Write(nullptr));
    EXPECT_EQ(0, document->Write("<a href=\"http://first.test/\">1</a> text <a href=\"http://second.test/\">2</a>"));
    Ref<IHtmlElement> root(document->GetRootElement());
    ASSERT_TRUE(root);
    Ref<IHtmlCollection> all(root->GetAll());
    ASSERT_TRUE(all);
    Ref<IHtmlElement> anchor(all->Find(L"A", nullptr, nullptr));
    ASSERT_TRUE(anchor);
    // The attribute is found by its name in another case than the one written.
    EXPECT_EQ(L"http://first.test/", Text(anchor->GetAttribute(L"HREF", true)).value);
    Ref<IHtmlCollection> everything(document->GetAll());
    Ref<IHtmlElement> first(everything->FindByTag(L"A"));
    EXPECT_EQ(L"1", Text(first->GetInnerText()).value);
}

// Checks how the text reaches the object model: one write call carrying a single string, however
// the wrapper prepares it.
TEST(HtmlStandalone, WriteIsOneCallWithOneString)
{
    OleInit ole;
    IUnknown* page = standin::NewHtmlDocument();
    Ref<IHTMLDocument2> html;
    ASSERT_EQ(S_OK, page->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(html.Out())));
    Ref<IHtmlDocument> document(WrapHtmlDocument(html.Get()));
    EXPECT_EQ(0, document->Write("<p>caf\xe9</p>"));
    EXPECT_EQ(1, standin::HtmlWriteCount(page));
    EXPECT_EQ(1, standin::HtmlLastWriteLines(page));
    Ref<IHtmlCollection> all(document->GetAll());
    Ref<IHtmlElement> p(all->FindByTag(L"P"));
    // The narrow byte E9 comes back as the character U+00E9, so the text was converted to wide
    // characters on its way into the document.
    EXPECT_EQ(L"caf\u00e9", Text(p->GetInnerText()).value);
    // The references are dropped by hand so that the release of the page below is the last one. A
    // result above zero would mean that a wrapper kept a reference.
    p.Reset();
    all.Reset();
    document.Reset();
    html.Reset();
    EXPECT_EQ(0, static_cast<int>(page->Release()));
}

// The wrapper object can still be created, and the missing engine shows only in its calls, which
// answer null or -1.
TEST(HtmlStandalone, WithoutAnHtmlEngineEveryOperationFails)
{
    // No stand-in registered: the platform has no HTML document class here.
    OleInit ole;
    Ref<IHtmlDocument> document(NewObject<IHtmlDocument>(ObjectTypeHtmlDocument));
    ASSERT_TRUE(document);
    EXPECT_EQ(nullptr, document->GetRootElement());
    EXPECT_EQ(nullptr, document->GetAll());
    EXPECT_EQ(-1, document->Write("<p>x</p>"));
}

// Wrapping null gives null, not an empty wrapper, so a failed lookup can be passed straight
// through.
TEST(HtmlWrap, NullGivesNull)
{
    EXPECT_EQ(nullptr, WrapHtmlDocument(nullptr));
    EXPECT_EQ(nullptr, WrapHtmlElement(nullptr));
    EXPECT_EQ(nullptr, WrapHtmlCollection(nullptr));
}

}  // namespace

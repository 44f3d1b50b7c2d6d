#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TempFolder.h"
#include "common/IXmlDocument.h"
#include "common/ObjectFactory.h"
#include "common/Raii.h"
#include "common/RefCounted.h"

namespace {

const char* const kDocument =
    "<a><b>12</b>x<c/><list>\n"
    "  <item id=\"3\" neg=\"-4\" word=\"abc\" lead=\"7px\">first</item>\n"
    "  <!-- note -->\n"
    "  <item><n> 42px</n><p>px</p><m>-7</m><e/><long>abcdefghijklmnop</long></item>\n"
    "</list></a>";

class XmlTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(com.Result()));
        doc.Reset(NewObject<IXmlDocument>(ObjectTypeXmlDocument));
        ASSERT_TRUE(doc);
    }
    ComInit com;
    Ref<IXmlDocument> doc;
    TempFolder dir;
};

std::string Name(IXmlElement* e)
{
    char name[64] = "<none>";
    if (!e || e->GetName(name, sizeof name) != 0) {
        return "<none>";
    }
    return name;
}

TEST_F(XmlTest, ChildrenByIndexAndByExactName)
{
    ASSERT_EQ(0, doc->LoadXml(kDocument));
    Ref<IXmlElement> root(doc->GetRoot());
    ASSERT_TRUE(root);
    EXPECT_EQ("a", Name(root.Get()));
    EXPECT_EQ(4, root->GetChildCount());  // b, the text x, c, list
    struct {
        int index;
        const char* name;
    } children[] = {{0, "b"}, {1, "<none>"}, {2, "c"}, {3, "list"}, {4, "<none>"}, {-1, "<none>"}};
    for (const auto& c : children) {
        Ref<IXmlElement> child(root->GetChild(c.index));
        EXPECT_EQ(c.name, Name(child.Get())) << c.index;
    }
    EXPECT_EQ("c", Name(Ref<IXmlElement>(root->FindChild(L"c")).Get()));
    EXPECT_EQ(nullptr, Ref<IXmlElement>(root->FindChild(L"B")).Get());
    EXPECT_EQ(nullptr, Ref<IXmlElement>(root->FindChild(nullptr)).Get());
    EXPECT_EQ("list", Name(Ref<IXmlElement>(doc->FindTopChild(L"list")).Get()));
    EXPECT_EQ(1, root->GetRefCount());
}

TEST_F(XmlTest, TextAndTypedValues)
{
    ASSERT_EQ(0, doc->LoadXml(kDocument));
    Ref<IXmlElement> list(doc->FindTopChild(L"list"));
    ASSERT_TRUE(list);
    Ref<IXmlElement> item(list->FindChild(L"item"));
    Ref<IXmlElement> values(list->GetChild(list->GetChildCount() - 1));
    ASSERT_TRUE(item && values);
    EXPECT_EQ("item", Name(values.Get()));

    struct {
        const wchar_t* child;
        int textResult;
        const char* text;
        int intResult;
        int value;
    } cases[] = {
        {L"n", 0, "42px", 0, 42}, {L"p", 0, "px", -1, 0}, {L"m", 0, "-7", 0, -7},
        {L"e", -1, "", -1, 0},  // an empty element has no text
        {L"missing", -1, "", -1, 0},
    };
    for (const auto& c : cases) {
        char text[64] = "";
        int value = 0;
        EXPECT_EQ(c.textResult, values->GetChildText(c.child, text, sizeof text)) << c.text;
        if (c.textResult == 0) {
            EXPECT_STREQ(c.text, text);
        }
        EXPECT_EQ(c.intResult, values->GetChildInt(c.child, &value)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
    }
    char small[5];
    EXPECT_EQ(0, values->GetChildText(L"long", small, sizeof small));
    EXPECT_STREQ("abcd", small);
    char text[64];
    EXPECT_EQ(0, item->GetText(text, sizeof text));
    EXPECT_STREQ("first", text);

    struct {
        const char* name;
        int result;
        const char* text;
    } attributes[] = {{"id", 0, "3"}, {"neg", -1, ""}, {"word", -1, ""}, {"lead", 0, "7px"}, {"none", -1, ""}};
    for (const auto& a : attributes) {
        char value[16] = "";
        EXPECT_EQ(a.result, item->GetAttribute(a.name, value, sizeof value)) << a.name;
        EXPECT_STREQ(a.text, value) << a.name;
    }
}

TEST_F(XmlTest, LoadFromFileOnceUntilClosed)
{
    std::string path = dir.Path("res.xml");
    dir.Write("res.xml", "<?xml version=\"1.0\"?>\n<res>\n  <id>12</id>\n</res>\n");
    ASSERT_EQ(0, doc->Load(path.c_str()));
    int id = 0;
    EXPECT_EQ(0, Ref<IXmlElement>(doc->GetRoot())->GetChildInt(L"id", &id));
    EXPECT_EQ(12, id);
    EXPECT_EQ(-1, doc->Load(path.c_str()));  // Close must come first
    EXPECT_EQ(0, doc->Close());
    EXPECT_EQ(nullptr, doc->GetRoot());
    EXPECT_EQ(nullptr, doc->FindTopChild(L"id"));

    struct {
        const char* what;
        std::string text;
    } failures[] = {
        {"not well-formed", "<res><id>12</res>"},
        {"internal DTD", "<!DOCTYPE res [<!ENTITY e \"boom\">]><res>&e;</res>"},
        {"external DTD", "<!DOCTYPE res SYSTEM \"file:///c:/windows/win.ini\"><res/>"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        dir.Write("bad.xml", f.text);
        EXPECT_EQ(-1, doc->Load(dir.Path("bad.xml").c_str()));
        EXPECT_EQ(-1, doc->Load(path.c_str()));  // a failed load keeps the document as well
        doc->Close();
        EXPECT_EQ(-1, doc->LoadXml(f.text.c_str()));
        doc->Close();
    }
    EXPECT_EQ(-1, doc->Load(dir.Path("missing.xml").c_str()));
    doc->Close();
    EXPECT_EQ(-1, doc->Load(nullptr));
}

}  // namespace

/*
 * Checks IXmlDocument and IXmlElement, first with small documents in this process and then with
 * huge or deeply nested ones in child processes. The XmlTest fixture starts COM and creates an
 * empty document object, which each test fills from text or from a file in a temporary folder. For
 * the large shapes, XmlShapes starts the test program again for each entry of kShapes and names
 * the entry in an environment variable. XmlShapeChild picks the name up, builds the document and
 * checks the load, while the parent judges its exit code, running time and peak memory.
 */
#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TempFolder.h"
#include "common/IXmlDocument.h"
#include "common/ObjectFactory.h"
#include "common/Raii.h"
#include "common/RefCounted.h"
#include "testsupport/PeExports.h"

namespace {

// Holds one example of each case the tests look up: text between elements, an empty element, two
// elements of the same name, a comment, numbers with units, and text longer than the test's
// buffer.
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
    // Members are destroyed in reverse order, so the document is released before COM is shut down.
    // Keep `com` first.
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
    // Text counts as a child, so index 1 is the text x and has no name to show. Indexes 4 and -1
    // lie just outside the four children.
    struct {
        int index;
        const char* name;
    } children[] = {{0, "b"}, {1, "<none>"}, {2, "c"}, {3, "list"}, {4, "<none>"}, {-1, "<none>"}};
    for (const auto& c : children) {
        Ref<IXmlElement> child(root->GetChild(c.index));
        EXPECT_EQ(c.name, Name(child.Get())) << c.index;
    }
    // The temporary Ref lives until the end of the whole statement, so the bare pointer stays
    // valid while Name uses it and the reference is released afterwards.
    EXPECT_EQ("c", Name(Ref<IXmlElement>(root->FindChild(L"c")).Get()));
    EXPECT_EQ(nullptr, Ref<IXmlElement>(root->FindChild(L"B")).Get());
    EXPECT_EQ(nullptr, Ref<IXmlElement>(root->FindChild(nullptr)).Get());
    EXPECT_EQ("list", Name(Ref<IXmlElement>(doc->FindTopChild(L"list")).Get()));
    // All children were released and none of them left a reference on the root behind.
    EXPECT_EQ(1, root->GetRefCount());
}

TEST_F(XmlTest, TextAndTypedValues)
{
    ASSERT_EQ(0, doc->LoadXml(kDocument));
    Ref<IXmlElement> list(doc->FindTopChild(L"list"));
    ASSERT_TRUE(list);
    // Two elements are called item; the search by name gives the first, the one with the
    // attributes. The second is reached below as the last child by index.
    Ref<IXmlElement> item(list->FindChild(L"item"));
    Ref<IXmlElement> values(list->GetChild(list->GetChildCount() - 1));
    ASSERT_TRUE(item && values);
    EXPECT_EQ("item", Name(values.Get()));

    // The text comes without its leading blank, and a number is read from its start up to the
    // first other character: " 42px" gives the text "42px" and the value 42. Text without leading
    // digits gives -1, as does a missing element.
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
    // Room for four characters and the terminator; the rest of the text is cut and the call still
    // succeeds.
    char small[5];
    EXPECT_EQ(0, values->GetChildText(L"long", small, sizeof small));
    EXPECT_STREQ("abcd", small);
    char text[64];
    EXPECT_EQ(0, item->GetText(text, sizeof text));
    EXPECT_STREQ("first", text);

    // GetAttribute only hands out values that begin with a number without a sign, and then the
    // whole text: "7px" comes back complete. "-4" and "abc" are refused just like a missing
    // attribute, leaving the buffer empty.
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
    // Once closed, the document hands out no elements. The raw pointers need no release, since
    // they are null.
    EXPECT_EQ(nullptr, doc->GetRoot());
    EXPECT_EQ(nullptr, doc->FindTopChild(L"id"));

    // Malformed text and any document type declaration must be refused, whether the declaration
    // defines an entity inside or points to a file outside.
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
        // This file is valid, so the refusal comes solely from the failed document that has not
        // been closed.
        EXPECT_EQ(-1, doc->Load(path.c_str()));  // a failed load keeps the document as well
        doc->Close();
        EXPECT_EQ(-1, doc->LoadXml(f.text.c_str()));
        doc->Close();
    }
    EXPECT_EQ(-1, doc->Load(dir.Path("missing.xml").c_str()));
    doc->Close();
    EXPECT_EQ(-1, doc->Load(nullptr));
}

// A number that does not fit is no number: it must not come back as the nearest one that does.
TEST_F(XmlTest, NumbersThatDoNotFitAreRefused)
{
    // The rows sit on both sides of the int limits. 4294967296 is 2 to the power of 32 and would
    // wrap to a harmless looking 0 if it were cut to 32 bits.
    const struct {
        const char* text;
        int result;
        int value;
    } cases[] = {
        {"2147483647", 0, 2147483647},      {"-2147483648", 0, INT_MIN},       {"2147483648", -1, 0},
        {"-2147483649", -1, 0},             {"99999999999999999999", -1, 0},   {"4294967296", -1, 0},
        {"-99999999999999999999px", -1, 0}, {"12", 0, 12},
    };
    for (const auto& c : cases) {
        doc->Close();
        std::string text = std::string("<a n=\"") + c.text + "\"><v>" + c.text + "</v></a>";
        ASSERT_EQ(0, doc->LoadXml(text.c_str())) << c.text;
        Ref<IXmlElement> root(doc->GetRoot());
        int value = 0;
        EXPECT_EQ(c.result, root->GetChildInt(L"v", &value)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
        char attribute[32] = "";
        // The attribute follows the same limits but also refuses negative numbers, so -2147483648
        // is readable as an element value and not as an attribute.
        EXPECT_EQ(c.result == 0 && c.value >= 0 ? 0 : -1, root->GetAttribute("n", attribute, sizeof attribute))
            << c.text;
    }
}

// Shapes of outside documents, each loaded (and walked) in a child process of this program, since a parser
// without limits would take minutes or all memory on them. The child makes the text itself.
struct XmlShape {
    const char* name;
    int loads;     // Load's result
    int children;  // children the root has and a walk by index finds, when it loads
};
const XmlShape kShapes[] = {
    {"many attributes", -1, 0},   // 100,000 attributes on one element
    {"deep", -1, 0},              // 10,000 elements, each inside the one before
    {"too large", -1, 0},         // 17 MiB of text in one element
    {"too many nodes", -1, 0},    // 300,000 empty elements
    {"wide", 0, 199000},          // the root with 199,000 children
    {"attributes in text", 0, 1}, // "=" and ">" in text and quoted values count for nothing
};

// Builds the text in whichever process calls it, so only the short name has to cross the process
// boundary. A name that matches no branch gets the last shape.
std::string ShapeText(const std::string& name)
{
    std::string text;
    if (name == "many attributes") {
        text = "<a";
        for (int i = 0; i < 100000; ++i) {
            // The names must differ, because a repeated attribute would make the document
            // malformed and it would be refused for the wrong reason.
            text += " a" + std::to_string(i) + "=\"1\"";
        }
        return text + "/>";
    }
    if (name == "deep") {
        for (int i = 0; i < 10000; ++i) {
            text += "<d>";
        }
        for (int i = 0; i < 10000; ++i) {
            text += "</d>";
        }
        return text;
    }
    if (name == "too large") {
        return "<a>" + std::string(17u * 1024 * 1024, 'x') + "</a>";
    }
    if (name == "too many nodes" || name == "wide") {
        const int count = name == "wide" ? 199000 : 300000;
        // Each "<c/>" takes four characters, so five per element plus 16 covers the root's tags as
        // well and avoids repeated growth.
        text.reserve(count * 5 + 16);
        text = "<r>";
        for (int i = 0; i < count; ++i) {
            text += "<c/>";
        }
        return text + "</r>";
    }
    // The root has a single child, t. A check that counted the characters = and > without regard
    // to quotes and text would see thousands of attributes or tags here.
    text = "<r a=\"x=1 y=2 >\"><t>";
    for (int i = 0; i < 1000; ++i) {
        text += "a=b&gt;";
    }
    return text + "</t></r>";
}

// The child's side: runs only when the parent names a shape.
TEST(XmlShapeChild, LoadsAndWalksTheShape)
{
    const char* name = getenv("MW_XML_SHAPE");
    if (!name) {
        // In an ordinary run of all tests the variable is not set, and the heavy work is left to
        // the children.
        GTEST_SKIP() << "run by XmlShapes";
    }
    const XmlShape* shape = nullptr;
    for (const XmlShape& s : kShapes) {
        // Goes through the whole table; a row that does not match keeps what was found before.
        shape = std::string(s.name) == name ? &s : shape;
    }
    ASSERT_NE(nullptr, shape) << name;
    ComInit com;
    TempFolder dir;
    dir.Write("shape.xml", ShapeText(name));
    // First pass from text, second from the file, since the limits must hold for both ways of
    // loading.
    for (int byFile = 0; byFile < 2; ++byFile) {
        Ref<IXmlDocument> doc(NewObject<IXmlDocument>(ObjectTypeXmlDocument));
        ASSERT_TRUE(doc);
        int loaded = byFile ? doc->Load(dir.Path("shape.xml").c_str()) : doc->LoadXml(ShapeText(name).c_str());
        ASSERT_EQ(shape->loads, loaded) << (byFile ? "file" : "text");
        if (loaded != 0) {
            continue;
        }
        Ref<IXmlElement> root(doc->GetRoot());
        ASSERT_TRUE(root);
        ASSERT_EQ(shape->children, root->GetChildCount());
        int found = 0;
        // If each lookup started at the first child, 199,000 of them would need about 20 billion
        // steps, far beyond the parent's time limit.
        for (int i = 0; i < shape->children; ++i) {
            found += Ref<IXmlElement>(root->GetChild(i)) ? 1 : 0;
        }
        EXPECT_EQ(shape->children, found);
        // Backwards too.
        found = 0;
        for (int i = shape->children - 1; i >= 0; --i) {
            found += Ref<IXmlElement>(root->GetChild(i)) ? 1 : 0;
        }
        EXPECT_EQ(shape->children, found);
    }
}

TEST(XmlShapes, OutsideDocumentsStayWithinTimeAndMemory)
{
    for (const XmlShape& shape : kShapes) {
        // The child inherits the environment of this process, so the variable must be set before
        // it is started.
        SetEnvironmentVariableA("MW_XML_SHAPE", shape.name);
        std::string line = "\"" + BesideProgram("common_io_tests.exe") +
                           "\" --gtest_filter=XmlShapeChild.LoadsAndWalksTheShape --gtest_brief=1";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        // Removed at once, so that XmlShapeChild is still skipped if it runs later in this
        // process.
        SetEnvironmentVariableA("MW_XML_SHAPE", nullptr);
        ASSERT_TRUE(started) << shape.name;
        CloseHandle(pi.hThread);
        // A watchdog only: the child takes a second or two; without the limits it ran for minutes.
        const bool ended = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
        if (!ended) {
            // The second wait lets the process really end before its exit code and memory figures
            // are read.
            TerminateProcess(pi.hProcess, 3);
            WaitForSingleObject(pi.hProcess, 10000);
        }
        // Stays a failure if the exit code cannot be read.
        DWORD code = 3;
        GetExitCodeProcess(pi.hProcess, &code);
        PROCESS_MEMORY_COUNTERS memory = {};
        memory.cb = sizeof memory;
        // The figures of an ended process remain available as long as its handle is open, so the
        // handle is closed only afterwards.
        GetProcessMemoryInfo(pi.hProcess, &memory, sizeof memory);
        CloseHandle(pi.hProcess);
        EXPECT_TRUE(ended) << shape.name << " did not end";
        EXPECT_EQ(0u, code) << shape.name;
        // Peak committed memory, so a short spike during parsing counts even if it was freed
        // again.
        EXPECT_LT(memory.PeakPagefileUsage, 400u * 1024 * 1024) << shape.name;
    }
}

}  // namespace

// Word, Excel, PowerPoint and Outlook against stand-in applications: the state texts captured and the automation
// calls of every restore.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "HandlerTestKit.h"
#include "common/Raii.h"
#include "plugins/apps/DocPack.h"
#include "plugins/apps/OfficeHandlers.h"
#include "testsupport/StandInDispatch.h"
#include "testsupport/StandInWindows.h"

using standin::Calls;
using standin::Dispatch;
using standin::ScriptedObject;
using Strings = std::vector<std::string>;

namespace {

// Class ids of the stand-in applications, under the Office program ids in the test prefix only.
const CLSID kStandInWord = {0x7b1e0a01, 0x51c3, 0x4a7e, {0x8d, 0x20, 0x11, 0x5e, 0x90, 0x3a, 0x00, 0x01}};
const CLSID kStandInExcel = {0x7b1e0a01, 0x51c3, 0x4a7e, {0x8d, 0x20, 0x11, 0x5e, 0x90, 0x3a, 0x00, 0x02}};
const CLSID kStandInPowerPoint = {0x7b1e0a01, 0x51c3, 0x4a7e, {0x8d, 0x20, 0x11, 0x5e, 0x90, 0x3a, 0x00, 0x03}};
const CLSID kStandInOutlook = {0x7b1e0a01, 0x51c3, 0x4a7e, {0x8d, 0x20, 0x11, 0x5e, 0x90, 0x3a, 0x00, 0x04}};

const RECT kPlace = {100, 50, 500, 350};  // at 96 pixels per inch: 75, 37, 300 and 225 points

// Owns the one reference that New returns and drops it at the end. The conversion to IDispatch
// adds no reference. An Obj must not be copied, since both copies would release the same
// reference.
struct Obj {
    ScriptedObject* p;
    explicit Obj(const char* name) : p(ScriptedObject::New(name)) {}
    ~Obj() { p->Release(); }
    ScriptedObject* operator->() const { return p; }
    operator IDispatch*() const { return p; }
};

// Builds the log line expected for an Open call. The long form has 12 arguments: the path, ten
// logged as a dash, and false. The short form has the path and three dashes. The line comes as a
// list of one so that Join can take it; where a single line is compared, [0] picks it out.
Strings OpenCall(const std::string& collection, const std::string& path, bool shortForm)
{
    std::string call = collection + ".Open('" + path + "'";
    for (int i = 1; i < (shortForm ? 4 : 11); ++i) {
        call += ", -";
    }
    return {call + (shortForm ? ")" : ", false)")};
}

// The log is compared as one sequence, so the expected parts are strung together in the order the
// calls must come.
Strings Join(std::initializer_list<Strings> parts)
{
    Strings all;
    for (const Strings& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// A point is 1/72 inch, so at 96 pixels per inch a pixel counts 0.75: the top edge 50 gives 37.5,
// cut to 37, and the width 400 gives 300. Visible comes last, after the window has its place.
Strings PlacedInPoints(const std::string& object)
{
    return {object + ".Left=75", object + ".Top=37", object + ".Width=300", object + ".Height=225",
            object + ".Visible=true"};
}

class OfficeTest : public testing::Test {
protected:
    void SetUp() override
    {
        Calls().Clear();
        ASSERT_TRUE(SUCCEEDED(com.Result()));
    }
    void TearDown() override { Calls().Clear(); }

    // A top-level window of the class with the document window below an intermediate child, so the search
    // must look past the direct children.
    HWND AppWindow(const char* frameClass, const char* docClass, IDispatch* docWindow, const char* title = "App",
                   DWORD hangMs = 0)
    {
        HWND frame = windows.Create(frameClass, nullptr, title);
        HWND middle = windows.Create("StandInPane", frame, "");
        standin::WindowScript script;
        script.nativeObject = docWindow;
        script.answerDelayMs = hangMs;
        windows.Create(docClass, middle, "", script);
        return frame;
    }

    // Destroyed last, after the window thread and the folder. The fixture leaves the time limits
    // alone; a test that lets a window hang declares its own ShortLimits.
    ComInit com{COINIT_MULTITHREADED};
    ScratchFolder folder{"office"};
    standin::WindowThread windows;
};

// ---- Word ----

struct WordCaptureCase {
    const char* what;
    bool saved;
    bool withDataFile;
    const char* expected;  // null: no state; "$" stands for the document's full path
};

TEST_F(OfficeTest, WordCaptureReadsTheDocumentOfTheWindow)
{
    const WordCaptureCase cases[] = {
        {"a saved document gives its path", true, false, "$"},
        {"with a data file only the name stays in the text", true, true, "report.doc"},
        {"an unsaved document gives no state", false, false, nullptr},
    };
    for (const WordCaptureCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = folder / "report.doc";
        // The cases share one folder, so the file is written or deleted for each of them. The
        // document object gives the same full name either way: whether the file exists is all that
        // tells a saved document from an unsaved one here.
        if (c.saved) {
            folder.Write("report.doc", "0123456789");
        } else {
            DeleteFileA(path.c_str());
        }
        Obj document("Document"), window("Window");
        document->Text("FullName", path.c_str());
        window->Object("Document", document);
        HWND frame = AppWindow("OpusApp", "_WwG", window);
        std::string dataFile = folder / "data.tmp";
        // Removes the pack of the previous case, so that a size of 0 below means no pack was made.
        DeleteFileA(dataFile.c_str());
        WordHandler word;
        bool none = false;
        std::string text = TextOf(&word, word.Capture(frame, c.withDataFile ? dataFile.c_str() : nullptr), &none);
        EXPECT_EQ(c.expected == nullptr, none);
        EXPECT_EQ(c.expected ? (std::string(c.expected) == "$" ? path : c.expected) : "", text);
        // The same two questions are asked in all three cases; the unsaved document is turned down
        // only after its name is known.
        EXPECT_EQ((Strings{"Window.Document", "Document.FullName"}), Calls().Take());
        // The pack holds the one document.
        EXPECT_EQ(c.withDataFile ? 8u + 288u + 10u : 0u, ReadBytesFrom(dataFile).size());
        // Windows lets only the thread that created a window destroy it, so the call is handed to
        // the window thread.
        windows.Run([&] { DestroyWindow(frame); });
    }
}

TEST_F(OfficeTest, ACaptureOfADocumentWindowThatDoesNotAnswerInTimeGivesNothing)
{
    // Brings the wait for the window's object down to 300 ms, well below the 1500 ms for which the
    // window hangs.
    ShortLimits limits;
    std::string path = folder.Write("report.doc", "0123456789");
    Obj document("Document"), window("Window"), app("Application");
    document->Text("FullName", path.c_str());
    // One window object serves both handlers: Word asks it for Document, while Excel goes through
    // Application to the active workbook. An empty call log therefore means the same for both.
    window->Object("Document", document)->Object("Application", app);
    app->Object("ActiveWorkbook", document);
    WordHandler word;
    ExcelHandler excel;
    const struct {
        const char* what;
        IAppHandler* handler;
        const char* frameClass;
        const char* docClass;
    } cases[] = {
        {"Word", &word, "OpusApp", "_WwG"},
        {"Excel", &excel, "XLMAIN", "EXCEL7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HWND frame = AppWindow(c.frameClass, c.docClass, window, "App", 1500);
        EXPECT_EQ(nullptr, c.handler->Capture(frame, nullptr));
        EXPECT_TRUE(Calls().Take().empty()) << "nothing was asked of an object that never came";
        windows.Run([&] { DestroyWindow(frame); });
    }
}

TEST_F(OfficeTest, WordCaptureWithoutTheDocumentWindowGivesNothing)
{
    // The frame has the right class but nothing below it, so there is no window to ask for an
    // object.
    HWND frame = windows.Create("OpusApp", nullptr, "Word");
    WordHandler word;
    EXPECT_EQ(nullptr, word.Capture(frame, nullptr));
    EXPECT_TRUE(Calls().Take().empty());
}

class WordRestoreTest : public OfficeTest {
protected:
    void SetUp() override
    {
        OfficeTest::SetUp();
        // Plays a Word that was started by automation and whose first window is still hidden. The
        // test for a running Word sets the flag to true before it restores.
        startWindow->Flag("Visible", false)->Method("Close");
        documents->On("Open", [this](const std::vector<VARIANT>& args, VARIANT* result) {
            // Fails as many opens as failOpens says and then succeeds. This makes it possible to
            // fail the document alone, or the placeholder after it as well.
            if (failOpens > 0) {
                --failOpens;
                return DISP_E_EXCEPTION;
            }
            *result = Dispatch(opened);
            return S_OK;
        });
        opened->Object("ActiveWindow", docWindow);
        word->Object("ActiveWindow", startWindow)->Object("Documents", documents);
        ASSERT_TRUE(progId.ok());
        ASSERT_TRUE(factory.ok());
    }

    // These come before the registrations, whose factory hands out the word object. The
    // registrations are therefore withdrawn before the objects are released.
    Obj word{"Word"}, startWindow{"StartWindow"}, documents{"Documents"}, opened{"Document"},
        docWindow{"DocWindow"};
    int failOpens = 0;
    standin::ProgIdRegistration progId{"Word.Application", kStandInWord};
    standin::ClassRegistration factory{kStandInWord, [this]() -> IUnknown* {
                                           // The caller receives a reference of its own, while the
                                           // one held by the fixture stays for later calls and for
                                           // the checks.
                                           word->AddRef();
                                           return word.p;
                                       }};
};

TEST_F(WordRestoreTest, OpensTheDocumentPlacesItsWindowAndClosesWordsHiddenStartWindowAtTheEnd)
{
    std::string path = folder.Write("report.doc", "x");
    WordHandler handler;
    ASSERT_EQ(0, handler.Restore(path.c_str(), &kPlace, nullptr));
    // The start window and its visibility are read before any document opens, since afterwards the
    // active window could be the document's.
    EXPECT_EQ(Join({{"Word.ActiveWindow", "StartWindow.Visible", "Word.Documents"},
                    OpenCall("Documents", path, false),
                    {"Document.ActiveWindow"},
                    PlacedInPoints("DocWindow")}),
              Calls().Take());
    // A second window of the same relaunch reuses the connection.
    ASSERT_EQ(0, handler.Restore(path.c_str(), &kPlace, nullptr));
    EXPECT_EQ(Join({OpenCall("Documents", path, false), {"Document.ActiveWindow"}, PlacedInPoints("DocWindow")}),
              Calls().Take());
    // Both restores went through one instance. The handler keeps its connection until EndRestore.
    EXPECT_EQ(1, factory.Made());
    // The end of the relaunch comes once per Word window: only the first does anything.
    EXPECT_EQ(0, handler.EndRestore());
    EXPECT_EQ((Strings{"StartWindow.Close()"}), Calls().Take());
    // The first call has ended the connection, so the second finds nothing to end and says so with
    // -1 without touching Word.
    EXPECT_EQ(-1, handler.EndRestore());
    EXPECT_TRUE(Calls().Take().empty());
}

TEST_F(WordRestoreTest, TakesTheRunningWordAndKeepsAVisibleStartWindow)
{
    // Set before the restore, because the handler looks at the flag when it connects.
    startWindow->Flag("Visible", true);
    standin::RunningRegistration running(kStandInWord, static_cast<IDispatch*>(word));
    ASSERT_TRUE(running.ok());
    WordHandler handler;
    std::string path = folder.Write("a.doc", "x");
    ASSERT_EQ(0, handler.Restore(path.c_str(), &kPlace, nullptr));
    // The registered running instance is taken, so the factory is never asked.
    EXPECT_EQ(0, factory.Made());
    // Throws away the calls of the restore, so that the check below sees only those of EndRestore.
    Calls().Take();
    EXPECT_EQ(0, handler.EndRestore());
    EXPECT_TRUE(Calls().Take().empty());  // the user's own window is not closed
}

TEST_F(WordRestoreTest, ADocumentThatDoesNotOpenIsShownAsAPlaceholderText)
{
    // One failure hits the document itself; the next open, that of the placeholder, succeeds, and
    // the restore as a whole counts as done.
    failOpens = 1;
    std::string path = folder / "gone.doc";
    WordHandler handler;
    ASSERT_EQ(0, handler.Restore(path.c_str(), &kPlace, nullptr));
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string placeholder = std::string(temp) + "gone.doc_missing.txt";
    EXPECT_EQ("Unable to open Word document: '" + path + "'.\n\nPlease verify that the file exists.",
              ReadTextFrom(placeholder));
    Strings calls = Calls().Take();
    // Connecting takes three calls: the active window, its visibility and the documents
    // collection. So the document's open stands at index 3 and the placeholder's at index 4.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(OpenCall("Documents", path, false)[0], calls[3]);
    EXPECT_EQ(OpenCall("Documents", placeholder, false)[0], calls[4]);
    DeleteFileA(placeholder.c_str());

    // Now the placeholder does not open either, and nothing is left to show: the restore fails.
    failOpens = 2;
    EXPECT_EQ(-1, handler.Restore(path.c_str(), &kPlace, nullptr));
    DeleteFileA(placeholder.c_str());
}

TEST_F(WordRestoreTest, NamesFromALoopFileStayInsideTheDocumentsFolder)
{
    const struct {
        const char* state;
        const char* opens;  // below the folder; null: the placeholder
    } cases[] = {
        {"report.doc", "report.doc"},
        {"..\\..\\report.doc", "report.doc"},
        {"a/../../report.doc", "report.doc"},
        {"C:\\elsewhere\\report.doc", "report.doc"},
        {"docs\\..", nullptr},
    };
    WordHandler handler;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        int result = handler.Restore(c.state, &kPlace, folder.Path().c_str());
        Strings calls = Calls().Take();
        if (c.opens) {
            EXPECT_EQ(0, result);
            ASSERT_GE(calls.size(), 1u);
            // Searched for instead of taken by index: the first restore also logs the connecting
            // calls, the later ones do not.
            auto open = std::find_if(calls.begin(), calls.end(),
                                     [](const std::string& s) { return s.rfind("Documents.Open", 0) == 0; });
            ASSERT_NE(calls.end(), open);
            EXPECT_EQ(OpenCall("Documents", folder / c.opens, false)[0], *open);
        } else {
            EXPECT_EQ(-1, result);  // no plain name: neither a document nor a placeholder is opened
            for (const std::string& call : calls) {
                EXPECT_EQ(std::string::npos, call.find("Documents.Open")) << call;
            }
        }
    }
}

// ---- Excel and PowerPoint ----

class OfficeDocTest : public OfficeTest {
protected:
    // An application window whose collection holds the given documents, of which the one at `active` is the
    // application's active one.
    HWND Window(OfficeDocHandler& handler, const Strings& paths, int active)
    {
        // Needed only until the window has been made with it; this function's own reference ends
        // when it returns.
        Obj docWindow("DocWindow");
        // Adds to docs without clearing it, while Item and the active index count from its
        // beginning. A test should therefore call this once, before other documents are added.
        for (size_t i = 0; i < paths.size(); ++i) {
            docs.emplace_back(new Obj(("Doc" + std::to_string(i + 1)).c_str()));
            (*docs.back())->Text("FullName", paths[i].c_str());
        }
        collection->Number("Count", static_cast<long>(paths.size()));
        collection->On("Item", [this](const std::vector<VARIANT>& args, VARIANT* result) {
            // Collections count from 1, so document i is docs[i - 1]. An index of another type
            // becomes 0 and is refused like one past the end.
            long i = args.size() == 1 && args[0].vt == VT_I4 ? args[0].lVal : 0;
            if (i < 1 || i > static_cast<long>(docs.size())) {
                return DISP_E_BADINDEX;
            }
            *result = Dispatch(*docs[i - 1]);
            return S_OK;
        });
        // A negative index leaves the application without an active document property.
        if (active >= 0) {
            app->Object(handler.GetActiveDocProperty(), *docs[active]);
        }
        app->Object(handler.GetDocCollection(), collection);
        docWindow->Object("Application", app);
        return AppWindow(handler.GetWindowClass(), handler.GetDocWindowClass(), docWindow);
    }

    Obj app{"App"}, collection{"Docs"};
    // Held by pointer, because a growing vector would otherwise copy its Obj elements, and a copy
    // would release the same reference twice.
    std::vector<std::unique_ptr<Obj>> docs;
};

TEST_F(OfficeDocTest, ExcelCaptureListsTheSavedWorkbooksAndMarksTheActiveOne)
{
    std::string sales = folder.Write("Sales.xls", "sales"), budget = folder.Write("Budget.xls", "budget!");
    ExcelHandler excel;
    // Book3.xls is never written to disk, so it counts as unsaved. The handler still asks for its
    // name but leaves it out of the text and the pack.
    HWND window = Window(excel, {sales, budget, folder / "Book3.xls"}, 0);
    std::string dataFile = folder / "pack.tmp";
    // The text is the number of documents, filled up with blanks, then the length, a blank and the
    // name of each one. The star before a length marks the active document: Sales.xls has 9
    // characters, Budget.xls has 10.
    EXPECT_EQ("2        *9 Sales.xls 10 Budget.xls", TextOf(&excel, excel.Capture(window, dataFile.c_str())));
    // The active workbook's name is read first, so that each name from the collection can then be
    // compared with it.
    EXPECT_EQ((Strings{"DocWindow.Application", "App.ActiveWorkbook", "Doc1.FullName", "App.Workbooks", "Docs.Count",
                       "Docs.Item(1)", "Doc1.FullName", "Docs.Item(2)", "Doc2.FullName", "Docs.Item(3)",
                       "Doc3.FullName"}),
              Calls().Take());
    // The contents are 5 and 7 bytes long, which makes 596 bytes in all.
    EXPECT_EQ(8u + 288u * 2 + 5 + 7, ReadBytesFrom(dataFile).size());
    // Without a data file the names are the full paths.
    std::string expected = "2        *" + std::to_string(sales.size()) + " " + sales + " " +
                           std::to_string(budget.size()) + " " + budget;
    EXPECT_EQ(expected, TextOf(&excel, excel.Capture(window, nullptr)));
}

TEST_F(OfficeDocTest, CaptureRefusesWindowsWithoutSavedDocumentsOrWithTooMany)
{
    ExcelHandler excel;
    // The only workbook is not on disk, so no saved document is left to list.
    HWND unsaved = Window(excel, {folder / "Book1.xls"}, 0);
    EXPECT_EQ(nullptr, excel.Capture(unsaved, nullptr));
    collection->Number("Count", 0);
    EXPECT_EQ(nullptr, excel.Capture(unsaved, nullptr));
    // One more than the limit of 100, the same limit that the restore applies to the count in a
    // text.
    collection->Number("Count", 101);
    EXPECT_EQ(nullptr, excel.Capture(unsaved, nullptr));
    // An item the collection does not give fails the whole capture.
    folder.Write("Book1.xls", "x");
    // The workbook is saved by now, so the failure can come only from item 2, which the collection
    // answers with DISP_E_BADINDEX.
    collection->Number("Count", 2);
    EXPECT_EQ(nullptr, excel.Capture(unsaved, nullptr));
}

class OfficeDocRestoreTest : public OfficeDocTest {
protected:
    // Makes the application reachable under the handler's program id. Each opened document goes
    // into docs and is named after its position there, so the names in the log depend on what docs
    // already holds.
    void Serve(OfficeDocHandler& handler, const CLSID& clsid)
    {
        progId.reset(new standin::ProgIdRegistration(handler.GetProgId(), clsid));
        factory.reset(new standin::ClassRegistration(clsid, [this]() -> IUnknown* {
            app->AddRef();
            return app.p;
        }));
        ASSERT_TRUE(progId->ok() && factory->ok());
        app->Method("Quit");
        app->Object(handler.GetDocCollection(), collection);
        collection->On("Open", [this](const std::vector<VARIANT>& args, VARIANT* result) {
            std::string path;
            if (!args.empty() && args[0].vt == VT_BSTR) {
                char text[MAX_PATH] = "";
                WideCharToMultiByte(CP_ACP, 0, args[0].bstrVal, -1, text, sizeof text, nullptr, nullptr);
                path = text;
            }
            // Opens only files that exist. A test can thus make an open fail by leaving a file
            // out, and a successful open shows that the path was right.
            if (!Exists(path)) {
                return DISP_E_EXCEPTION;
            }
            docs.emplace_back(new Obj(("Opened" + std::to_string(docs.size() + 1)).c_str()));
            (*docs.back())->Method("Activate");
            *result = Dispatch(*docs.back());
            return S_OK;
        });
    }

    // Declared after the objects of the base fixture, so the registrations end before the
    // application that they hand out.
    std::unique_ptr<standin::ProgIdRegistration> progId;
    std::unique_ptr<standin::ClassRegistration> factory;
};

TEST_F(OfficeDocRestoreTest, ExcelOpensEveryWorkbookOfTheTextAndActivatesTheMarkedOne)
{
    ExcelHandler excel;
    Serve(excel, kStandInExcel);
    folder.Write("Sales.xls", "s");
    folder.Write("My Budget.xls", "b");
    // The length decides where a name ends, not the next blank: My Budget.xls is read as one name
    // of 13 characters. The application is placed before the documents open, and the marked one is
    // activated after all of them are open.
    ASSERT_EQ(0, excel.Restore("2        9 Sales.xls *13 My Budget.xls", &kPlace, folder.Path().c_str()));
    EXPECT_EQ(Join({{"App.Workbooks"},
                    PlacedInPoints("App"),
                    OpenCall("Docs", folder / "Sales.xls", false),
                    OpenCall("Docs", folder / "My Budget.xls", false),
                    {"Opened2.Activate()"}}),
              Calls().Take());
}

TEST_F(OfficeDocRestoreTest, ANameThatStartsWithABlankOpens)
{
    ExcelHandler excel;
    PowerPoint10Handler pp;
    const struct {
        OfficeDocHandler* handler;
        const CLSID* clsid;
        // Exactly one blank separates the length from the name. The second blank belongs to the
        // name, which is why the length is 9 and not 8.
        const char* text;
        const char* collection;
        bool shortOpen;
    } cases[] = {
        {&excel, &kStandInExcel, "2        9  lead.xls *5 b.xls", "App.Workbooks", false},
        {&pp, &kStandInPowerPoint, "2        9  lead.xls *5 b.xls", "App.Presentations", true},
    };
    folder.Write(" lead.xls", "l");
    folder.Write("b.xls", "b");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collection);
        Serve(*c.handler, *c.clsid);
        // Starts the numbering again, so the second handler's documents are also called Opened1
        // and Opened2.
        docs.clear();
        ASSERT_EQ(0, c.handler->Restore(c.text, &kPlace, folder.Path().c_str()));
        EXPECT_EQ(Join({{c.collection},
                        PlacedInPoints("App"),
                        OpenCall("Docs", folder / " lead.xls", c.shortOpen),
                        OpenCall("Docs", folder / "b.xls", c.shortOpen),
                        {"Opened2.Activate()"}}),
                  Calls().Take());
        // Withdraws the registrations before the next round. Resetting them directly to new ones
        // would build the new registration while the old one still stands.
        progId.reset();
        factory.reset();
    }
}

TEST_F(OfficeDocRestoreTest, MalformedTextsFailAndQuitTheApplication)
{
    ExcelHandler excel;
    Serve(excel, kStandInExcel);
    folder.Write("a.xls", "a");
    // The count must be a number from 1 to 100, and each entry needs a length, one blank and that
    // many characters.
    const char* texts[] = {
        "",
        "0        1 a",
        "101        5 a.xls",
        "x        5 a.xls",
        "2        5 a.xls",       // the second entry is missing
        "1        50 a.xls",      // the name would run past the end
        "1        -5 a.xls",      // no negative lengths
        "1        5a.xls",        // no space after the length
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(-1, excel.Restore(text, &kPlace, folder.Path().c_str()));
        Strings calls = Calls().Take();
        ASSERT_FALSE(calls.empty());
        // The application is started before the text is read, so even an empty text leaves an
        // instance that the failed restore has to quit.
        EXPECT_EQ("App.Quit()", calls.back());
    }
}

TEST_F(OfficeDocRestoreTest, PowerPointUsesTheShortOpenAndQuitsOnlyAnInstanceItStarted)
{
    PowerPoint11Handler pp;
    Serve(pp, kStandInPowerPoint);
    folder.Write("one.ppt", "1");
    const char* text = "2        7 one.ppt 7 two.ppt";  // two.ppt was deleted
    // One document that does not open fails the whole restore, although the first is already open.
    // Unlike Word, no placeholder takes its place.
    EXPECT_EQ(-1, pp.Restore(text, &kPlace, folder.Path().c_str()));
    EXPECT_EQ(Join({{"App.Presentations"},
                    PlacedInPoints("App"),
                    OpenCall("Docs", folder / "one.ppt", true),
                    OpenCall("Docs", folder / "two.ppt", true),
                    {"App.Quit()"}}),
              Calls().Take());
    // PowerPoint runs one instance: when the user had it open, a failed restore leaves it running.
    standin::RunningRegistration running(kStandInPowerPoint, static_cast<IDispatch*>(app));
    // The application is now found as a running one, and the same text fails in the same way.
    ASSERT_TRUE(running.ok());
    EXPECT_EQ(-1, pp.Restore(text, &kPlace, folder.Path().c_str()));
    Strings calls = Calls().Take();
    // The failed open is the last call, so no Quit followed it.
    EXPECT_EQ(OpenCall("Docs", folder / "two.ppt", true)[0], calls.back());
}

TEST_F(OfficeDocRestoreTest, CaptureAndRestoreThroughADocumentPackMeetAgain)
{
    PowerPoint10Handler pp;
    Serve(pp, kStandInPowerPoint);
    ScratchFolder saved("saved");
    std::string a = saved.Write("deck.ppt", "deck one"), b = saved.Write("notes.ppt", "notes");
    // Index 1 makes notes.ppt the active document, so the star stands before the second length.
    HWND window = Window(pp, {a, b}, 1);
    std::string dataFile = folder / "window1.tmp";
    std::string text = TextOf(&pp, pp.Capture(window, dataFile.c_str()));
    EXPECT_EQ("2        8 deck.ppt *9 notes.ppt", text);
    // A second window's pack holds another deck.ppt: each window's documents get a folder of their own.
    ScratchFolder other("other");
    std::string otherDataFile = folder / "window2.tmp";
    DocPack* pack = DocPackCreate(otherDataFile.c_str(), 1);
    DocPackAddFile(pack, other.Write("deck.ppt", "another deck").c_str());
    DocPackClose(pack);
    ScratchFolder unpacked("unpacked");
    std::string into = unpacked / "1", otherInto = unpacked / "2";
    // Neither folder exists yet; unpacking makes it. The other pack goes first, so if both used
    // one folder, its deck.ppt would already be there and the contents compared below would
    // differ.
    ASSERT_EQ(0, pp.UnpackDocuments(otherDataFile.c_str(), otherInto.c_str(), 0));
    ASSERT_EQ(0, pp.UnpackDocuments(dataFile.c_str(), into.c_str(), 0));
    // Drops the calls of the capture, so that the indexes below count from the start of the
    // restore.
    Calls().Clear();
    ASSERT_EQ(0, pp.Restore(text.c_str(), &kPlace, into.c_str()));
    EXPECT_EQ("deck one", ReadTextFrom(into + "\\deck.ppt"));
    EXPECT_EQ("another deck", ReadTextFrom(otherInto + "\\deck.ppt"));
    Strings calls = Calls().Take();
    ASSERT_EQ(9u, calls.size());
    EXPECT_EQ(OpenCall("Docs", into + "\\deck.ppt", true)[0], calls[6]);
    EXPECT_EQ(OpenCall("Docs", into + "\\notes.ppt", true)[0], calls[7]);
}

// ---- Outlook ----

class OutlookTest : public OfficeTest {
protected:
    void SetUp() override
    {
        OfficeTest::SetUp();
        ASSERT_TRUE(progId.ok());
        other->Text("Caption", "Calendar - Outlook");
        // Answers with the window's title at the moment of the call, as a real explorer would.
        // When the handler changes the title for a while, this caption changes with it, while that
        // of the other explorer stays as it is.
        mine->On("Caption", [this](const std::vector<VARIANT>&, VARIANT* result) {
            char title[256] = "";
            GetWindowTextA(window, title, sizeof title);
            wchar_t wide[256];
            MultiByteToWideChar(CP_ACP, 0, title, -1, wide, 256);
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocString(wide);
            return S_OK;
        });
        mine->Object("CurrentFolder", shownFolder);
        shownFolder->Text("Name", "Sent Items");
        // The explorer looked for is the second one, so a handler that simply took the first would
        // give the wrong folder.
        explorers->Number("Count", 2)->On("Item", [this](const std::vector<VARIANT>& args, VARIANT* result) {
            long i = args.size() == 1 && args[0].vt == VT_I4 ? args[0].lVal : 0;
            if (i < 1 || i > 2) {
                return DISP_E_BADINDEX;
            }
            *result = Dispatch(i == 1 ? other : mine);
            return S_OK;
        });
        outlook->Object("Explorers", explorers);
        window = windows.Create("rctrl_renwnd32", nullptr, "Sent Items - Outlook", script);
    }

    Obj outlook{"Outlook"}, explorers{"Explorers"}, other{"Other"}, mine{"Mine"}, shownFolder{"Folder"};
    standin::ProgIdRegistration progId{"Outlook.Application", kStandInOutlook};
    standin::WindowScript script;
    HWND window = nullptr;
};

TEST_F(OutlookTest, CaptureFindsTheWindowsExplorerByItsTitleAndGivesTheTitleBack)
{
    standin::RunningRegistration running(kStandInOutlook, static_cast<IDispatch*>(outlook));
    OutlookHandler handler;
    EXPECT_EQ("Sent Items", TextOf(&handler, handler.Capture(window, nullptr)));
    // Both captions are read, and only the matching explorer is asked for its folder. The state is
    // the folder's name, not the window title.
    EXPECT_EQ((Strings{"Outlook.Explorers", "Explorers.Count", "Explorers.Item(1)", "Other.Caption",
                       "Explorers.Item(2)", "Mine.Caption()", "Mine.CurrentFolder", "Folder.Name"}),
              Calls().Take());
    char title[256];
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ("Sent Items - Outlook", title);

    // No explorer answers with the working title: no state, and the title still comes back.
    mine->Text("Caption", "Inbox - Outlook");
    EXPECT_EQ(nullptr, handler.Capture(window, nullptr));
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ("Sent Items - Outlook", title);
}

TEST_F(OutlookTest, AnOutlookNotYetRegisteredIsAskedToRegisterWithinATimeLimit)
{
    ShortLimits limits;
    // Empty at first, so the handler finds no running Outlook until the wake-up message has
    // created the registration.
    std::unique_ptr<standin::RunningRegistration> running;
    OutlookHandler handler;
    // Outlook registers itself on the wake-up message.
    standin::WindowScript waking;
    waking.onWake = [&] { running.reset(new standin::RunningRegistration(kStandInOutlook, outlook.p)); };
    HWND awake = windows.Create("rctrl_renwnd32", nullptr, "Sent Items - Outlook", waking);
    // The caption script reads the title of this member, so it has to point to the window that is
    // being captured.
    window = awake;
    EXPECT_EQ("Sent Items", TextOf(&handler, handler.Capture(awake, nullptr)));
    // Takes the registration back, so that the next capture depends on the wake-up message again.
    running.reset();
    Calls().Clear();

    // An Outlook that hangs on the request costs at most the limit and gives no state.
    standin::WindowScript hung;
    // Sleeps for 1500 ms against an outlookWakeMs of 300 and never registers. The empty log shows
    // that no object was reached.
    hung.onWake = [] { Sleep(1500); };
    HWND stuck = windows.Create("rctrl_renwnd32", nullptr, "Inbox - Outlook", hung);
    EXPECT_EQ(nullptr, handler.Capture(stuck, nullptr));
    EXPECT_TRUE(Calls().Take().empty());
}

TEST_F(OutlookTest, RestoreOpensAnExplorerOnTheDefaultFolderOfTheName)
{
    standin::ClassRegistration factory(kStandInOutlook, [this]() -> IUnknown* {
        outlook->AddRef();
        return outlook.p;
    });
    Obj mapi("Namespace"), folderObject("Folder"), added("Explorer");
    added->Method("Display");
    mapi->On("GetDefaultFolder", [&](const std::vector<VARIANT>&, VARIANT* result) {
        *result = Dispatch(folderObject);
        return S_OK;
    });
    explorers->On("Add", [&](const std::vector<VARIANT>&, VARIANT* result) {
        *result = Dispatch(added);
        return S_OK;
    });
    outlook->On("GetNamespace", [&](const std::vector<VARIANT>&, VARIANT* result) {
        *result = Dispatch(mapi);
        return S_OK;
    });
    const struct {
        const char* name;
        // These are Outlook's own numbers for its default folders. A name that is not among them,
        // such as My own folder, falls back to 6, the Inbox.
        int number;
    } cases[] = {{"Sent Items", 5}, {"Notes", 12}, {"Sync Issues", 20}, {"My own folder", 6}, {"inbox", 6}};
    OutlookHandler handler;
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, handler.Restore(c.name, &kPlace, nullptr));
        // Only the first restore fetches the namespace and the explorers; later ones use those it
        // has kept until EndRestore.
        Strings expected = first ? Strings{"Outlook.GetNamespace('MAPI')", "Outlook.Explorers"} : Strings{};
        first = false;
        // Outlook takes pixels, so the edges 100 and 50 and the size 400 by 300 appear unchanged,
        // where the other Office handlers convert to points. Display comes after the placing.
        Strings rest = {"Namespace.GetDefaultFolder(" + std::to_string(c.number) + ")", "Explorers.Add(Folder, 0)",
                        "Explorer.Left=100", "Explorer.Top=50", "Explorer.Width=400", "Explorer.Height=300",
                        "Explorer.Display()"};
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(expected, Calls().Take());
    }
    EXPECT_EQ(0, handler.EndRestore());
    // Five restores shared one instance.
    EXPECT_EQ(1, factory.Made());
}

}  // namespace

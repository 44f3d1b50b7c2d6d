// A loop with a browser page and a Word document saved through the loop store and opened again: the real
// Pellam.dll loads the real Hollin.zpl from the plug-in folder, and stand-in applications stand where Internet
// Explorer and Word would.
#include <windows.h>
#include <exdisp.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "../HandlerTestKit.h"
#include "../StandInBrowsers.h"
#include "common/Raii.h"
#include "common/RefCounted.h"
#include "loopfiles/IVeveStore.h"
#include "loopfiles/tests/StoreTestKit.h"
#include "testsupport/PeExports.h"
#include "testsupport/StandInDispatch.h"
#include "testsupport/StandInWindows.h"
#include "veve/IVeveModel.h"

using standin::Calls;
using standin::Dispatch;
using standin::ScriptedObject;

namespace {

const CLSID kStandInWord = {0x7b1e0a01, 0x51c3, 0x4a7e, {0x8d, 0x20, 0x11, 0x5e, 0x90, 0x3a, 0x00, 0x11}};

typedef int(WINAPI* CreateVeveStoreFn)(IHost*, IVeveStore**);
typedef int(WINAPI* DestroyVeveStoreFn)(IVeveStore*);

// The loop store of Pellam.dll, bound by ordinal as the host binds it.
class PellamStore {
public:
    // Both exports are bound before either is called, so a store is made only when it can also be
    // destroyed. A constructor cannot return a status: a missing module, a missing export or a
    // failed create all leave store_ null, which ok() reports.
    explicit PellamStore(IHost* host) : module_(LoadLibraryA(BesideProgram("Pellam.dll").c_str()))
    {
        if (!module_) {
            return;
        }
        auto create = reinterpret_cast<CreateVeveStoreFn>(GetProcAddress(module_, MAKEINTRESOURCEA(1)));
        destroy_ = reinterpret_cast<DestroyVeveStoreFn>(GetProcAddress(module_, MAKEINTRESOURCEA(2)));
        if (create && destroy_) {
            create(host, &store_);
        }
    }
    ~PellamStore()
    {
        // The store's code lives in the module, so the store has to go before FreeLibrary unloads
        // it.
        if (store_) {
            destroy_(store_);
        }
        if (module_) {
            FreeLibrary(module_);
        }
    }
    // Use it only after ok() has returned true; the store stays owned by this object.
    IVeveStore* operator->() const { return store_; }
    bool ok() const { return store_ != nullptr; }

private:
    HMODULE module_;
    DestroyVeveStoreFn destroy_ = nullptr;
    IVeveStore* store_ = nullptr;
};

// Anything but a BSTR gives an empty string, so a wrong argument type shows up as a failed path
// comparison.
std::string Narrow(const VARIANT& v)
{
    char text[MAX_PATH] = "";
    if (v.vt == VT_BSTR) {
        WideCharToMultiByte(CP_ACP, 0, v.bstrVal, -1, text, sizeof text, nullptr, nullptr);
    }
    return text;
}

struct Shown {
    std::string url;
    HWND window = nullptr;
};

// Runs in two halves with one file between them: capture and write with both windows open, then
// read and launch after windows, model and original document are gone.
TEST(LoopWithApplications, APageAndADocumentComeBackInPlaceFromTheLoopFile)
{
    ComInit com(COINIT_MULTITHREADED);
    ASSERT_TRUE(SUCCEEDED(com.Result()));
    Calls().Clear();
    ScratchFolder scratch("loop");
    standin::WindowThread windows;
    StoreTestHost host(false);
    // Declared after the host it is given, so it is destroyed first and never outlives that host.
    PellamStore store(&host);
    ASSERT_TRUE(store.ok());
    ASSERT_EQ(0, store->LoadPlugins(BesideProgram("zpl").c_str()));
    ASSERT_NE(nullptr, store->FindAppHandler("IEFrame"));

    // The page on screen, in a stand-in Internet Explorer window.
    const RECT pageRect = {120, 80, 520, 380};
    HWND frame = windows.Create("IEFrame", nullptr, "Loop page - Internet Explorer", standin::WindowScript(),
                                pageRect, true);
    // The frame, view and server windows are nested one in the other, and the page's document
    // hangs on the innermost one.
    HWND view = windows.Create("Shell DocObject View", frame, "");
    standin::WindowScript page;
    page.htmlDocument = standin::NewIeDocument("http://example.test/loop.html");
    windows.Create("Internet Explorer_Server", view, "", page);
    page.htmlDocument->Release();

    // The document, in a stand-in Word window.
    const RECT docRect = {40, 300, 640, 700};
    // A real file, because its bytes have to travel with the loop and are compared after the
    // original is deleted.
    std::string saved = scratch.Write("mine\\report.doc", "the report's own bytes");
    ScriptedObject* document = ScriptedObject::New("Document");
    ScriptedObject* wordWindow = ScriptedObject::New("Window");
    document->Text("FullName", saved.c_str());
    wordWindow->Object("Document", document);
    HWND opus = windows.Create("OpusApp", nullptr, "report.doc - Word", standin::WindowScript(), docRect, true);
    standin::WindowScript native;
    native.nativeObject = wordWindow;
    windows.Create("_WwG", opus, "", native);

    Ref<IVeveModel> loop(host.CreateVeveModel());
    // The same pixel rectangles that placed the windows go into the entries, converted to the
    // model's coordinates, so the launch can be checked against them in pixels.
    for (auto placed : {std::make_pair(frame, pageRect), std::make_pair(opus, docRect)}) {
        IVeveWindow* entry = loop->AddWindow(placed.first);
        double rect[4];
        loop->ScreenRectToVeve(&placed.second, rect);
        entry->SetRect(rect);
    }
    ASSERT_EQ(0, store->CaptureVeveWindows(loop.Get(), VeveCaptureDocuments));
    std::string path = scratch / "Work.lp";
    ASSERT_EQ(0, store->WriteVeveFile(loop.Get(), path.c_str()));
    // The whole list is compared: an extra call to the document's application, or another order,
    // fails here.
    EXPECT_EQ((std::vector<std::string>{"Window.Document", "Document.FullName"}), Calls().Take());

    // The user closes the windows and the document goes away; later the loop is opened again.
    loop.Reset();
    // Windows lets only the creating thread destroy a window, so this runs on the window thread.
    windows.Run([&] {
        DestroyWindow(frame);
        DestroyWindow(opus);
    });
    DeleteFileA(saved.c_str());

    std::vector<Shown> shown;
    // Each page shown becomes a real window at the rectangle asked for, so its place can be read
    // back with GetWindowRect.
    standin::IeBrowser().onShown = [&](const std::string& url, const RECT& r) {
        HWND w = windows.Create("IEFrame", nullptr, url.c_str(), standin::WindowScript(), r, true);
        shown.push_back({url, w});
    };
    standin::ClassRegistration browsers(CLSID_InternetExplorer, [] { return standin::NewIeBrowser(); });
    ScriptedObject* word = ScriptedObject::New("Word");
    ScriptedObject* documents = ScriptedObject::New("Documents");
    ScriptedObject* reopened = ScriptedObject::New("Reopened");
    ScriptedObject* reopenedWindow = ScriptedObject::New("ReopenedWindow");
    std::string openedPath, openedBytes;
    reopened->Object("ActiveWindow", reopenedWindow);
    documents->On("Open", [&](const std::vector<VARIANT>& args, VARIANT* result) {
        openedPath = Narrow(args[0]);
        openedBytes = ReadTextFrom(openedPath);
        *result = Dispatch(reopened);
        return S_OK;
    });
    word->Object("Documents", documents);
    standin::ProgIdRegistration progId("Word.Application", kStandInWord);
    // Each object handed out carries its own reference for the caller; the test keeps the one from
    // New until the end.
    standin::ClassRegistration words(kStandInWord, [word]() -> IUnknown* {
        word->AddRef();
        return word;
    });
    ASSERT_TRUE(browsers.ok() && words.ok() && progId.ok());

    Ref<IVeveModel> reread(store->ReadVeveFile(path.c_str()));
    ASSERT_TRUE(reread);
    ASSERT_EQ(2, reread->GetCount());
    std::string documentsFolder = scratch / "Work.lp's documents";
    ASSERT_EQ(0, store->LaunchVeveWindows(reread.Get(), documentsFolder.c_str()));

    // The page is back at its place.
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ("http://example.test/loop.html", shown[0].url);
    RECT now;
    GetWindowRect(shown[0].window, &now);
    EXPECT_EQ(pageRect.left, now.left);
    EXPECT_EQ(pageRect.top, now.top);
    EXPECT_EQ(pageRect.right, now.right);
    EXPECT_EQ(pageRect.bottom, now.bottom);
    // The document came with the loop file and opened from the documents folder, placed in points.
    EXPECT_EQ(0u, openedPath.find(documentsFolder + "\\"));
    EXPECT_EQ("report.doc", openedPath.substr(openedPath.rfind('\\') + 1));
    EXPECT_EQ("the report's own bytes", openedBytes);
    std::vector<std::string> calls = Calls().Take();
    // The page is placed in pixels: left 120, width 520 - 120 = 400. The document is placed in
    // points, 72 to the inch against 96 pixels: 40 becomes 30, 300 becomes 225, width 600 becomes
    // 450 and height 400 becomes 300. Other calls may stand between these, so each is searched for
    // alone.
    for (const char* expected :
         {"Browser.Navigate('http://example.test/loop.html', empty, empty, empty, empty)", "Browser.Left=120",
          "Browser.Width=400", "ReopenedWindow.Left=30", "ReopenedWindow.Top=225", "ReopenedWindow.Width=450",
          "ReopenedWindow.Height=300", "ReopenedWindow.Visible=true"}) {
        EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), expected)) << expected;
    }
    EXPECT_TRUE(host.BusyTexts().size() >= 2u);

    // The script is shared and its onShown refers to locals of this test, so it is reset before
    // they go out of scope.
    standin::IeBrowser() = standin::IeBrowserScript();
    for (ScriptedObject* o : {document, wordWindow, word, documents, reopened, reopenedWindow}) {
        o->Release();
    }
}

}  // namespace

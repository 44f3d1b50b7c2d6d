// The map's drop target: the "HTML Format" reader, the effects it reports and what a drop hands on.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/RefCounted.h"
#include "gui/GuiManager.h"
#include "host/Commands.h"
#include "minimap/MapControl.h"
#include "minimap/MapDropTarget.h"
#include "testsupport/ChildCase.h"
#include "testsupport/ModuleDoubles.h"

namespace {

// A CF_HTML block with correct offsets around the fragment.
std::string HtmlBlock(const std::string& fragment, const char* source = "http://page.example/a/b.html",
                      const char* newline = "\r\n")
{
    const std::string before = "<html><body><!--StartFragment-->";
    const std::string after = "<!--EndFragment--></body></html>";
    // The parameters follow the order of the places in the block, while the text prints both HTML
    // offsets before the fragment's. A null source leaves out the whole SourceURL line, its line
    // end included.
    auto header = [&](size_t startHtml, size_t startFragment, size_t endFragment, size_t endHtml) {
        char text[512];
        snprintf(text, sizeof text,
                 "Version:0.9%sStartHTML:%08u%sEndHTML:%08u%sStartFragment:%08u%sEndFragment:%08u%s%s%s%s",
                 newline, (unsigned)startHtml, newline, (unsigned)endHtml, newline, (unsigned)startFragment, newline,
                 (unsigned)endFragment, newline, source ? "SourceURL:" : "", source ? source : "",
                 source ? newline : "");
        return std::string(text);
    };
    // The offsets count from the start of the block and so include the header that contains them.
    // Printing them with eight digits keeps the header's length the same for any offset below
    // 100,000,000, so it can be measured with zeros first and then filled in.
    const size_t headerSize = header(0, 0, 0, 0).size();
    const size_t startFragment = headerSize + before.size();
    const size_t endFragment = startFragment + fragment.size();
    return header(headerSize, startFragment, endFragment, endFragment + after.size()) + before + fragment + after;
}

}  // namespace

TEST(HtmlFormat, LinksOfTheFragmentInDocumentOrder)
{
    HtmlFormatLinks links;
    std::string block = HtmlBlock("<p>text <a href=\"x.html\">x</a></p><A HREF='http://b/'>b</A>"
                                  "<a name=top>no address</a><a href=c.html?a=1&amp;b=2>c</a>");
    // The size includes the closing NUL here; most other tests pass the size without it, and both
    // must parse.
    ASSERT_TRUE(ParseHtmlFormat(block.c_str(), block.size() + 1, &links));
    EXPECT_EQ("http://page.example/a/b.html", links.source);
    ASSERT_EQ(4u, links.links.size());
    EXPECT_EQ("x.html", links.links[0]);
    EXPECT_EQ("http://b/", links.links[1]);
    EXPECT_FALSE(links.present[2]);  // an anchor without an address still counts
    // The fragment mixes upper and lower case tags with double, single and missing quotes.
    // References are decoded even in an unquoted address, so "&amp;" comes out as a plain "&".
    EXPECT_EQ("c.html?a=1&b=2", links.links[3]);
}

TEST(HtmlFormat, MalformedBlocksGiveNothing)
{
    const std::string good = HtmlBlock("<a href=\"x\">x</a>");
    std::string noSource = HtmlBlock("<a href=\"x\">x</a>", nullptr);
    std::string endBeforeStart = good;
    // Skips the 12 characters of "EndFragment:" and overwrites the eight digits after it. The
    // length stays the same, so the other offsets remain right and just one thing is wrong in each
    // block.
    endBeforeStart.replace(endBeforeStart.find("EndFragment:") + 12, 8, "00000001");
    std::string pastTheBlock = good;
    pastTheBlock.replace(pastTheBlock.find("EndFragment:") + 12, 8, "99999999");
    std::string noStart = good;
    // "Begin" is as long as "Start", so the field disappears without moving anything behind it.
    noStart.replace(noStart.find("StartFragment:"), 5, "Begin");
    const struct {
        const char* what;
        std::string block;
    } cases[] = {
        {"no SourceURL", noSource},
        {"end before start", endBeforeStart},
        {"offsets past the block", pastTheBlock},
        {"no StartFragment", noStart},
        {"empty", std::string()},
    };
    for (const auto& c : cases) {
        // A new result for each case, so that a link left over from an earlier one cannot hide in
        // the check for an empty list.
        HtmlFormatLinks links;
        EXPECT_FALSE(ParseHtmlFormat(c.block.c_str(), c.block.size(), &links)) << c.what;
        EXPECT_TRUE(links.links.empty()) << c.what;
    }
}

TEST(HtmlFormat, LineEndsSizesAndLimits)
{
    HtmlFormatLinks links;
    // Line feeds alone end the source address too.
    std::string lf = HtmlBlock("<a href=\"y\">y</a>", "http://lf.example/", "\n");
    ASSERT_TRUE(ParseHtmlFormat(lf.c_str(), lf.size(), &links));
    EXPECT_EQ("http://lf.example/", links.source);

    // A block without its NUL is read within its size: the bytes after it are never looked at.
    std::string block = HtmlBlock("<a href=\"z\">z</a>");
    std::vector<char> unterminated(block.begin(), block.end());
    unterminated.push_back('<');  // beyond the size given
    // The same result object is used again and must hold one link, "z", afterwards: parsing starts
    // over and does not add to what was there.
    ASSERT_TRUE(ParseHtmlFormat(unterminated.data(), block.size(), &links));
    ASSERT_EQ(1u, links.links.size());
    EXPECT_EQ("z", links.links[0]);

    std::string many;
    for (int i = 0; i < 1500; ++i) {
        many += "<a href=\"http://h/" + std::to_string(i) + "\">" + std::to_string(i) + "</a>";
    }
    std::string large = HtmlBlock(many);
    ASSERT_TRUE(ParseHtmlFormat(large.c_str(), large.size(), &links));
    // Links beyond the first 1024 are dropped and the parse still succeeds, so the last one kept
    // is number 1023.
    ASSERT_EQ(1024u, links.links.size());
    EXPECT_EQ("http://h/1023", links.links[1023]);

    // Text in UTF-8 comes back in the ANSI code page; scripts and comments hold no anchors.
    std::string utf8 = HtmlBlock("<a href=\"http://h/caf\xc3\xa9\">c</a><!-- <a href=\"no\"> --><script>"
                                 "document.write('<a href=\"no\">')</script><a href=\"after\">a</a>");
    ASSERT_TRUE(ParseHtmlFormat(utf8.c_str(), utf8.size(), &links));
    ASSERT_EQ(2u, links.links.size());
    char expected[32];
    WCHAR wide[] = {L'h', L't', L't', L'p', L':', L'/', L'/', L'h', L'/', L'c', L'a', L'f', 0xE9, 0};
    // The expected bytes are made by the system from the same character, so the test does not
    // depend on which ANSI code page the machine uses.
    WideCharToMultiByte(CP_ACP, 0, wide, -1, expected, sizeof expected, nullptr, nullptr);
    EXPECT_EQ(expected, links.links[0]);
    EXPECT_EQ("after", links.links[1]);
}

// Character references in an address: a reference ends at a ';' at most ten characters after its '&'; text of
// many '&' without any ';' is read once (the shapes run in a child process, where a run that would not end is
// ended by its limit).
const char kDecodeShapeVariable[] = "MW_DECODE_SHAPE";

// Puts one value through the whole parser as a quoted address, so it must not contain a double
// quote. A refused block or a link count other than one gives "?", which none of the expected
// addresses equals.
std::string HrefOf(const std::string& value)
{
    const std::string block = HtmlBlock("<a href=\"" + value + "\">x</a>");
    HtmlFormatLinks links;
    return ParseHtmlFormat(block.c_str(), block.size(), &links) && links.links.size() == 1 ? links.links[0] : "?";
}

TEST(HtmlFormat, CharacterReferencesEndWithinTenCharacters)
{
    const struct {
        const char* value;
        const char* address;
    } cases[] = {
        {"a&amp;b", "a&b"},
        {"&#65;&#x42;", "AB"},
        {"&#00000065;", "A"},                // ';' ten characters after the '&'
        {"&#000000065;", "&#000000065;"},  // eleven: not a reference
        {"&&amp;", "&&"},
        {"&amp", "&amp"},
        {"&unknown;", "&unknown;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.address, HrefOf(c.value)) << c.value;
    }
}

TEST(HtmlFormatShapeInChild, Run)
{
    const int shape = childcase::CaseNumber(kDecodeShapeVariable);
    // In an ordinary run the variable is not set, so this test skips itself; it does its work when
    // the test below starts it with shape 0 or 1.
    if (shape < 0) {
        GTEST_SKIP() << "only in a child started by HtmlFormat.ManyAmpersandsAreReadOnce";
    }
    // Four million '&' in one address, with or without a ';' at the very end.
    std::string value(4u << 20, '&');
    if (shape == 1) {
        value += ';';
    }
    // The result is cut to kMaxDroppedUrl, but the input has to be read without searching for a
    // ';' to the end from every '&'. With 4,194,304 of them that would take about 8.8 million
    // million steps, far beyond the limit.
    EXPECT_EQ(value.substr(0, kMaxDroppedUrl), HrefOf(value));
}

TEST(HtmlFormat, ManyAmpersandsAreReadOnce)
{
    for (int shape : {0, 1}) {
        std::string why;
        EXPECT_TRUE(childcase::Run("HtmlFormatShapeInChild.Run", kDecodeShapeVariable, shape, 30000, &why))
            << shape << ": " << why;
    }
}

TEST(MapDrop, OneEffectForTheSourceNeverAMove)
{
    // Copy wins over link, and link is taken when copy is not on offer. An offer of a move alone
    // gets none, since a source that sees a move accepted may delete its data.
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), ChooseDropEffect(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_LINK), ChooseDropEffect(DROPEFFECT_MOVE | DROPEFFECT_LINK));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), ChooseDropEffect(DROPEFFECT_MOVE));
}

TEST(MapDrop, PointInTheWindowScalesByTheHeightAndLandsInItsClientArea)
{
    const RECT thumbnail = {10, 5, 110, 85};  // 100 x 80
    const RECT window = {200, 100, 1000, 740};  // 800 x 640
    POINT centre = {60, 45};
    // The factor is 640 / 80 = 8. The centre lies 50, 40 inside the thumbnail, which makes 400,
    // 320 in the window and 600, 420 on the screen; taking off the client origin gives the result.
    // With the origin at 204, 123 it becomes 396, 297.
    POINT at = MapDropTarget::MapToWindow(centre, thumbnail, window, POINT{200, 100});
    EXPECT_EQ(400, at.x);
    EXPECT_EQ(320, at.y);
    // A frame of 4 and a caption of 19 move the client area's origin in.
    at = MapDropTarget::MapToWindow(centre, thumbnail, window, POINT{204, 123});
    EXPECT_EQ(396, at.x);
    EXPECT_EQ(297, at.y);
}

// A data object of a few global-memory formats, as a browser offers a selection.
class TestData final : public IDataObject {
public:
    std::map<CLIPFORMAT, std::string> formats;
    // The objects live on the test's stack, so Release only counts down and does not delete at
    // zero.
    ULONG refs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        auto it = formats.find(format->cfFormat);
        if (it == formats.end() || !(format->tymed & TYMED_HGLOBAL)) {
            return DV_E_FORMATETC;
        }
        // Exactly the text's bytes, without a NUL: the reader must stay within the block.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, it->second.size());
        memcpy(GlobalLock(block), it->second.data(), it->second.size());
        GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        // With no release object named, the receiver owns the block and frees it through
        // ReleaseStgMedium.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        // Applies the same conditions as GetData, so a format that is announced here can also be
        // fetched.
        return formats.count(format->cfFormat) && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

// A drop target on a map control (kind 224, no items) in a shown window.
class MapDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // OLE has to be ready on this thread before the drop target is made; TearDown closes it
        // again as its last step, when the target and the window are gone.
        OleInitialize(nullptr);
        manager_ = GuiManager::Create();
        skin_ = new doubles::Skin();
        manager_->SetResourceProvider(skin_);
        ASSERT_EQ(manager_->RegisterControlKind(224, CreateMapControl), 0);
        RECT frame = {100, 100, 420, 230};
        window_ = manager_->CreateWindow(0, &frame, nullptr, nullptr, nullptr);
        window_->Show();
        RECT rect = {0, 0, 300, 110};
        control_ = window_->CreateControl(224, "", 0, &rect, 223);
        ASSERT_NE(control_, nullptr);
        target_ = new MapDropTarget(&host_, control_);
        // Registering a name that is already registered returns the same number, so the test and
        // the drop target agree on the format without sharing a constant.
        html_ = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format"));
        url_ = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("UniformResourceLocator"));
    }
    void TearDown() override
    {
        // The target was given the control, so it goes before the window that holds the control.
        delete target_;
        manager_->DestroyWindow(window_);
        manager_->Release();
        skin_->Release();
        OleUninitialize();
    }
    // The link list of the one command 35 posted, freed after reading.
    std::vector<std::string> TakeLinks(std::string* base)
    {
        // The posted command carries the list as an integer, and whoever takes it out owns it. The
        // order matters: the strings are copied and freed first, then the array that points to
        // them, the base and finally the list.
        std::vector<std::string> urls;
        EXPECT_EQ(1, host_.Count(host_.posted, CmdOpenLinks));
        for (auto& entry : host_.posted) {
            if (entry.first != CmdOpenLinks) {
                continue;
            }
            auto* list = reinterpret_cast<LinkList*>(entry.second);
            *base = list->base ? list->base : "";
            for (int i = 0; i < list->count; ++i) {
                urls.push_back(list->urls[i] ? list->urls[i] : "(none)");
                host_.Free(list->urls[i]);
            }
            host_.Free(list->urls);
            host_.Free(list->base);
            host_.Free(list);
        }
        // Forgets the entries whose memory has just been freed, and lets the next drop in the same
        // test be counted from zero.
        host_.posted.clear();
        return urls;
    }

    doubles::Host host_;
    doubles::Skin* skin_ = nullptr;
    IGuiManager* manager_ = nullptr;
    ISkinWindow* window_ = nullptr;
    IGuiControl* control_ = nullptr;
    MapDropTarget* target_ = nullptr;
    CLIPFORMAT html_ = 0;
    CLIPFORMAT url_ = 0;
};

TEST_F(MapDropTest, LinksDroppedOnTheBackgroundAreHandedOnAfterTheDrop)
{
    TestData data;
    data.formats[html_] = HtmlBlock("<a href=\"one.html\">1</a><p>p</p><a>2</a><a href=\"http://x/3\">3</a>");
    // The effect goes in as what the source allows and comes back as the answer, so it is filled
    // in again before each of the next two calls.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // The point is in screen coordinates and lands on the control, which has no items, so the drop
    // goes to the background.
    ASSERT_EQ(S_OK, target_->DragEnter(&data, MK_LBUTTON, 150, 150, &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
    EXPECT_TRUE(target_->IsBusy());
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(S_OK, target_->DragOver(MK_LBUTTON, 160, 150, &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(S_OK, target_->Drop(&data, MK_LBUTTON, 160, 150, &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
    EXPECT_FALSE(target_->IsBusy());
    // The command is posted, not executed: the source waits inside its drag until Drop returns, so
    // opening the links has to come later.
    EXPECT_EQ(0, host_.Count(host_.executed, CmdOpenLinks));
    std::string base;
    // The anchor without an address keeps its place as an empty entry, so the positions in the
    // list still match the anchors in the fragment.
    EXPECT_EQ((std::vector<std::string>{"one.html", "(none)", "http://x/3"}), TakeLinks(&base));
    EXPECT_EQ("http://page.example/a/b.html", base);

    TestData url;
    url.formats[url_] = "http://single.example/";
    effect = DROPEFFECT_LINK;
    target_->DragEnter(&url, MK_LBUTTON, 150, 150, &effect);
    target_->Drop(&url, MK_LBUTTON, 150, 150, &effect);
    EXPECT_EQ(std::vector<std::string>{"http://single.example/"}, TakeLinks(&base));
    // A single address comes without a page around it, so there is no base to resolve it against.
    EXPECT_EQ("", base);
}

TEST_F(MapDropTest, RefusedWhileDisabledAndWithoutALinkFormat)
{
    TestData file;
    file.formats[CF_HDROP] = "not links";
    DWORD effect = DROPEFFECT_COPY;
    target_->DragEnter(&file, MK_LBUTTON, 150, 150, &effect);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);  // the background takes only links
    // Leaving must clear the busy flag even though the data was refused, or the next drag would
    // begin with an old state.
    target_->DragLeave();
    EXPECT_FALSE(target_->IsBusy());

    TestData data;
    data.formats[html_] = HtmlBlock("<a href=\"one.html\">1</a>");
    effect = DROPEFFECT_COPY;
    target_->DragEnter(&data, MK_LBUTTON, 150, 150, &effect);
    EXPECT_TRUE(target_->IsBusy());
    // The map left the current loop during the drag: the drop does nothing but the busy flag goes.
    target_->SetEnabled(false);
    effect = DROPEFFECT_COPY;
    target_->DragOver(MK_LBUTTON, 150, 150, &effect);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);
    effect = DROPEFFECT_COPY;
    // The source may still call Drop after the target was switched off. The call answers none and
    // posts nothing, yet it has to end the drag's state as a successful drop does.
    target_->Drop(&data, MK_LBUTTON, 150, 150, &effect);
    EXPECT_FALSE(target_->IsBusy());
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);
    EXPECT_EQ(0, host_.Count(host_.posted, CmdOpenLinks));
}

// The program's own resource package: everything the modules ask for is there, of the kind they expect.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ImageTestSupport.h"
#include "common/tests/TempFolder.h"
#include "gui/ControlHelpers.h"
#include "gui/GuiManager.h"
#include "gui/StandInControl.h"
#include "resources/LayoutText.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceManager.h"
#include "testsupport/PeExports.h"

namespace {

using namespace resource_ids;

// The ids of a section's entries (or of a layout's controls), in order.
std::vector<int> ChildIds(IXmlElement* section)
{
    // A null section gives an empty list, so a caller may pass the result of a failed FindChild.
    // Entries whose id is absent or unreadable are left out, so the list can be shorter than the
    // section.
    std::vector<int> ids;
    int n = section ? section->GetChildCount() : 0;
    for (int i = 0; i < n; ++i) {
        Ref<IXmlElement> child(section->GetChild(i));
        int id = 0;
        if (child && child->GetChildInt(L"id", &id) == 0) {
            ids.push_back(id);
        }
    }
    return ids;
}

// Gives the first child of the layout's "controls" section with this id, or null when the section
// or the control is absent. The layout itself must not be null.
Ref<IXmlElement> ControlElement(IXmlElement* layout, int id)
{
    Ref<IXmlElement> controls(layout->FindChild(L"controls"));
    int n = controls ? controls->GetChildCount() : 0;
    for (int i = 0; i < n; ++i) {
        Ref<IXmlElement> child(controls->GetChild(i));
        int childId = 0;
        // The result is tested before the value: childId starts at 0, so an element without an id
        // could otherwise pass for control 0.
        if (child && child->GetChildInt(L"id", &childId) == 0 && childId == id) {
            return child;
        }
    }
    return Ref<IXmlElement>();
}

// A plain linear search, as ChildIds keeps the order of the description and does not sort.
bool Contains(const std::vector<int>& ids, int id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Gives each test a manager of its own, loaded from the bin.qvp beside the test program. COM and
// the temporary folder are declared before the manager, so they exist before it loads and outlast
// it.
class ProgramPackage : public testing::Test {
protected:
    void SetUp() override
    {
        manager_.Reset(new ResourceManager());
        // A fatal failure here makes the test framework skip the test body, so the tests can use
        // manager_ without checking it.
        ASSERT_EQ(0, manager_->Load(BesideProgram("bin.qvp").c_str(), "res.xml", temp_.Get()));
    }
    void TearDown() override { manager_.Reset(); }

    ComInit com_;
    TempFolder temp_;
    Ref<ResourceManager> manager_;
};

TEST_F(ProgramPackage, EveryResourceAskedForIsThereOfItsKind)
{
    // The table of resources drives the test: the kind decides what counts as usable. A missing
    // record ends the test at once, since the cases below read through it.
    for (const Resource& r : kResources) {
        const ResourceRecord* record = manager_->FindRecord(r.id);
        ASSERT_TRUE(record) << r.id;
        switch (r.kind) {
        case Kind::Skin:
        case Kind::Layout:
            // Skins and layouts live in the description itself, as the record's data element, so
            // there is no file to extract.
            EXPECT_TRUE(record->data) << r.id;
            break;
        case Kind::Image: {
            UniqueBitmap bitmap(manager_->LoadImage(r.id, r.flags));
            ASSERT_TRUE(bitmap) << r.id;
            // Only pictures whose flags ask for a DIB section are held to 32 bits per pixel; for
            // the others it is enough that they load.
            if (r.flags & kImageDibSection) {
                EXPECT_TRUE(IsDibSection(bitmap.Get())) << r.id;
                EXPECT_EQ(32, BitsPerPixel(bitmap.Get())) << r.id << " needs its alpha";
            }
            break;
        }
        case Kind::File:
        case Kind::Page: {
            Ref<IExtractedFile> file(manager_->GetFile(r.id, -1, nullptr, kFileWithDependencies));
            EXPECT_TRUE(file) << r.id;
            break;
        }
        }
    }
    // The busy icon is drawn at 32 x 32.
    UniqueBitmap busy(manager_->LoadImage(kBusyIcon, 3));
    // Both start at 0, so the checks pass only if PixelsOf has filled them in.
    int w = 0, h = 0;
    PixelsOf(busy.Get(), &w, &h);
    EXPECT_EQ(32, w);
    EXPECT_EQ(32, h);
}

TEST_F(ProgramPackage, EveryFileAndDependencyOfTheDescriptionIsPacked)
{
    // Goes through the records of the description and not through kResources, so entries that the
    // table does not list are tested too. Records with data alone have an empty file name and are
    // passed over.
    for (const ResourceRecord& record : manager_->Records()) {
        if (record.fileName[0]) {
            Ref<IExtractedFile> file(manager_->GetFile(record.id, 0, nullptr, 0));
            EXPECT_TRUE(file) << record.id << " " << record.fileName;
        }
        // GetFile leaves out a dependency whose id has no record and still succeeds, so a wrong id
        // has to be looked for here. Whether the dependency's own file is packed shows when the
        // outer loop reaches its record.
        for (int dep : record.dependencies) {
            const ResourceRecord* d = manager_->FindRecord(dep);
            EXPECT_TRUE(d && d->fileName[0]) << record.id << " names " << dep;
        }
    }
    // Pages find their pictures and style by relative name beside them.
    Ref<IExtractedFile> about(manager_->GetFile(kAboutPage, -1, nullptr, kFileWithDependencies));
    // The page stays held to the end of the test, which keeps its extracted dependencies on disk
    // while they are read.
    ASSERT_TRUE(about);
    char path[MAX_PATH];
    about->GetPath(path, sizeof path);
    // Cuts the path before its last backslash: "C:\t\about.htm" gives "C:\t".
    std::string folder(path, strrchr(path, '\\'));
    EXPECT_NE("<missing>", ReadWholeFile(folder + "\\logo.png"));
    EXPECT_NE("<missing>", ReadWholeFile(folder + "\\pages.css"));
}

TEST_F(ProgramPackage, TheSkinHoldsEveryIdTheModulesUse)
{
    IXmlElement* skin = manager_->FindRecord(kSkin)->data;
    // If a section is missing its reference is null and ChildIds returns nothing, so each id is
    // then reported by its own message.
    Ref<IXmlElement> colours(skin->FindChild(L"colors")), fonts(skin->FindChild(L"fonts")),
        images(skin->FindChild(L"images"));
    for (int id : kSkinColours) {
        EXPECT_TRUE(Contains(ChildIds(colours.Get()), id)) << "colour " << id;
    }
    for (int id : kSkinFonts) {
        EXPECT_TRUE(Contains(ChildIds(fonts.Get()), id)) << "font " << id;
    }
    // An id in the description is not yet a usable entry: a font without a height, for one, has an
    // id but yields no font. So the fonts are asked for again through a provider, as real objects.
    Ref<IResourceProvider> provider(manager_->CreateProvider(kSkin, 0x200000));
    ASSERT_TRUE(provider);
    for (int id : kSkinFonts) {
        EXPECT_TRUE(provider->GetFont(id)) << "font " << id;
    }
    // GetImage returns null both for a missing entry and for a picture that does not load, so this
    // one call covers the skin's entry and the packed file behind it.
    for (int id : kSkinImages) {
        Ref<ISkinImage> image(provider->GetImage(id));
        EXPECT_TRUE(image) << "image " << id;
    }
}

TEST_F(ProgramPackage, LayoutsHoldTheControlsTheirWindowsLookUp)
{
    // Reads the description only, with no window made. Each row names a layout, a control in it
    // and the kind expected; kAnyKind asks only that the control exists.
    for (const LayoutControl& c : kLayoutControls) {
        IXmlElement* layout = manager_->FindRecord(c.layout)->data;
        char text[1024];
        int numbers[4];
        ASSERT_EQ(0, layout->GetChildText(L"location", text, sizeof text)) << c.layout;
        EXPECT_EQ(4, layout::ParseNumbers(text, numbers, 4)) << c.layout;
        Ref<IXmlElement> control(ControlElement(layout, c.control));
        ASSERT_TRUE(control) << "layout " << c.layout << " control " << c.control;
        int kind = 0;
        EXPECT_EQ(0, control->GetChildInt(L"cid", &kind));
        if (c.kind != kAnyKind) {
            EXPECT_EQ(c.kind, kind) << "layout " << c.layout << " control " << c.control;
        }
        ASSERT_EQ(0, control->GetChildText(L"location", text, sizeof text));
        EXPECT_EQ(4, layout::ParseNumbers(text, numbers, 4)) << "layout " << c.layout << " control " << c.control;
    }
    // The buttons of a group have consecutive ids, and tags[i] belongs to button firstControl + i:
    // with a first control of 40 and three tags, 40, 41 and 42 are checked. Fewer than six tags
    // end with a null, and the bound is tested before the entry is read.
    for (const RadioTags& group : kRadioGroups) {
        IXmlElement* layout = manager_->FindRecord(group.layout)->data;
        int groupId = -1;
        for (int i = 0; i < 6 && group.tags[i]; ++i) {
            Ref<IXmlElement> radio(ControlElement(layout, group.firstControl + i));
            ASSERT_TRUE(radio) << group.firstControl + i;
            char tag[64];
            ASSERT_EQ(0, radio->GetChildText(L"tag", tag, sizeof tag));
            EXPECT_STREQ(group.tags[i], tag);
            // Set anew for each button, so one without a gid cannot pass with the value of the
            // button before it. The first button decides the group and the later ones are compared
            // with it.
            int gid = -2;
            EXPECT_EQ(0, radio->GetChildInt(L"gid", &gid));
            if (i == 0) {
                groupId = gid;
            }
            EXPECT_EQ(groupId, gid) << "one group per setting";
        }
    }
}

TEST_F(ProgramPackage, EveryLayoutBuildsItsWindowWithItsControls)
{
    Ref<GuiManager> gui(GuiManager::Create());
    ASSERT_TRUE(gui);
    // The kinds that the mini-map and the Strip register for themselves.
    ASSERT_EQ(0, gui->RegisterControlKind(kMap, CreateStandInControl<kMap>));
    ASSERT_EQ(0, gui->RegisterControlKind(kPageIndicator, CreateStandInControl<kPageIndicator>));
    // BuildLayout makes its windows through this GUI manager, so it is set after the kinds are
    // registered and before the first layout is built.
    manager_->SetGui(gui.Get());
    for (const Resource& r : kResources) {
        if (r.kind != Kind::Layout) {
            continue;
        }
        ISkinWindow* window = manager_->BuildLayout(r.id, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window) << r.id;
        // The same table as in the test of the descriptions, but now asked of the living window: a
        // control must have been created, and with the kind the table gives.
        for (const LayoutControl& c : kLayoutControls) {
            if (c.layout != r.id) {
                continue;
            }
            IGuiControl* control = window->FindControlById(c.control);
            ASSERT_TRUE(control) << "layout " << c.layout << " control " << c.control;
            if (c.kind != kAnyKind) {
                EXPECT_EQ(c.kind, control->GetKind()) << "layout " << c.layout << " control " << c.control;
            }
        }
        // The window is a plain pointer, not a counted reference, so it is ended explicitly, after
        // the last use of its controls.
        EXPECT_EQ(0, gui->DestroyWindow(window)) << r.id;
    }
    // The manager holds a reference of its own to the GUI; dropping it here lets the GUI go with
    // the local reference and not linger until TearDown.
    manager_->SetGui(nullptr);
}

}  // namespace

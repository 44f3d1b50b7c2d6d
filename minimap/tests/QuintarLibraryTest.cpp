// Quintar.dll as the Strip binds it: exports by ordinal only, the map control kind, refusals, and its cursors.
#include <windows.h>

#include <gtest/gtest.h>

#include "gui/GuiManager.h"
#include "minimap/IVeveMiniMap.h"
#include "testsupport/ModuleDoubles.h"

namespace {

// Loads the library, binds three functions by ordinals 2, 3 and 4, and checks their results for
// good and bad arguments. The host double carries the GUI manager in which the kind is registered.
// Afterwards the two cursor resources are read from the same module, so it is freed last.
typedef int(WINAPI* RegisterFn)(IHost*);
typedef int(WINAPI* CreateFn)(IHost*, IVeveMiniMap**, IGuiControl*);
typedef int(WINAPI* DestroyFn)(IVeveMiniMap*);

TEST(QuintarLibraryTest, ExportsByOrdinalRegisterTheKindAndRefuseBadArguments)
{
    HMODULE module = LoadLibraryA("Quintar.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "RegisterMapControl"), nullptr) << "no names";
    // MAKEINTRESOURCEA passes the number in place of a name pointer, so renumbering an export
    // breaks this lookup.
    auto registerKind = reinterpret_cast<RegisterFn>(GetProcAddress(module, MAKEINTRESOURCEA(2)));
    auto create = reinterpret_cast<CreateFn>(GetProcAddress(module, MAKEINTRESOURCEA(3)));
    auto destroy = reinterpret_cast<DestroyFn>(GetProcAddress(module, MAKEINTRESOURCEA(4)));
    ASSERT_TRUE(registerKind && create && destroy);

    GuiManager* manager = GuiManager::Create();
    doubles::Host host;
    host.gui = manager;
    EXPECT_EQ(registerKind(nullptr), -1);
    EXPECT_EQ(registerKind(&host), 0);
    EXPECT_EQ(registerKind(&host), -1) << "kind 224 is taken now";
    // Success here also shows that the library registered the kind in the host's own manager.
    EXPECT_EQ(manager->UnregisterControlKind(224), 0);

    // Starts as a non-null marker, so the later null check proves that a refused call cleared it.
    IVeveMiniMap* out = reinterpret_cast<IVeveMiniMap*>(1);
    EXPECT_EQ(create(nullptr, &out, nullptr), -1);
    EXPECT_EQ(create(&host, nullptr, nullptr), -1);
    EXPECT_EQ(create(&host, &out, nullptr), -1) << "no map control";
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(destroy(nullptr), -1);
    manager->Release();

    // The open and the closed hand, grabbed at their centre.
    for (int id : {101, 102}) {
        HCURSOR cursor = LoadCursorA(module, MAKEINTRESOURCEA(id));
        ASSERT_NE(cursor, nullptr) << id;
        ICONINFO info = {};
        // GetIconInfo makes new bitmaps that the caller must delete, while the cursor from
        // LoadCursorA is shared and is not destroyed.
        ASSERT_TRUE(GetIconInfo(cursor, &info));
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(info.xHotspot, 15u) << id;
        EXPECT_EQ(info.yHotspot, 15u) << id;
        if (info.hbmMask) {
            DeleteObject(info.hbmMask);
        }
        // A monochrome cursor has no colour bitmap.
        if (info.hbmColor) {
            DeleteObject(info.hbmColor);
        }
    }
    FreeLibrary(module);
}

}  // namespace

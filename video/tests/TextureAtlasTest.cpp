/*
 * Checks the texture atlas as a table of 32 cells on one shared page: where a cell lies, who owns
 * it, what is copied into it and how ownership outlives a lost page. Surfaces take a cell through
 * AttachToAtlas, which fills it with their picture or a given bitmap, and give it back when they
 * end; some checks call Alloc and Free directly. Cell numbers can be predicted because the lowest
 * free one is handed out first.
 */
#include <windows.h>

#include <set>
#include <thread>

#include "video/tests/VideoTestSupport.h"

namespace {

class AtlasTest : public VideoTest {
protected:
    void SetUp() override
    {
        // Comes first because it supplies the device whose atlas is borrowed below.
        VideoTest::SetUp();
        atlas = device->GetAtlas();
        ASSERT_NE(nullptr, atlas);
    }
    std::vector<Ref<IVideoSurface>> Owners(int count)
    {
        std::vector<Ref<IVideoSurface>> owners;
        for (int i = 0; i < count; ++i) {
            owners.push_back(Filled(8, 8, RGB(0, 0, 255)));
        }
        return owners;
    }
    ITextureAtlas* atlas = nullptr;
};

}  // namespace

TEST_F(AtlasTest, CellsMapToTheirTextureCoordinates)
{
    // Cells run row by row, 8 to a row and 4 rows deep, so each is 0.125 wide and 0.25 high: cell
    // 9 is column 1 of row 1 and starts at 0.125, 0.25. Out of range the call returns -1 and
    // writes zeros over the 9s put in beforehand.
    struct {
        int cell;
        int result;
        float u0, v0, u1, v1;
    } cases[] = {{0, 0, 0, 0, 0.125f, 0.25f},      {9, 0, 0.125f, 0.25f, 0.25f, 0.5f},
                 {31, 0, 0.875f, 0.75f, 1, 1},     {32, -1, 0, 0, 0, 0},
                 {-1, -1, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        float u0 = 9, v0 = 9, u1 = 9, v1 = 9;
        EXPECT_EQ(c.result, atlas->GetCellUV(c.cell, &u0, &v0, &u1, &v1)) << c.cell;
        EXPECT_FLOAT_EQ(c.u0, u0);
        EXPECT_FLOAT_EQ(c.v0, v0);
        EXPECT_FLOAT_EQ(c.u1, u1);
        EXPECT_FLOAT_EQ(c.v1, v1);
    }
}

TEST_F(AtlasTest, CellsAreHandedOutFirstFreeFirstAndComeBack)
{
    auto owners = Owners(33);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(i, owners[i]->AttachToAtlas(nullptr));
    }
    EXPECT_EQ(-1, owners[32]->AttachToAtlas(nullptr));
    EXPECT_EQ(-1, owners[32]->GetAtlasCell());

    EXPECT_EQ(-1, atlas->Free(owners[6].Get(), 5));  // not its cell
    EXPECT_EQ(-1, atlas->Free(owners[5].Get(), 32));
    EXPECT_EQ(0, atlas->Free(owners[5].Get(), 5));
    EXPECT_EQ(5, atlas->Alloc(owners[32].Get(), nullptr));
    EXPECT_EQ(0, atlas->Free(owners[32].Get(), 5));  // taken past the surface, so given back by hand
    EXPECT_EQ(5, owners[32]->AttachToAtlas(nullptr));

    owners[7].Reset();  // a surface's end frees its cell
    Ref<IVideoSurface> late = Filled(8, 8, RGB(0, 0, 0));
    EXPECT_EQ(7, late->AttachToAtlas(nullptr));
    EXPECT_EQ(-1, atlas->Alloc(nullptr, nullptr));
}

TEST_F(AtlasTest, ASurfaceThatAttachesTwiceHoldsOneCell)
{
    auto owners = Owners(2);
    EXPECT_EQ(0, owners[0]->AttachToAtlas(nullptr));
    // Gets 0 again because the held cell is freed before the search; if it were kept, this call
    // would give 1 and the next surface 2.
    EXPECT_EQ(0, owners[0]->AttachToAtlas(nullptr));
    EXPECT_EQ(1, owners[1]->AttachToAtlas(nullptr));
}

TEST_F(AtlasTest, CellsHoldStretchedCopiesOfTheOwnerOrTheBitmap)
{
    Ref<IVideoSurface> red = Filled(10, 5, RGB(255, 0, 0));
    ASSERT_EQ(0, red->AttachToAtlas(nullptr));
    WindowDc screen(nullptr);
    UniqueBitmap green(CreateCompatibleBitmap(screen.Get(), 4, 4));
    {
        // The scope ends the selection before the atlas reads the bitmap: GDI lets a bitmap be
        // selected into only one DC at a time.
        MemoryDc dc(screen.Get());
        SelectedObject selected(dc.Get(), green.Get());
        UniqueBrush brush(CreateSolidBrush(RGB(0, 255, 0)));
        RECT r = {0, 0, 4, 4};
        ::FillRect(dc.Get(), &r, brush.Get());
    }
    Ref<IVideoSurface> other = Filled(10, 5, RGB(0, 0, 0));
    ASSERT_EQ(1, other->AttachToAtlas(green.Get()));
    IVideoSurface* page = atlas->GetSurface();
    EXPECT_EQ(0x00FF0000u, PixelAt(page, 0, 0));
    // On a page of 2048 by 512 a cell is 256 by 128 pixels: cell 0 ends at 255, 127 and cell 1
    // starts at x 256.
    EXPECT_EQ(0x00FF0000u, PixelAt(page, 255, 127));
    EXPECT_EQ(0x0000FF00u, PixelAt(page, 256, 0));
    EXPECT_EQ(0x0000FF00u, PixelAt(page, 511, 127));
}

TEST_F(AtlasTest, TwoThreadsAllocatingAndFreeingKeepTheTableWhole)
{
    // There are 32 owners for 32 cells: the other 31 hold at most 31, so an attach should find a
    // free cell whatever the timing. The threads work on separate owners and contend just for the
    // table.
    auto owners = Owners(32);
    auto churn = [&](int first) {
        for (int round = 0; round < 6; ++round) {
            for (int i = first; i < first + 16; ++i) {
                owners[i]->AttachToAtlas(nullptr);  // frees the cell held, then takes the first free one
            }
        }
    };
    std::thread a(churn, 0), b(churn, 16);
    a.join();
    b.join();
    std::set<int> cells;
    for (auto& o : owners) {
        int cell = o->GetAtlasCell();
        EXPECT_GE(cell, 0);
        cells.insert(cell);
    }
    // 32 different numbers mean that no cell went to two owners.
    EXPECT_EQ(32u, cells.size());
    Ref<IVideoSurface> extra = Filled(8, 8, 0);
    EXPECT_EQ(-1, extra->AttachToAtlas(nullptr));
}

TEST(AtlasRestore, TheNextAllocationRemakesALostPageAndOwnersKeepTheirCells)
{
    TestDevice* device = MakeTestDevice([](TestDevice& d) { d.standInTextures = true; });
    ASSERT_NE(nullptr, device);
    ITextureAtlas* atlas = device->GetAtlas();
    {
        Ref<IVideoSurface> first(device->CreateSurface(8, 8, false, false, true));
        Ref<IVideoSurface> second(device->CreateSurface(8, 8, false, false, true));
        ASSERT_EQ(0, first->AttachToAtlas(nullptr));
        IVideoSurface* oldPage = atlas->GetSurface();
        device->standIns[0]->lost = true;
        EXPECT_EQ(1, second->AttachToAtlas(nullptr));
        EXPECT_NE(oldPage, atlas->GetSurface());
        EXPECT_EQ(2u, device->standIns.size());
        EXPECT_EQ(0, first->GetAtlasCell());
        // Free checks the owner, so 0 shows that the table still lists this surface after the page
        // was replaced.
        EXPECT_EQ(0, atlas->Free(first.Get(), 0));
    }
    device->Drop();
}

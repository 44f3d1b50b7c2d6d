// Skins: colours, fonts, the brush and pictures by id, and the picture cache.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "ResourceFixture.h"
#include "common/Raii.h"
#include "stb_image_write.h"

namespace {

// The picture writer hands its output to this callback; context is the string being filled.
// Appending keeps the bytes right whether they come in one piece or in several.
void Append(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
}

// The writer reads each pixel as the bytes red, green, blue, alpha, so on a little-endian machine
// the lowest byte of rgba is red: 0x80FFFFFF is white with alpha 128, and 0xFF0000FF is opaque
// red. The last argument of the writer is the row length in bytes, four per pixel.
std::string RgbaPng(int w, int h, uint32_t rgba)
{
    std::vector<uint32_t> pixels(size_t(w) * h, rgba);
    std::string out;
    stbi_write_png_to_func(Append, &out, w, h, 4, pixels.data(), w * 4);
    return out;
}

// Counts the pictures the provider loads.
class CountingManager : public ResourceManager {
public:
    HBITMAP LoadImage(int id, int flags) override
    {
        // Noted before the load is tried, so failed loads are counted as well. The ids are those
        // of resources, which may differ from the image ids asked of the skin.
        loads.push_back(id);
        return ResourceManager::LoadImage(id, flags);
    }
    std::vector<int> loads;
};

// 1193046 is 0x123456, three different bytes, so swapped channels would show. Id 3 comes twice,
// first red (255) and then green (65280); id 4 has no value, and one value has no id.
const char* const kColours =
    "<colors><c><id>0</id><colorref>1193046</colorref></c><c><id>3</id><colorref>255</colorref></c>"
    "<c><id>4</id></c><c><colorref>5</colorref></c><c><id>3</id><colorref>65280</colorref></c></colors>";
// Font 0 gives neither weight nor quality and so shows the defaults, font 146 sets both, and font
// 7 lacks its height.
const char* const kFonts =
    "<fonts><f><id>0</id><face>Tahoma</face><height>-11</height></f>"
    "<f><id>146</id><face>Tahoma</face><height>-13</height><weight>700</weight><quality>4</quality></f>"
    "<f><id>7</id><face>Tahoma</face></f></fonts>";
// Image 191 names no resource and so uses the one of its own id, with flags 0. Image 192 points to
// resource 300 with flags 3, and 193 to 404, which the package does not have.
const char* const kImages =
    "<images><i><id>191</id></i><i><id>192</id><resid>300</resid><flags>3</flags></i><i><resid>300</resid></i>"
    "<i><id>193</id><resid>404</resid></i></images>";

std::string Skin(int id, const std::string& sections)
{
    return "<res><id>" + std::to_string(id) + "</id><data>" + sections + "</data></res>";
}

class SkinTest : public testing::Test {
protected:
    void SetUp() override
    {
        pkg_.Add("a.png", RgbaPng(4, 2, 0x80FFFFFF));
        pkg_.Add("b.png", RgbaPng(8, 8, 0xFF0000FF));
        // The fonts element is left open here and closed where skin 4 is put together below. The
        // face is 128 characters, one more than is accepted.
        std::string faceTooLong = "<fonts><f><id>9</id><face>" + std::string(128, 'F') + "</face><height>-9</height></f>";
        pkg_.Description(Skin(129, std::string(kColours) + kFonts + kImages) + FileResource(191, "a.png") +
                         FileResource(300, "b.png") + Skin(1, std::string(kFonts) + kImages) +
                         Skin(2, std::string(kColours) + kImages) + Skin(3, std::string(kColours) + kFonts) +
                         Skin(4, std::string(kColours) + faceTooLong + "</fonts>" + kImages) +
                         FileResource(5, "a.png"));
        // The package's own Load would make a plain ResourceManager, so the counting one is
        // created and loaded by hand.
        manager_.Reset(new CountingManager());
        std::string path = pkg_.Build();
        ASSERT_EQ(0, manager_->Load(path.c_str(), "res.xml", pkg_.Temp().Get()));
    }

    // Declared before the manager, so it is destroyed after it: the manager's temporary folder
    // lasts as long as the manager does.
    ResourcePackage pkg_;
    Ref<CountingManager> manager_;
};

TEST_F(SkinTest, ColoursFontsAndTheBrush)
{
    Ref<IResourceProvider> skin(manager_->CreateProvider(129, 0x200000));
    ASSERT_TRUE(skin);
    EXPECT_EQ(RGB(255, 0, 0), skin->GetColor(3));  // the first entry of an id counts
    EXPECT_EQ(0u, skin->GetColor(4));              // no colorref: absent
    EXPECT_EQ(0u, skin->GetColor(99));
    LOGBRUSH brush = {};
    ASSERT_TRUE(skin->GetBrush(0));
    GetObject(skin->GetBrush(0), sizeof brush, &brush);
    EXPECT_EQ(1193046u, brush.lbColor);
    EXPECT_EQ(nullptr, skin->GetBrush(1));
    struct Case {
        int id;
        LONG height, weight;
        // The first case expects weight 400 and quality 6, which its entry does not state.
        BYTE quality;
    } fonts[] = {{0, -11, 400, 6}, {146, -13, 700, 4}};
    for (const Case& c : fonts) {
        HFONT font = skin->GetFont(c.id);
        ASSERT_TRUE(font) << c.id;
        LOGFONTA lf = {};
        GetObjectA(font, sizeof lf, &lf);
        EXPECT_EQ(c.height, lf.lfHeight) << c.id;
        EXPECT_EQ(c.weight, lf.lfWeight) << c.id;
        EXPECT_EQ(c.quality, lf.lfQuality) << c.id;
        EXPECT_STREQ("Tahoma", lf.lfFaceName) << c.id;
    }
    EXPECT_EQ(nullptr, skin->GetFont(7));  // no height
    // A skin of a face longer than 127 characters leaves that font out; without colour 0 the brush is black.
    Ref<IResourceProvider> other(manager_->CreateProvider(4, 0));
    // The skin is still created: a font entry that is refused does not fail the whole skin.
    ASSERT_TRUE(other);
    EXPECT_EQ(nullptr, other->GetFont(9));
}

// Skins 1 to 3 each lack one section and have the other two in good order, so nothing else can be
// the reason for the refusal.
TEST_F(SkinTest, ASkinNeedsAllThreeSections)
{
    for (int id : {1, 2, 3, 5, 404}) {  // no colours, no fonts, no images, a file, no resource
        EXPECT_EQ(nullptr, manager_->CreateProvider(id, 0)) << id;
    }
}

TEST_F(SkinTest, ImagesLoadByTheirResourceAndFlags)
{
    Ref<IResourceProvider> skin(manager_->CreateProvider(129, 0x200000));
    Ref<ISkinImage> plain(skin->GetImage(191));
    ASSERT_TRUE(plain);
    EXPECT_EQ(191, plain->GetId());
    EXPECT_FALSE(IsDibSection(plain->GetBitmap()));  // flags 0
    SIZE size = {};
    EXPECT_EQ(0, plain->GetSize(&size));
    EXPECT_EQ(4, size.cx);
    EXPECT_EQ(2, size.cy);
    EXPECT_EQ(-1, plain->GetSize(nullptr));
    Ref<ISkinImage> section(skin->GetImage(192));
    ASSERT_TRUE(section);
    EXPECT_TRUE(IsDibSection(section->GetBitmap()));
    EXPECT_EQ(32, BitsPerPixel(section->GetBitmap()));
    // The ids are in the order of loading: image 191 came from resource 191, and image 192 from
    // resource 300.
    EXPECT_EQ(std::vector<int>({191, 300}), manager_->loads);
    // Asked again: from the cache, the same object.
    Ref<ISkinImage> again(skin->GetImage(192));
    EXPECT_EQ(section.Get(), again.Get());
    EXPECT_EQ(2u, manager_->loads.size());
    // No entry, or a picture that does not load: null, each time.
    EXPECT_EQ(nullptr, skin->GetImage(5));
    // A failed load is not remembered, so each request tries again and 404 appears twice in the
    // list. Image 5 adds nothing to it: the skin has no such entry, and the resource of that id is
    // not tried in its place.
    EXPECT_EQ(nullptr, skin->GetImage(193));
    EXPECT_EQ(nullptr, skin->GetImage(193));
    EXPECT_EQ(std::vector<int>({191, 300, 404, 404}), manager_->loads);
}

TEST_F(SkinTest, ACacheSmallerThanOneImageNeverDropsAnImageInUse)
{
    // With a limit of 16 the cache is over its size from the first picture on, so each further
    // request has reason to trim.
    Ref<IResourceProvider> skin(manager_->CreateProvider(129, 16));
    Ref<ISkinImage> held(skin->GetImage(191));
    ASSERT_TRUE(held);
    Ref<ISkinImage> other(skin->GetImage(192));
    ASSERT_TRUE(other);
    SIZE size = {};
    EXPECT_EQ(0, held->GetSize(&size));  // still valid
    Ref<ISkinImage> same(skin->GetImage(191));
    // The same object and no new load: the picture stayed in the cache because it was held,
    // although the limit was passed.
    EXPECT_EQ(held.Get(), same.Get());
    EXPECT_EQ(std::vector<int>({191, 300}), manager_->loads);
    // With these gone only the cache still holds the pictures. Letting go does not empty it: the
    // request for 192 below causes no load, while 191 has to be loaded again.
    same.Reset();
    held.Reset();
    other.Reset();
    Ref<ISkinImage> next(skin->GetImage(192));  // trims 191, which nobody holds now
    Ref<ISkinImage> reloaded(skin->GetImage(191));
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(std::vector<int>({191, 300, 191}), manager_->loads);
}

}  // namespace

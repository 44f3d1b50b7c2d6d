// The Veve View's scroll arrows as the program's resource package holds them, read by the view's own default.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "common/Raii.h"
#include "common/RefCounted.h"
#include "common/tests/TempFolder.h"
#include "resources/ResourceManager.h"
#include "testsupport/PeExports.h"
#include "veve/VeveModel.h"
#include "veve/VeveView.h"
#include "veve/tests/ViewDoubles.h"
#include "video/IRenderContext3D.h"
#include "video/IVideoDevice.h"
#include "video/IVideoSurface.h"

namespace {

const RECT kWork = {0, 0, 1024, 768};

// Answers with a fixed point well inside the work area, so the position of the real mouse cannot
// influence the result.
BOOL WINAPI CursorInTheMiddle(POINT* out)
{
    *out = POINT{500, 384};
    return TRUE;
}

class ViewPackageImages : public testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs. That is why resources_ is
    // checked for null before its release.
    void SetUp() override
    {
        resources_ = new ResourceManager();
        ASSERT_EQ(0, resources_->Load(BesideProgram("bin.qvp").c_str(), "res.xml", temp_.Get()));
        IVideoDevice* made = nullptr;
        ASSERT_EQ(0, CreateVideoDevice(&made));
        device_.Reset(made);
        host_.video = device_.Get();
        host_.capture = &capture_;
        model_.Reset(VeveModel::Make(&host_.screen));
        model_->SetLength(6);
    }
    void TearDown() override
    {
        // The view goes first because it was given the model and draws through the device. The
        // resource manager is a plain pointer and needs its explicit release, which comes last,
        // when nobody loads pictures any more.
        view_.reset();
        model_.Reset();
        device_.Reset();
        if (resources_) {
            resources_->Release();
        }
    }
    // A view with no seam for its pictures, its device readied.
    void MakeView()
    {
        // The seams are filled before the view is constructed, since they are passed to its
        // constructor. The window must exist before the device is prepared for it, and the pieces
        // are computed last. Tests call this before they ask for the context.
        VeveViewSeams seams;
        seams.screen = &host_.screen;
        seams.cursorPos = CursorInTheMiddle;
        view_.reset(new VeveViewWnd(&host_, seams));
        view_->SetModel(model_.Get());
        ASSERT_EQ(0, view_->CreateViewWindow());
        WindowDc screen(nullptr);
        ASSERT_EQ(0, view_->PrepareDevice(screen.Get(), &kWork));
        ASSERT_EQ(0, view_->ShowViewWindow());
        ASSERT_EQ(0, view_->ComputePieces());
    }
    // The arrows' direction and count after a frame at the edge the velocity points to.
    std::pair<int, int> ArrowsAt(float velocity)
    {
        // Both are needed for arrows: the edge flag says that the pointer scrolls, and the sign of
        // the velocity says which way. The back buffer is cleared first, so nothing of an earlier
        // frame remains.
        host_.viewInput.edge = true;
        host_.viewInput.velocity = velocity;
        view_->GetContext()->GetBackBuffer()->ColorFill(nullptr, 0);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
        // pair.
        EXPECT_EQ(0, view_->DrawView(VeveViewScrollArrows));
        return {view_->GetArrowDirection(), view_->GetArrowCount()};
    }

    // Members are destroyed in reverse order, so this first one outlives all the others, including
    // the references to COM-based objects.
    ComInit com_;
    TempFolder temp_;
    ResourceManager* resources_ = nullptr;
    Ref<IVideoDevice> device_;
    viewtest::Host host_;
    viewtest::Capture capture_;
    Ref<IVeveModel> model_;
    std::unique_ptr<VeveViewWnd> view_;
};

TEST_F(ViewPackageImages, TheDefaultFindsBothArrowsInTheProgramsPackage)
{
    host_.resources = resources_;
    HostViewImages images(&host_);
    for (int id : {VeveViewWnd::kLeftArrow, VeveViewWnd::kRightArrow}) {
        SCOPED_TRACE(id);
        HBITMAP bitmap = images.LoadImage(id);
        ASSERT_NE(nullptr, bitmap);
        BITMAP info = {};
        ASSERT_NE(0, GetObjectA(bitmap, sizeof info, &info));
        EXPECT_GT(info.bmWidth, 0);
        EXPECT_GT(info.bmHeight, 0);
        // The loaded bitmap belongs to the caller, so each round of the loop deletes its own.
        DeleteObject(bitmap);
    }

    // The view without a seam draws them at both edges (two rows from the middle of the screen).
    MakeView();
    // A positive velocity gives direction 1 and a negative one -1, each with two arrows.
    EXPECT_EQ(std::make_pair(1, 2), ArrowsAt(12));
    EXPECT_EQ(std::make_pair(-1, 2), ArrowsAt(-12));
}

// The arrows' white background is their key: in the picture presented, around the arrows lies the view's own
// picture, not a white box.
TEST_F(ViewPackageImages, ArrowsStandOnTheViewsPictureWithoutTheirWhiteBox)
{
    host_.resources = resources_;
    MakeView();
    for (float velocity : {12.0f, -12.0f}) {
        SCOPED_TRACE(velocity);
        host_.viewInput.edge = true;
        host_.viewInput.velocity = velocity;
        IVideoSurface* back = view_->GetContext()->GetBackBuffer();
        // A fill that is neither white nor black, so an untouched pixel can be told from a white
        // box and from a cleared buffer.
        back->ColorFill(nullptr, RGB(20, 40, 90));
        ASSERT_EQ(0, view_->DrawView(VeveViewScrollArrows));
        ASSERT_EQ(2, view_->GetArrowCount());
        IDirectDrawSurface7* s = back->GetDirectDrawSurface();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        ASSERT_TRUE(SUCCEEDED(s->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)));
        ASSERT_EQ(32u, desc.ddpfPixelFormat.dwRGBBitCount);
        int white = 0, fill = 0, other = 0;
        for (DWORD y = 0; y < desc.dwHeight; ++y) {
            // Rows are found by the pitch in bytes, which can exceed the width times four.
            // Stepping by the width alone would slant the picture on such a surface.
            const auto* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(desc.lpSurface) + y * desc.lPitch);
            for (DWORD x = 0; x < desc.dwWidth; ++x) {
                const DWORD p = row[x] & 0x00FFFFFF;
                // The mask drops the unused top byte. The fill reads back as 0x14285A because 20
                // is 0x14, 40 is 0x28 and 90 is 0x5A, with red in the highest of the three bytes.
                p == 0x00FFFFFF ? ++white : p == 0x0014285A ? ++fill : ++other;
            }
        }
        s->Unlock(nullptr);
        EXPECT_EQ(0, white) << "white pixels around the arrows";
        EXPECT_GT(other, 2 * 200) << "the arrows themselves";
        // All but at most 5120 pixels (2 * 40 * 64) must still show the fill. In a buffer of 1024
        // by 768 that means more than 781312 of 786432.
        EXPECT_GT(fill, int(desc.dwWidth * desc.dwHeight) - 2 * 40 * 64);
    }
}

TEST_F(ViewPackageImages, WithoutAResourceManagerTheViewDrawsNoArrows)
{
    // host_.resources is left unset in this test, so the default loader has nowhere to look and
    // answers null. The view must then still draw its frame successfully, which ArrowsAt checks,
    // with an arrow count of 0.
    EXPECT_EQ(nullptr, HostViewImages(&host_).LoadImage(VeveViewWnd::kLeftArrow));
    MakeView();
    EXPECT_EQ(0, ArrowsAt(12).second);
}

}  // namespace

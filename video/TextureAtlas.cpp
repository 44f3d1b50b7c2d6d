/*
 * Packs small images into one texture page divided into equal cells, so that many can be drawn
 * from a single texture. Init must succeed before cells are used; Alloc then copies an image into
 * the first free cell, GetCellUV turns the cell number into texture coordinates, and Free gives
 * the cell back. The owner table holds bare pointers for comparison only, without references.
 * Restore may swap a lost page for a new one while the cell numbers stay valid.
 */
#include <windows.h>

#include "video/TextureAtlas.h"

#include <new>

#include "video/IVideoSurface.h"
#include "video/VideoDevice.h"

TextureAtlas::TextureAtlas(VideoDevice* device, int rows, int columns, int cellWidth, int cellHeight)
    : device_(device), rows_(rows), columns_(columns), cellWidth_(cellWidth), cellHeight_(cellHeight)
{
}

bool TextureAtlas::Init()
{
    owners_ = new (std::nothrow) IVideoSurface*[CellCount()]();
    if (!owners_) {
        return false;
    }
    surface_ = MakePage();
    return true;
}

TextureAtlas::~TextureAtlas()
{
    if (surface_) {
        surface_.load()->Release();
    }
    delete[] owners_;
}

IVideoSurface* TextureAtlas::MakePage()
{
    return device_->CreateSurface(columns_ * cellWidth_, rows_ * cellHeight_, true, false, false);
}

int TextureAtlas::Alloc(IVideoSurface* owner, HBITMAP bitmap)
{
    if (!surface_ || !owner) {
        return -1;
    }
    Lock lock(lock_);
    // Takes the same lock again, so the lock has to be re-entrant. A lost page is replaced here
    // before anything is copied into it.
    Restore();
    IVideoSurface* page = surface_;
    if (!page) {
        return -1;
    }
    int cell = 0;
    while (cell < CellCount() && owners_[cell]) {
        ++cell;
    }
    if (cell == CellCount()) {
        return -1;
    }
    // Cells are numbered row by row: with 8 columns of 256 x 128 cells, cell 10 is column 2, row
    // 1, and its rectangle runs from (512, 128) to (768, 256).
    int column = cell % columns_, row = cell / columns_;
    RECT r = {column * cellWidth_, row * cellHeight_, (column + 1) * cellWidth_, (row + 1) * cellHeight_};
    // A cell whose copy failed would show garbage in the 3D overview; it stays free instead.
    bool copied = bitmap ? page->StretchFromBitmap(bitmap, &r, nullptr) == 0 : SUCCEEDED(page->Blt(owner, &r, nullptr));
    if (!copied) {
        return -1;
    }
    owners_[cell] = owner;
    return cell;
}

int TextureAtlas::GetCellUV(int cell, float* uLeft, float* vTop, float* uRight, float* vBottom)
{
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    bool inside = surface_ && cell >= 0 && cell < CellCount();
    if (inside) {
        // The cast keeps the division out of integers. In a page of 4 rows and 8 columns, cell 10
        // spans u 0.25 to 0.375 and v 0.25 to 0.5.
        u0 = static_cast<float>(cell % columns_) / columns_;
        v0 = static_cast<float>(cell / columns_) / rows_;
        u1 = u0 + 1.0f / columns_;
        v1 = v0 + 1.0f / rows_;
    }
    if (uLeft) *uLeft = u0;
    if (vTop) *vTop = v0;
    if (uRight) *uRight = u1;
    if (vBottom) *vBottom = v1;
    return inside ? 0 : -1;
}

int TextureAtlas::Free(IVideoSurface* owner, int cell)
{
    // Works without a page too: a surface that ends while the page is missing must not keep its cell.
    if (cell < 0 || cell >= CellCount()) {
        return -1;
    }
    Lock lock(lock_);
    // Freeing another surface's cell would hand it out while that surface still draws from it.
    if (owners_[cell] != owner) {
        return -1;
    }
    owners_[cell] = nullptr;
    return 0;
}

// Returns the new page only when one was made; null means either that the page was intact or that
// making one failed.
IVideoSurface* TextureAtlas::Restore()
{
    Lock lock(lock_);
    IVideoSurface* old = surface_;
    if (old && !old->IsLost()) {
        return nullptr;
    }
    IVideoSurface* page = MakePage();
    // The new page is published before the old one is retired, so surface_ does not name a page
    // already given up.
    surface_ = page;
    if (old) {
        device_->Retire(old, VideoDevice::Replaced::AtlasPage);
    }
    return page;
}

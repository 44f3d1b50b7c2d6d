// Skins: colours and fonts made when the skin is read, pictures loaded on first use into a size-limited cache.
#include <windows.h>

#include "ResourceProvider.h"

#include <cstring>
#include <new>
#include <vector>

#include "../common/IObjectCache.h"
#include "../common/ObjectFactory.h"
#include "../common/Raii.h"
#include "../common/RefCounted.h"

namespace {

// Turns a skin's XML element into colours, fonts, a brush and pictures that callers look up by id.
// NewResourceProvider makes the cache and the provider, and hands the provider out only when Read
// has succeeded. Colours, fonts and the brush exist from then on, while GetImage asks the manager
// for a picture when the cache lacks it. Fonts and the brush stay the provider's own; pictures are
// counted, and callers release theirs.
constexpr int kMaxFaceLength = 127;

struct ColorEntry {
    int id;
    COLORREF colour;
};
struct FontEntry {
    int id;
    HFONT font;
};
struct ImageEntry {
    int id;
    int resourceId;
    int flags;
};

// One loaded picture: the cache's item and the caller's ISkinImage, with one count for both.
class CachedImage final : public ICacheItem, public ISkinImage {
public:
    // Takes over the bitmap, which the destructor deletes. The size stays 0 if GetObject can't
    // describe it.
    CachedImage(HBITMAP bitmap, int id) : bitmap_(bitmap), id_(id), lastUse_(GetTickCount())
    {
        BITMAP bm;
        if (GetObject(bitmap, sizeof bm, &bm) != 0) {
            int h = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
            // Counted in bits first, so that pictures of fewer than 8 bits per pixel count too.
            size_ = static_cast<unsigned>(static_cast<unsigned long long>(bm.bmBitsPixel) * bm.bmWidth * h / 8);
        }
    }

    int AddRef() override { return InterlockedIncrement(&refs_); }
    int Release() override
    {
        // The result is kept in a local because refs_ is gone once the object has deleted itself.
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0) {
            delete this;
        }
        return left;
    }
    int GetRefCount() override { return refs_; }

    int Compare(IListItem* other) override
    {
        return CompareTicks(lastUse_, static_cast<ICacheItem*>(other)->GetLastUse());
    }
    // The key is the skin's image id, not the resource id, so two image ids naming one resource
    // are cached as two pictures.
    bool Equals(ListKey key) override { return key == id_; }
    int Touch() override
    {
        lastUse_ = GetTickCount();
        return 0;
    }
    unsigned GetLastUse() override { return lastUse_; }
    int GetTtl() override { return -1; }
    unsigned GetSize() override { return size_; }

    HBITMAP GetBitmap() override { return bitmap_; }
    int GetId() override { return id_; }
    // Width and height in pixels, the height made positive; the GetSize without arguments gives
    // the bytes counted against the cache.
    int GetSize(SIZE* out) override
    {
        BITMAP bm;
        if (!out || GetObject(bitmap_, sizeof bm, &bm) == 0) {
            return -1;
        }
        out->cx = bm.bmWidth;
        out->cy = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
        return 0;
    }

private:
    ~CachedImage() { DeleteObject(bitmap_); }

    volatile LONG refs_ = 1;
    HBITMAP bitmap_;
    int id_;
    DWORD lastUse_;
    unsigned size_ = 0;
};

class ResourceProvider final : public RefCounted<IResourceProvider> {
public:
    ResourceProvider(IResourceManager* manager, IObjectCache* cache) : manager_(manager), cache_(cache) {}

    bool Read(IXmlElement* skin)
    {
        Ref<IXmlElement> colours(skin->FindChild(L"colors"));
        Ref<IXmlElement> fonts(skin->FindChild(L"fonts"));
        Ref<IXmlElement> images(skin->FindChild(L"images"));
        // All three sections must be present, though a section may have no entries.
        if (!colours || !fonts || !images) {
            return false;
        }
        ForEachChild(colours.Get(), [this](IXmlElement* e) {
            int id = 0, colour = 0;
            if (e->GetChildInt(L"id", &id) == 0 && e->GetChildInt(L"colorref", &colour) == 0) {
                colours_.push_back({id, static_cast<COLORREF>(colour)});
            }
        });
        ForEachChild(fonts.Get(), [this](IXmlElement* e) { ReadFont(e); });
        ForEachChild(images.Get(), [this](IXmlElement* e) {
            int id = 0;
            if (e->GetChildInt(L"id", &id) != 0) {
                return;
            }
            // "resid" and "flags" are optional, so their results go unchecked. An image with id 5
            // and resid 205 is asked for as 5 and loaded as resource 205.
            ImageEntry entry = {id, id, 0};
            e->GetChildInt(L"resid", &entry.resourceId);
            e->GetChildInt(L"flags", &entry.flags);
            images_.push_back(entry);
        });
        // Must come after the colours are read, since it uses colour 0; without such an entry
        // GetColor gives 0 and the brush is black.
        brush_ = CreateSolidBrush(GetColor(0));
        return brush_ != nullptr;
    }

    COLORREF GetColor(int id) override
    {
        // The first entry wins when an id occurs twice. An unknown id gives 0, which can't be told
        // from a real black.
        for (const ColorEntry& entry : colours_) {
            if (entry.id == id) {
                return entry.colour;
            }
        }
        return 0;
    }

    HFONT GetFont(int id) override
    {
        for (const FontEntry& entry : fonts_) {
            if (entry.id == id) {
                return entry.font;
            }
        }
        return nullptr;
    }

    ISkinImage* GetImage(int id) override
    {
        if (ICacheItem* found = cache_->Find(id)) {
            // The cast holds because GetImage is the one place that adds to this cache, and it
            // adds CachedImage objects.
            CachedImage* image = static_cast<CachedImage*>(found);
            cache_->Touch(found);
            // The caller's reference is taken before Trim, so the picture stays alive even if Trim
            // drops it from the cache.
            image->AddRef();
            cache_->Trim();
            return image;
        }
        const ImageEntry* entry = nullptr;
        for (const ImageEntry& e : images_) {
            if (e.id == id) {
                entry = &e;
                break;
            }
        }
        if (!entry || !manager_) {
            return nullptr;
        }
        HBITMAP bitmap = manager_->LoadImage(entry->resourceId, entry->flags);
        if (!bitmap) {
            return nullptr;
        }
        CachedImage* image = new (std::nothrow) CachedImage(bitmap, id);
        if (!image) {
            // No CachedImage exists to own the bitmap yet, so it is deleted here.
            DeleteObject(bitmap);
            return nullptr;
        }
        cache_->Add(image);
        // The count of 1 set at construction goes to the caller, which keeps a new picture usable
        // even when it doesn't fit the cache limit.
        cache_->Trim();
        return image;
    }

    HBRUSH GetBrush(int which) override { return which == 0 ? brush_ : nullptr; }

private:
    // Font and brush handles given out earlier die here. A picture a caller still holds has its
    // own count and bitmap and no link back to the provider, so it can outlive it.
    ~ResourceProvider() override
    {
        for (const FontEntry& entry : fonts_) {
            DeleteObject(entry.font);
        }
        cache_->Clear();
        cache_->Release();
        if (brush_) {
            DeleteObject(brush_);
        }
    }

    template <class F>
    static void ForEachChild(IXmlElement* section, F read)
    {
        int n = section->GetChildCount();
        for (int i = 0; i < n; ++i) {
            Ref<IXmlElement> child(section->GetChild(i));
            if (child) {
                read(child.Get());
            }
        }
    }

    void ReadFont(IXmlElement* e)
    {
        int id = 0, height = 0, weight = FW_NORMAL, quality = 6;
        // Larger than the face limit, so that a name of 200 characters, say, is read whole and
        // refused by the length check.
        char face[1024];
        if (e->GetChildInt(L"id", &id) != 0 || e->GetChildText(L"face", face, sizeof face) != 0 ||
            strlen(face) > kMaxFaceLength || e->GetChildInt(L"height", &height) != 0) {
            return;
        }
        e->GetChildInt(L"weight", &weight);
        e->GetChildInt(L"quality", &quality);
        HFONT font = CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, static_cast<DWORD>(quality), DEFAULT_PITCH | FF_DONTCARE, face);
        // A font that can't be made is left out without failing the skin; GetFont then gives null
        // for its id.
        if (font) {
            fonts_.push_back({id, font});
        }
    }

    // Held without a reference: it must outlive the provider, or be null, in which case only
    // cached pictures could be found.
    IResourceManager* manager_;
    std::vector<ImageEntry> images_;
    std::vector<ColorEntry> colours_;
    std::vector<FontEntry> fonts_;
    // The provider owns this reference from construction on and releases it in its destructor.
    IObjectCache* cache_;
    HBRUSH brush_ = nullptr;
};

}  // namespace

IResourceProvider* NewResourceProvider(IResourceManager* manager, IXmlElement* skin, unsigned imageCacheBytes)
{
    if (!skin) {
        return nullptr;
    }
    IObjectCache* cache = NewObject<IObjectCache>(ObjectTypeObjectCache);
    if (!cache) {
        return nullptr;
    }
    cache->SetLimit(imageCacheBytes);
    ResourceProvider* provider = new (std::nothrow) ResourceProvider(manager, cache);
    if (!provider) {
        // No provider took the cache over, so it is released here.
        cache->Release();
        return nullptr;
    }
    // Reading may run out of memory in the entry lists; nothing of it may escape as an exception.
    bool ok = false;
    try {
        ok = provider->Read(skin);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // The destructor frees the fonts and brush made so far and the cache too, so releasing the
        // cache here as well would be once too often.
        provider->Release();
        return nullptr;
    }
    return provider;
}

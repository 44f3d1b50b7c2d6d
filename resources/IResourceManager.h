#pragma once
#include <windows.h>

#include "../common/IByteStream.h"
#include "../common/IExtractedFile.h"
#include "../common/IObject.h"
#include "IResourceProvider.h"

struct IGuiManager;
struct IGuiControl;
struct ISkinWindow;
struct IWindowListener;
struct IWindow;
struct IVideoSurface;

// Load flags of LoadImage and LoadImageFromStream (and of a skin's image entries).
enum ResourceImageFlags {
    kImageDibSection = 1,   // a DIB section with the picture's own depth, instead of a 24-bit screen bitmap
    kImagePremultiply = 2,  // with kImageDibSection, a 32-bit result gets premultiplied colours
};

// GetFile flags.
enum ResourceFileFlags {
    kFileWithDependencies = 1,  // the resource's dependencies are extracted beside it under their package names
};

// Every picture, page, skin and window layout of the system, served by numeric id from the resource package
// (made by qvres.dll export #1). Bitmaps returned belong to the caller (DeleteObject); objects returned carry a
// reference for the caller. Reads of the package are locked, so any thread may ask; Load and Unload run on the
// main thread. The slot order is shared with every module: never reorder.
struct IResourceManager : IObject {
    // Opens the package and reads its description entry. -1 when a package is loaded already or either cannot
    // be read; the manager is then left as it was (or empty).
    virtual int Load(const char* packagePath, const char* descriptionName, const char* tempFolder) = 0;
    // Releases the GUI manager, the records, the description and the package.
    virtual int Unload() = 0;
    virtual int SetGui(IGuiManager* gui) = 0;
    virtual IGuiManager* GetGui() = 0;  // borrowed
    virtual int SetCacheLimit(unsigned bytes) = 0;
    virtual int SetTempFolder(const char* folder) = 0;
    virtual int GetTempFolder(char* buffer, int size) = 0;
    // The resource as an extracted file (ttl in ms, -1 = never expires; fileName null = a generated name), or
    // null for an id without file.
    virtual IExtractedFile* GetFile(int id, int ttl, const char* fileName, int flags) = 0;
    virtual int ExtractToFile(int id, const char* path) = 0;
    virtual int ExtractToStream(int id, IByteStream* stream) = 0;
    // A new provider from the skin resource `id`, or null.
    virtual IResourceProvider* CreateProvider(int id, unsigned imageCacheBytes) = 0;
    // A new skinned window with its controls from the layout resource `id`, not shown, or null. The window
    // belongs to the GUI manager (IGuiManager::DestroyWindow).
    virtual ISkinWindow* BuildLayout(int id, ISkinWindow* owner, IWindowListener* listener, IWindow* parent) = 0;
    // <windows.h> renames LoadImage to LoadImageA in every file that includes it, so callers and this slot
    // agree on the name.
    virtual HBITMAP LoadImage(int id, int flags) = 0;
    // Shows the extracted page in an HTML view control.
    virtual int ShowInHtmlView(int id, IGuiControl* view) = 0;
    virtual HBITMAP LoadImageFromStream(IByteStream* stream, int flags) = 0;
    // Writes the bitmap as a 24-bit picture of `format`, with the format's save flags.
    virtual int SaveBitmap(HBITMAP bitmap, IByteStream* stream, int format, int formatFlags) = 0;
    // The surface scaled to width x height, through an intermediate whose size `quality` (0..1) sets.
    virtual HBITMAP ScaleSurfaceToBitmap(IVideoSurface* surface, int width, int height, float quality) = 0;
    // The source rescaled bilinearly into the destination DIB section.
    virtual int RescaleInto(HBITMAP source, HBITMAP destination) = 0;
};

#pragma once
#include <windows.h>

#include "../common/IXmlElement.h"
#include "IResourceManager.h"

// A skin read from its data element: null when one of its three sections is missing or memory is short. The
// manager is borrowed (it loads the pictures) and must outlive every GetImage call. The image cache has no lock:
// pictures are asked for on one thread at a time.
IResourceProvider* NewResourceProvider(IResourceManager* manager, IXmlElement* skin, unsigned imageCacheBytes);

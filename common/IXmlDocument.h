#pragma once
#include <windows.h>

#include "IXmlElement.h"

// A read-only XML document over the system's DOM component. Used on the thread that loaded it, which has
// initialised COM. Documents are parsed without DTDs, external entities or validation.
struct IXmlDocument : IObject {
    // -1 when a document is held already (Close first, even after a failed load) or cannot be made, or when the
    // file or URL does not load as well-formed XML.
    virtual int Load(const char* pathOrUrl) = 0;
    // The same with the document's text itself.
    virtual int LoadXml(const char* text) = 0;
    virtual int Close() = 0;
    // The document element, or null.
    virtual IXmlElement* GetRoot() = 0;
    // FindChild of the root; null when there is no root.
    virtual IXmlElement* FindTopChild(const wchar_t* name) = 0;
};

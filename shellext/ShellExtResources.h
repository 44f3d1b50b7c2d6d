#pragma once

// Resource ids of MWShellExt.dll (read by the resource compiler too, so plain defines).
#define SHELLEXT_NAME_STRING 100   // "MWShellExt"
#define SHELLEXT_SCRIPT_APPID 101  // REGISTRY: the application id and the ".lp" info-tip handler
#define SHELLEXT_SCRIPT_CLASS 103  // REGISTRY: the class, its ProgIDs and its server
#define SHELLEXT_FOLDER_ICON 202   // the loops folder's icon: the first icon of the library

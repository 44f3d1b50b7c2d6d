// Windows built from layouts, and pages shown in HTML views: both go through the GUI manager.
#include <windows.h>

#include "ResourceManager.h"

ISkinWindow* ResourceManager::BuildLayout(int, ISkinWindow*, IWindowListener*, IWindow*)
{
    return nullptr;
}

int ResourceManager::ShowInHtmlView(int, IGuiControl*)
{
    return -1;
}

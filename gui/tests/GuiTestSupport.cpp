#include <windows.h>

#include "GuiTestSupport.h"

#include "gui/ControlHelpers.h"

RecordingBehaviour*& LastTestBehaviour()
{
    static RecordingBehaviour* last = nullptr;
    return last;
}

IGuiControl* CreateTestControl(IGuiManager* manager, ISkinWindow* parent)
{
    auto* behaviour = new RecordingBehaviour();
    IGuiControl* control = MakeControl(manager, parent, kTestKind, WS_CHILD | WS_VISIBLE, behaviour);
    LastTestBehaviour() = control ? behaviour : nullptr;
    behaviour->Release();
    return control;
}

/*
 * Builds controls around a recording behaviour and remembers the newest one, so that a test can
 * inspect what its control received.
 */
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
    return MakeTestControl(manager, parent, kTestKind);
}

IGuiControl* MakeTestControl(IGuiManager* manager, ISkinWindow* parent, int kind)
{
    auto* behaviour = new RecordingBehaviour();
    IGuiControl* control = MakeControl(manager, parent, kind, WS_CHILD | WS_VISIBLE, behaviour);
    LastTestBehaviour() = control ? behaviour : nullptr;
    // Drops the creator's reference; the remembered pointer then lasts only while the control
    // keeps the behaviour alive.
    behaviour->Release();
    return control;
}

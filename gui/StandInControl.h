#pragma once
#include <windows.h>

#include <new>

#include "ControlHelpers.h"

// A control kind whose own behaviour is not in this build yet: a plain child window with a behaviour that does
// nothing, so that layouts naming the kind still get a control with its id, text, rectangle and anchors.
class StandInBehaviour : public ControlBehaviourBase {};

template <int Kind>
IGuiControl* CreateStandInControl(IGuiManager* manager, ISkinWindow* parent)
{
    StandInBehaviour* behaviour = new (std::nothrow) StandInBehaviour();
    if (!behaviour) {
        return nullptr;
    }
    IGuiControl* control = MakeControl(manager, parent, Kind, WS_CHILD, behaviour);
    behaviour->Release();
    return control;
}

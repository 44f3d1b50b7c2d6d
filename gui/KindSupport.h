#pragma once
#include <windows.h>

#include <new>

#include "ControlHelpers.h"
#include "IGuiManager.h"

// What the built-in kinds' behaviours share: the manager and the control they belong to, and the creator steps
// around MakeControl that hand the behaviour its control once it exists.
class KindBehaviour : public ControlBehaviourBase {
public:
    explicit KindBehaviour(IGuiManager* manager) : manager_(manager) {}
    // The control is made after its behaviour; the creator tells the behaviour which one it serves. Not
    // virtual: the kinds' own virtual operations follow the behaviour operations directly.
    void Attach(IGuiControl* control) { control_ = control; }

protected:
    HWND Hwnd() const { return control_ ? control_->GetQvWnd()->GetHwnd() : nullptr; }
    RECT ContentRect() const
    {
        RECT content = {};
        if (control_) {
            control_->GetContentRect(&content);
        }
        return content;
    }

    IGuiManager* manager_;
    IGuiControl* control_ = nullptr;
};

// Creator steps for a kind drawn by the library itself: a child "QVWnd" window of the given style, the control,
// this behaviour. The creator's reference to the behaviour is given up whatever happens.
template <class Behaviour>
IGuiControl* CreateDrawnKind(Behaviour* behaviour, IGuiManager* manager, ISkinWindow* parent, int kind,
                             DWORD windowStyle)
{
    if (!behaviour) {
        return nullptr;
    }
    IGuiControl* control = MakeControl(manager, parent, kind, windowStyle, behaviour);
    if (control) {
        behaviour->Attach(control);
    }
    behaviour->Release();
    return control;
}

// Creator steps for a kind whose window is already made (a subclassed native control, a window holding an
// embedded object): the control over that window, the behaviour, the control as the window's handler. The
// control keeps its own reference to the window; the caller's reference and the behaviour's are given up
// whatever happens (on failure that destroys the window).
IGuiControl* AdoptWindowIntoControl(IGuiManager* manager, ISkinWindow* parent, int kind, IWindow* window,
                                    KindBehaviour* behaviour);

// The system window of a skinned window, or null.
HWND SkinWindowHwnd(ISkinWindow* window);

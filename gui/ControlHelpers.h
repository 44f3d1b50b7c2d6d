#pragma once
#include <windows.h>

#include "GdiHelpers.h"
#include "IGuiManager.h"

// Helpers that the control kinds of this library share.

// Reports an event of the control to its parent skinned window: WM_COMMAND with code << 16 | (id & 0xFFFF) and
// lParam 0, which the window hands to its listener as IWindowListener::OnCommand (id, code). 0; -1 without parent.
int NotifyParent(IGuiControl* control, int code);

// Every other RadioButton of the control's group in the same skinned window gets ControlProperty::RadioChecked 0.
void UncheckOtherRadios(IGuiControl* checked);

// Moves the focus to the next tab stop (ControlStyle::TabStop) after `from` (null: from the window itself),
// backwards when Shift is held, wrapping around; nothing when there is none.
void FocusNextTabStop(ISkinWindow* window, IGuiControl* from);

// The creator steps every kind shares: a child "QVWnd" window with the given style inside the parent, the control
// made by the manager, the behaviour handed to it (the control takes its own reference) and the control set as
// the window's handler. Null on any failure, with nothing left behind.
IGuiControl* MakeControl(IGuiManager* manager, ISkinWindow* parent, int kind, DWORD windowStyle,
                         IControlBehaviour* behaviour);
// Undoes MakeControl for a creator that fails afterwards: the control, never put in a list, goes with its window.
void DiscardControl(IGuiControl* control);

// The same without a behaviour, for kinds whose behaviour is made with its control; the creator then hands it
// over with IGuiControl::SetBehaviour (nothing reaches the control in between).
inline IGuiControl* MakeBareControl(IGuiManager* manager, ISkinWindow* parent, int kind, DWORD windowStyle)
{
    return MakeControl(manager, parent, kind, windowStyle, nullptr);
}

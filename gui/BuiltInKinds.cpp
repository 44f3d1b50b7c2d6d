#include <windows.h>

#include "BuiltInKinds.h"

#include "Buttons.h"
#include "DisplayKinds.h"
#include "ListBox.h"
#include "NativeKinds.h"
#include "PositionKinds.h"
#include "StandInControl.h"

// One line per kind: its creator. A kind still on CreateStandInControl gets a control that does nothing.
const BuiltInKind kBuiltInKinds[kBuiltInKindCount] = {
    {ControlKind::PushButton, CreatePushButton},
    {ControlKind::ImageBox, CreateImageBox},
    {ControlKind::EditBox, CreateEditBox},
    {ControlKind::HtmlView, CreateHtmlView},
    {ControlKind::CheckBox, CreateCheckBox},
    {ControlKind::RadioButton, CreateRadioButton},
    {ControlKind::ListBox, CreateListBox},
    {ControlKind::Label, CreateLabel},
    {ControlKind::MenuBox, CreateStandInControl<ControlKind::MenuBox>},
    {ControlKind::Slider, CreateSlider},
    {ControlKind::ScrollBar, CreateScrollBar},
    {ControlKind::PageHost, CreatePageHost},
    {ControlKind::HotKeyBox, CreateHotKeyBox},
};

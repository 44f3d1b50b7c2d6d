#include <windows.h>

#include "BuiltInKinds.h"

#include "PopupMenu.h"
#include "StandInControl.h"

// One line per kind: its creator. A kind still on CreateStandInControl gets a control that does nothing.
const BuiltInKind kBuiltInKinds[kBuiltInKindCount] = {
    {ControlKind::PushButton, CreateStandInControl<ControlKind::PushButton>},
    {ControlKind::ImageBox, CreateStandInControl<ControlKind::ImageBox>},
    {ControlKind::EditBox, CreateStandInControl<ControlKind::EditBox>},
    {ControlKind::HtmlView, CreateStandInControl<ControlKind::HtmlView>},
    {ControlKind::CheckBox, CreateStandInControl<ControlKind::CheckBox>},
    {ControlKind::RadioButton, CreateStandInControl<ControlKind::RadioButton>},
    {ControlKind::ListBox, CreateStandInControl<ControlKind::ListBox>},
    {ControlKind::Label, CreateStandInControl<ControlKind::Label>},
    {ControlKind::MenuBox, CreateMenuBox},
    {ControlKind::Slider, CreateStandInControl<ControlKind::Slider>},
    {ControlKind::ScrollBar, CreateStandInControl<ControlKind::ScrollBar>},
    {ControlKind::PageHost, CreateStandInControl<ControlKind::PageHost>},
    {ControlKind::HotKeyBox, CreateStandInControl<ControlKind::HotKeyBox>},
};

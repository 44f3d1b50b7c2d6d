#include <windows.h>

#include "BuiltInKinds.h"

#include "Buttons.h"
#include "DisplayKinds.h"
#include "ListBox.h"
#include "NativeKinds.h"
#include "PopupMenu.h"
#include "PositionKinds.h"

// One line per kind: its creator.
const BuiltInKind kBuiltInKinds[kBuiltInKindCount] = {
    {ControlKind::PushButton, CreatePushButton},
    {ControlKind::ImageBox, CreateImageBox},
    {ControlKind::EditBox, CreateEditBox},
    {ControlKind::HtmlView, CreateHtmlView},
    {ControlKind::CheckBox, CreateCheckBox},
    {ControlKind::RadioButton, CreateRadioButton},
    {ControlKind::ListBox, CreateListBox},
    {ControlKind::Label, CreateLabel},
    {ControlKind::MenuBox, CreateMenuBox},
    {ControlKind::Slider, CreateSlider},
    {ControlKind::ScrollBar, CreateScrollBar},
    {ControlKind::PageHost, CreatePageHost},
    {ControlKind::HotKeyBox, CreateHotKeyBox},
};

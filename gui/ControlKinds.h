#pragma once
#include <windows.h>

// The numbers that controls, layouts and clients meet at: control kinds, style bits, property ids, command ids
// and the timer ids a control and a skinned window keep for themselves. Never renumber: layouts and other modules
// store these values.

// What ISkinWindow::CreateControl and IGuiManager::RegisterControlKind take.
namespace ControlKind {
enum : int {
    PushButton = 1,
    ImageBox = 2,
    EditBox = 3,
    HtmlView = 4,
    CheckBox = 5,
    RadioButton = 6,
    ListBox = 7,
    Label = 8,
    MenuBox = 9,
    Slider = 10,
    ScrollBar = 11,
    PageHost = 12,
    HotKeyBox = 13,
    MapControl = 224,      // registered by the Veve mini-map
    PageIndicator = 315,   // registered by the Strip
};
}  // namespace ControlKind

// IGuiControl::SetStyle bits.
namespace ControlStyle {
enum : int {
    KeepSize = 0x01,         // an anchored edge that moves drags the opposite edge by the same amount
    NoPaint = 0x02,          // paint and erase-background messages get the default processing
    SwallowEnterEsc = 0x04,  // the characters Enter and Escape are swallowed
    Border = 0x08,           // a one-pixel border; the content is inset by 1
    ImageMode = 0x10,        // the button kinds draw skin images
    TabStop = 0x20,
    ParentBackground = 0x40, // the parent's background is painted under the content
    VScrollBar = 0x80,       // a companion vertical scroll bar, 16 pixels wide, at the right edge
};
}  // namespace ControlStyle

// Property ids of the built-in kinds (IGuiControl::SetProperty / GetProperty). Each kind answers only its own ids.
// Kinds 224 and 315 number their own properties from 1.
namespace ControlProperty {
enum : int {
    ButtonImage1 = 1,        // kinds 1, 5, 6: the three button images, by skin image id
    ButtonImage2 = 2,
    ButtonImage3 = 3,
    Image = 4,               // kind 2: the image, by skin image id
    Address = 5,             // kind 4: set the address (const char*); get copies it into a char[2084]
    Checked = 6,             // kind 5: 0 or 1
    RadioChecked = 7,        // kind 6: 0 or 1; checking one unchecks the others of its group
    TextFormat = 8,          // kind 8: text format flags
    Latched = 9,             // kinds 1, 5, 6: 0 or 1
    TextColor = 10,          // kind 8: text colour, by skin colour id
    SliderValue = 11,        // kind 10
    SliderMinimum = 12,
    SliderMaximum = 13,
    ScrollPosition = 14,     // kind 11
    ScrollRange = 15,
    ScrollPage = 16,
    Suggestions = 17,        // kind 3: an IObjectList of ITextItem
    Page = 18,               // kind 12: the ISkinWindow shown in the page host
    HotKey = 19,             // kind 13: the hot key in the system hot-key control's word form
};
}  // namespace ControlProperty

// The buffer that ControlProperty::Address is read into.
constexpr int kAddressBufferSize = 2084;

// Commands of the list box (IGuiControl::Command with cmd, a, b).
namespace ListBoxCommand {
enum : int {
    AddItem = 1,             // a text, b data: the new id
    RemoveItem = 2,          // a id
    GetItemId = 3,           // a index
    GetItemIndex = 4,        // a id
    GetItemData = 5,         // a id
    Clear = 6,
    GetCount = 7,
    SetItemText = 8,         // a id, b text: the item's data
    GetVisibleRowCount = 9,
    GetLastVisible = 10,
    GetFirstVisible = 11,
    GetSelection = 12,
    Select = 13,             // a id, -1 clears
    AddColumn = 17,          // a ListBoxColumnInfo*
    RemoveColumn = 18,       // a index
    SetColumn = 19,          // a index, b ListBoxColumnInfo*
};
}  // namespace ListBoxCommand

namespace HtmlViewCommand {
enum : int { GetBrowser = 14 };  // the IWebBrowserHost* of the view (borrowed)
}
namespace EditBoxCommand {
enum : int { ShowSuggestions = 15 };
}
namespace HotKeyBoxCommand {
enum : int { SetRules = 16 };  // a and b go to the system hot-key control as its rules for invalid combinations
}

// The record that ListBoxCommand::AddColumn and SetColumn take by pointer; the text is copied.
struct ListBoxColumnInfo {
    int width;
    const char* text;
};

// Window timers: ids below kClientTimerBase belong to the library; a client's timer n runs as n + kClientTimerBase.
constexpr int kClientTimerBase = 10000;
constexpr int kTimerFade = 1;         // a skinned window's fade, every 30 ms
constexpr int kTimerSlide = 2;        // a skinned window's slide, at the system's shortest period
constexpr int kTimerHoverFade = 1000; // a control's hover fade, every 30 ms
constexpr int kTimerFocusFade = 1001; // a control's focus fade, every 30 ms

// Flags of IGuiManager::CreateWindow and ISkinWindow::SetStyle.
namespace SkinWindowStyle {
enum : int {
    CloseDestroys = 1,  // WM_CLOSE destroys the window
    DropShadow = 2,
    TaskBar = 4,        // a window with a task-bar button
};
}  // namespace SkinWindowStyle

// Show effects of ISkinWindow::SetShowEffect and MenuStyle::showEffect.
namespace ShowEffect {
enum : int { None = 0, Fade = 1, Slide = 2 };
}

// The two private bits of IGuiManager::DrawText's format, passed on to the system with the rest.
constexpr unsigned kDrawTextEllipsis = 0x400000;  // cut with three dots when the text is too wide
constexpr unsigned kDrawTextShadow = 0x800000;    // a black copy 2 pixels right and down underneath

// Ids that the library gives to the companion scroll bars it makes (ControlStyle::VScrollBar): the first one free
// in the window. Layouts and clients use ids below this range.
constexpr int kCompanionIdFirst = 0xFF00;
constexpr int kCompanionIdLast = 0xFFFE;

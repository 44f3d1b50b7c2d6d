#pragma once
#include <windows.h>

// Every resource id the modules ask the package for, with what it must be, and the skin ids and layout controls
// they look up. The package's description must hold all of them: a test reads it against these tables.
namespace resource_ids {

enum class Kind { Skin, Image, File, Page, Layout };

struct Resource {
    int id;
    Kind kind;
    int flags;  // for images: the load flags the caller uses
};

constexpr int kSkin = 129;
constexpr int kSplash = 200;
constexpr int kBusyIcon = 201;
constexpr int kShadowPattern = 205;
constexpr int kAboutPage = 213;
constexpr int kTutorialPage = 214;

constexpr Resource kResources[] = {
    {129, Kind::Skin, 0},
    {200, Kind::Image, 3}, {201, Kind::Image, 3},                                // splash, busy icon
    {203, Kind::Image, 0}, {204, Kind::Image, 0},                                // the Veve View's arrows
    {205, Kind::Image, 3},                                                       // shadow pattern
    {206, Kind::Image, 3}, {207, Kind::Image, 3}, {208, Kind::Image, 3},         // the dial's six looks
    {209, Kind::Image, 3}, {210, Kind::Image, 3}, {211, Kind::Image, 3},
    {212, Kind::Image, 3},                                                       // the dial's popup
    {213, Kind::Page, 0}, {214, Kind::Page, 0},                                  // About, tutorial
    {197, Kind::File, 0},                                                        // the search icon
    {217, Kind::Page, 0}, {218, Kind::Page, 0}, {219, Kind::Page, 0},            // fetching, no results, banner
    {220, Kind::File, 0}, {221, Kind::File, 0},                                  // parts of the results page
    {222, Kind::Layout, 0}, {238, Kind::Layout, 0}, {242, Kind::Layout, 0}, {244, Kind::Layout, 0},
    {248, Kind::Layout, 0}, {252, Kind::Layout, 0}, {261, Kind::Layout, 0}, {268, Kind::Layout, 0},
    {278, Kind::Layout, 0}, {295, Kind::Layout, 0}, {303, Kind::Layout, 0}, {309, Kind::Layout, 0},
    {323, Kind::Layout, 0}, {326, Kind::Layout, 0}, {330, Kind::Layout, 0},
};

// Skin 129.
constexpr int kSkinColours[] = {0, 1, 2, 4, 5, 9, 10, 11, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141};
constexpr int kSkinFonts[] = {0, 146};
constexpr int kSkinImages[] = {0, 1, 2, 3, 4, 5, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196};

// Control kinds as the layouts store them.
enum ControlKindId {
    kPushButton = 1, kImageBox = 2, kEditBox = 3, kHtmlView = 4, kCheckBox = 5, kRadioButton = 6, kListBox = 7,
    kLabel = 8, kSlider = 10, kPageHost = 12, kHotKeyBox = 13, kMap = 224, kPageIndicator = 315,
    kAnyKind = -1,
};

struct LayoutControl {
    int layout;
    int control;
    int kind;
};

constexpr LayoutControl kLayoutControls[] = {
    // The strip.
    {222, 223, kMap}, {222, 225, kLabel}, {222, 226, kPushButton}, {222, 227, kPushButton},
    {222, 228, kPushButton}, {222, 229, kPushButton}, {222, 230, kPushButton}, {222, 231, kPushButton},
    {222, 232, kPushButton}, {222, 233, kPushButton}, {222, 234, kPushButton}, {222, 235, kPushButton},
    {222, 236, kEditBox}, {222, 237, kPushButton},
    // Open, Save (with its two steps) and Mail panels.
    {238, 240, kListBox}, {238, 226, kPushButton}, {238, 234, kPushButton}, {238, 241, kPushButton},
    {242, 243, kPageHost}, {242, 234, kPushButton}, {242, 241, kPushButton},
    {244, 240, kListBox}, {244, 225, kEditBox}, {244, 245, kCheckBox}, {244, 227, kPushButton},
    {244, 246, kPushButton}, {244, 247, kPushButton},
    {248, 249, kPushButton}, {248, 250, kPushButton}, {248, 251, kPushButton},
    {323, 324, kPushButton}, {323, 325, kPushButton}, {323, 234, kPushButton}, {323, 241, kPushButton},
    // The settings panel and its five pages.
    {303, 306, kListBox}, {303, 307, kPageHost}, {303, 308, kImageBox}, {303, 304, kPushButton},
    {303, 305, kPushButton}, {303, 241, kPushButton},
    {295, 296, kCheckBox}, {295, 297, kSlider}, {295, 298, kCheckBox}, {295, 299, kSlider}, {295, 300, kCheckBox},
    {295, 301, kCheckBox}, {295, 302, kSlider},
    {278, 279, kCheckBox}, {278, 280, kCheckBox}, {278, 281, kCheckBox}, {278, 282, kSlider}, {278, 283, kSlider},
    {278, 284, kCheckBox}, {278, 285, kCheckBox}, {278, 286, kRadioButton}, {278, 290, kCheckBox},
    {278, 291, kRadioButton},
    {268, 269, kSlider}, {268, 270, kSlider}, {268, 271, kCheckBox}, {268, 272, kSlider}, {268, 273, kSlider},
    {268, 274, kCheckBox}, {268, 275, kCheckBox}, {268, 276, kCheckBox}, {268, 277, kPushButton},
    {261, 262, kHotKeyBox}, {261, 263, kHotKeyBox}, {261, 264, kHotKeyBox}, {261, 265, kHotKeyBox},
    {261, 266, kHotKeyBox}, {261, 267, kHotKeyBox},
    {252, 253, kCheckBox}, {252, 254, kRadioButton},
    // The search panel.
    {309, 236, kEditBox}, {309, 237, kPushButton}, {309, 310, kPushButton}, {309, 311, kPushButton},
    {309, 312, kPushButton}, {309, 313, kPushButton}, {309, 314, kPageIndicator}, {309, 316, kAnyKind},
    {309, 317, kHtmlView}, {309, 318, kAnyKind}, {309, 319, kHtmlView}, {309, 320, kLabel},
    {309, 321, kHtmlView},
    // The web page panel and the mini-map's hover popup.
    {326, 327, kHtmlView}, {326, 328, kPushButton}, {326, 234, kPushButton}, {326, 241, kPushButton},
    {330, 331, kLabel}, {330, 234, kPushButton}, {330, 332, kPushButton}, {330, 333, kPushButton},
    {330, 334, kPushButton},
};

// Radio groups of the settings pages: the tags of a group's radios are the values they stand for.
struct RadioTags {
    int layout;
    int firstControl;
    const char* tags[6];
};
constexpr RadioTags kRadioGroups[] = {
    {278, 286, {"0", "1", "2"}},                          // ExpDir: automatic, right, left
    {278, 291, {"0.063", "0.125", "0.250", "0.500"}},     // NoAddToVeveArea
    {252, 254, {"1", "2", "3", "4", "5", "6"}},           // the dial's looks
};

}  // namespace resource_ids

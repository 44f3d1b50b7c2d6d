#pragma once
#include <windows.h>

#include "IGuiManager.h"

// The 13 control kinds the manager registers at construction, in registration order.
struct BuiltInKind {
    int kind;
    ControlCreator creator;
};

constexpr int kBuiltInKindCount = 13;
extern const BuiltInKind kBuiltInKinds[kBuiltInKindCount];

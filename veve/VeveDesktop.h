#pragma once
#include <windows.h>

#include "veve/VeveParts.h"

class VeveComponent;

// The desktop placeholder window "Marrowins Desktop Window": an invisible, transparent window that holds the
// bare desktop's place on the Veve. Null when its window cannot be made.
IVeveDesktop* NewVeveDesktop(VeveComponent* component);

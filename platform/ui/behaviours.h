// The standard control classes' behaviours (one file per control), for the window registry.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/window_state.h"

namespace ui {

// The behaviour of a standard control class, or null when the name is not one; sets the class style.
std::unique_ptr<Behaviour> MakeControlBehaviour(const std::wstring& className, UINT* classStyle);

std::unique_ptr<Behaviour> MakeButtonBehaviour();
std::unique_ptr<Behaviour> MakeStaticBehaviour();

}  // namespace ui

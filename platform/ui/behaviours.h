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
std::unique_ptr<Behaviour> MakeEditBehaviour();
std::unique_ptr<Behaviour> MakeComboBoxBehaviour();
std::unique_ptr<Behaviour> MakeListBoxBehaviour();
std::unique_ptr<Behaviour> MakeHeaderBehaviour();
std::unique_ptr<Behaviour> MakeListViewBehaviour();
std::unique_ptr<Behaviour> MakeTreeViewBehaviour();
std::unique_ptr<Behaviour> MakeSliderBehaviour();
std::unique_ptr<Behaviour> MakeProgressBehaviour();
std::unique_ptr<Behaviour> MakeDateTimeBehaviour();
std::unique_ptr<Behaviour> MakeScrollBarBehaviour();
std::unique_ptr<Behaviour> MakeToolTipBehaviour();
std::unique_ptr<Behaviour> MakeTabBehaviour();
std::unique_ptr<Behaviour> MakeIpAddressBehaviour();

}  // namespace ui

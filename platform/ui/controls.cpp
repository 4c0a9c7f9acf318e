// The table of standard control classes.
#include "platform/ui/behaviours.h"

namespace ui {

std::unique_ptr<Behaviour> MakeControlBehaviour(const std::wstring& name, UINT* classStyle) {
  if (name == L"Button") {
    *classStyle = CS_DBLCLKS | CS_PARENTDC;
    return MakeButtonBehaviour();
  }
  if (name == L"Static") return MakeStaticBehaviour();
  return nullptr;
}

}  // namespace ui

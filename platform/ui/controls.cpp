// The table of standard control classes.
#include "platform/ui/behaviours.h"

namespace ui {

// Turns a window class name into a new behaviour object owned by the caller, or null when the name
// is not one of the standard controls. Names are compared exactly, including case. classStyle must
// point to a valid UINT that already holds the caller's default, because only some branches
// overwrite it: "Button", for example, sets it, while "Edit" and an unknown name leave it as it
// was.
std::unique_ptr<Behaviour> MakeControlBehaviour(const std::wstring& name, UINT* classStyle) {
  if (name == L"Button") {
    *classStyle = CS_DBLCLKS | CS_PARENTDC;
    return MakeButtonBehaviour();
  }
  if (name == L"Static") return MakeStaticBehaviour();
  if (name == L"Edit") return MakeEditBehaviour();
  if (name == L"ComboBox") return MakeComboBoxBehaviour();
  if (name == L"ListBox") {
    *classStyle = CS_DBLCLKS;
    return MakeListBoxBehaviour();
  }
  if (name == L"SysHeader32") {
    *classStyle = CS_DBLCLKS;
    return MakeHeaderBehaviour();
  }
  if (name == L"SysListView32") {
    *classStyle = CS_DBLCLKS;
    return MakeListViewBehaviour();
  }
  if (name == L"SysTreeView32") {
    *classStyle = CS_DBLCLKS;
    return MakeTreeViewBehaviour();
  }
  if (name == L"msctls_trackbar32") return MakeSliderBehaviour();
  if (name == L"msctls_progress32") return MakeProgressBehaviour();
  if (name == L"SysDateTimePick32") return MakeDateTimeBehaviour();
  if (name == L"ScrollBar") return MakeScrollBarBehaviour();
  if (name == L"tooltips_class32") return MakeToolTipBehaviour();
  if (name == L"SysTabControl32") return MakeTabBehaviour();
  if (name == L"SysIPAddress32") return MakeIpAddressBehaviour();
  return nullptr;
}

}  // namespace ui

/*
 * Moves the temperature compensation block between the camera and four controls. ApplyReply puts a
 * reply's attributes into two number edits and two switch combos, and OnSave sends the body that
 * CollectBody builds from the same controls. Both directions use the limits in kTemperature and
 * kCorrection, so an edit shows and sends a value within the same range.
 */
#include "client/devices/pages/AICfgCompensateDlg.h"

#include "client/devices/TempConfigModel.h"
#include "platform/ui/combobox.h"
#include "resources/resource.h"

namespace {

constexpr ConfigField kTemperature{"Temperature", -500, 1000, 0};
constexpr ConfigField kCorrection{"CorrectionTemper", -500, 500, 0};

}  // namespace

IMPLEMENT_DYNAMIC(CAICfgCompensateDlg, CTempConfigPage)

BEGIN_MESSAGE_MAP(CAICfgCompensateDlg, CTempConfigPage)
  ON_BN_CLICKED(IDC_COMPENSATE_SAVE, OnSave)
END_MESSAGE_MAP()

CAICfgCompensateDlg::CAICfgCompensateDlg(CWnd* parent, const wchar_t* language)
    : CTempConfigPage(IDD_AICFGCOMPENSATE_DLG, parent, language, kGetCommand, kSetCommand) {}

CAICfgCompensateDlg::~CAICfgCompensateDlg() = default;

int CAICfgCompensateDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  // ApplyReply selects entries by index, so the combos have to be filled before a reply can show
  // in them.
  for (int id : {IDC_CMB_DISENABLE, IDC_CMB_ENVENABLE}) FillSwitchCombo(id);
  SetItemText(IDC_COMPENSATE_DISTANCE_NAME, "IDC__COMPENSTATE_DITANCE_NAME", L"启用距离温度补偿");
  SetItemText(IDC_COMPENSATE_TEMP_NAME, "IDC__COMPENSTATE_TEMP_NAME", L"启用环境温度补偿");
  SetItemText(IDC_COMPENSATE_ENVTEMP_NAME, "IDC__COMPENSTATE_ENVTEPM_NAME", L"当前环境温度");
  SetItemText(IDC_COMPENSATE_SAVE, "IDC__COMPENSTATE_SAVE", L"保存");
  SetItemText(IDC_COMPENSATE_GROUP, "IDC__COMPENSTATE_GROUP", L"温度补偿配置");
  SetItemText(IDC_COMPENSATE_ADDVAL_NAME, "IDC_COMPENSTATE_TEMPADDVAL_NAME", L"温度补偿值(-50-50)");
  return 0;
}

void CAICfgCompensateDlg::ApplyReply(const std::map<std::string, std::string>& attributes) {
  const std::pair<int, ConfigField> numbers[] = {{IDC_EDIT_ENVTEMP, kTemperature}, {IDC_EDIT_CORRECTTEMP, kCorrection}};
  for (const auto& [id, field] : numbers) {
    // The fallback for a missing attribute is clamped like a received value: a Temperature of 1200
    // shows as 1000, an absent one as 0.
    SetDlgItemInt(id, ClampValue(ConfigValue(attributes, field.name, field.missing), field.minimum, field.maximum),
                  TRUE);
  }
  // The attribute's value is itself the combo index, and a missing attribute selects entry 0.
  SendDlgItemMessage(IDC_CMB_DISENABLE, CB_SETCURSEL, static_cast<WPARAM>(ConfigValue(attributes, "DisEnable", 0)));
  SendDlgItemMessage(IDC_CMB_ENVENABLE, CB_SETCURSEL, static_cast<WPARAM>(ConfigValue(attributes, "EnvEnable", 0)));
}

std::string CAICfgCompensateDlg::CollectBody() {
  const int temperature = ClampDlgItemInt(this, IDC_EDIT_ENVTEMP, kTemperature.minimum, kTemperature.maximum);
  const int correction = ClampDlgItemInt(this, IDC_EDIT_CORRECTTEMP, kCorrection.minimum, kCorrection.maximum);
  // The index goes out as the switch value, the reverse of ApplyReply, so reordering the combo
  // entries would change what is sent.
  const int distance = static_cast<int>(SendDlgItemMessage(IDC_CMB_DISENABLE, CB_GETCURSEL));
  const int environment = static_cast<int>(SendDlgItemMessage(IDC_CMB_ENVENABLE, CB_GETCURSEL));
  return BuildConfigBody("AICompensate", {{"Temperature", temperature},
                                          {"DisEnable", distance},
                                          {"EnvEnable", environment},
                                          {"CorrectionTemper", correction}});
}

void CAICfgCompensateDlg::OnSave() { SendBlock(CollectBody()); }

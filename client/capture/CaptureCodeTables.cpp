/*
 * Holds the fixed code lists for vehicle and plate attributes and copies them, as texts in the
 * caller's language, into the maps of a CAPTURE_CODE_TABLES. Each list entry carries a language
 * key and a Chinese text, and both go to CLang::GetText. Filling replaces a table's whole content,
 * so it can be repeated after a change of language.
 */
#include "client/capture/CaptureCodeTables.h"

#include "core/Lang.h"

namespace {

struct CodeText {
  int code;
  const char* key;
  const wchar_t* text;
};

const CodeText kVehicleClasses[] = {{0, "AIPVF_PVFTYPE_NAME_0", L"机动车"}, {1, "AIPVF_PVFTYPE_NAME_1", L"非机动车"}};

const CodeText kMotorVehicleTypes[] = {
    {0, "AIPVF_CYCLETYPE_NAME_0", L"未知"},   {1, "AIPVF_CYCLETYPE_NAME_1", L"小轿车"},
    {2, "AIPVF_CYCLETYPE_NAME_2", L"SUV"},    {3, "AIPVF_CYCLETYPE_NAME_3", L"面包车"},
    {4, "AIPVF_CYCLETYPE_NAME_4", L"中巴车和大巴车"}, {5, "AIPVF_CYCLETYPE_NAME_5", L"皮卡"},
    {6, "AIPVF_CYCLETYPE_NAME_6", L"卡车"}};

// Keys of their own: the motor vehicles' keys of the same codes name other vehicles.
const CodeText kNonMotorVehicleTypes[] = {
    {0, "AIPVF_NONMOTORTYPE_NAME_0", L"未知"},   {1, "AIPVF_NONMOTORTYPE_NAME_1", L"自行车"},
    {2, "AIPVF_NONMOTORTYPE_NAME_2", L"电动车"}, {3, "AIPVF_NONMOTORTYPE_NAME_3", L"摩托车"},
    {4, "AIPVF_NONMOTORTYPE_NAME_4", L"三轮车"}};

// Plate and body colours are numbered differently: code 1 is yellow here but black in kBodyColors,
// so a code must be looked up in its own table.
const CodeText kPlateColors[] = {
    {0, "AIPVF_COLORTYPE_NAME_0", L"蓝色"}, {1, "AIPVF_COLORTYPE_NAME_1", L"黄色"},
    {2, "AIPVF_COLORTYPE_NAME_2", L"黑色"}, {3, "AIPVF_COLORTYPE_NAME_3", L"白色"},
    {4, "AIPVF_COLORTYPE_NAME_4", L"绿色"}, {5, "AIPVF_COLORTYPE_NAME_5", L"红色"},
    {6, "AIPVF_COLORTYPE_NAME_6", L"灰色"}, {7, "AIPVF_COLORTYPE_NAME_7", L"紫色"},
    {8, "AIPVF_COLORTYPE_NAME_8", L"粉色"}, {9, "AIPVF_COLORTYPE_NAME_9", L"棕色"},
    {10, "AIPVF_COLORTYPE_NAME_10", L"青色"}};

// Code 0 already reads as unknown here, unlike in the plate colours, where 0 is blue.
const CodeText kBodyColors[] = {
    {0, "AIPVF_PAINTCOLOR_NAME_0", L"未知"},     {1, "AIPVF_PAINTCOLOR_NAME_1", L"黑色"},
    {2, "AIPVF_PAINTCOLOR_NAME_2", L"白色"},     {3, "AIPVF_PAINTCOLOR_NAME_3", L"灰色"},
    {4, "AIPVF_PAINTCOLOR_NAME_4", L"红色"},     {5, "AIPVF_PAINTCOLOR_NAME_5", L"橙色"},
    {6, "AIPVF_PAINTCOLOR_NAME_6", L"黄色"},     {7, "AIPVF_PAINTCOLOR_NAME_7", L"绿色"},
    {8, "AIPVF_PAINTCOLOR_NAME_8", L"深蓝色"},   {9, "AIPVF_PAINTCOLOR_NAME_9", L"浅蓝色"},
    {10, "AIPVF_PAINTCOLOR_NAME_10", L"紫色"},   {11, "AIPVF_PAINTCOLOR_NAME_11", L"粉红色"},
    {12, "AIPVF_PAINTCOLOR_NAME_12", L"棕色"},   {13, "AIPVF_PAINTCOLOR_NAME_13", L"多种色"}};

template <size_t N>
void Fill(CLang& lang, CaptureCodeTable& table, const CodeText (&entries)[N], bool slash) {
  // Also removes the empty entries that look-ups of unlisted codes have left behind.
  table.clear();
  if (slash) table[-1] = L"/";
  for (const CodeText& entry : entries) table[entry.code] = lang.GetText(entry.key, entry.text);
}

}  // namespace

void FillCaptureCodeTables(CLang& lang, CAPTURE_CODE_TABLES& tables, bool slashForUnknown) {
  Fill(lang, tables.VehicleClassNames, kVehicleClasses, slashForUnknown);
  Fill(lang, tables.MotorVehicleTypeNames, kMotorVehicleTypes, slashForUnknown);
  Fill(lang, tables.NonMotorVehicleTypeNames, kNonMotorVehicleTypes, slashForUnknown);
  Fill(lang, tables.PlateColorNames, kPlateColors, slashForUnknown);
  // Fixed to false, so -1 has no entry among the body colours whatever the caller passes.
  Fill(lang, tables.BodyColorNames, kBodyColors, false);
}

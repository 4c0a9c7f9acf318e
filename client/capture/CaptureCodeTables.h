// The texts of the attribute codes that cameras report with vehicle and plate captures: vehicle class
// (Vehicle_cycle), motor and non-motor vehicle types (Vehicle_type), body colour (Vehicle_color) and plate
// colour (Plate_color). Each page that shows them holds its own copy and fills it in its text-loading hook, so
// the texts follow the page's language. A look-up of a code a table does not hold gives an empty text and
// leaves an empty entry behind (std::map's operator[]).
#pragma once

#include <map>

#include "platform/win/cstring.h"

class CLang;

typedef std::map<int, CString> CaptureCodeTable;

struct CAPTURE_CODE_TABLES {
  CaptureCodeTable VehicleClassNames;
  CaptureCodeTable MotorVehicleTypeNames;
  CaptureCodeTable NonMotorVehicleTypeNames;
  CaptureCodeTable PlateColorNames;
  CaptureCodeTable BodyColorNames;
};

// Fills the five tables in the language of `lang`. With slashForUnknown (the live capture view) the code -1
// reads "/" in every table but the body colours; the record query enters no -1 and tests it in its cells.
void FillCaptureCodeTables(CLang& lang, CAPTURE_CODE_TABLES& tables, bool slashForUnknown);

// The pictures of the main pages' tab strips: positions in the strip's image list, which every main page fills
// from the same seven icons of the program's resources, in this order (CMainTabBaseDlg::BuildTabImages).
#pragma once

enum TabIcon : int {
  kTabIconCamera,       // cameras, their pictures and tools
  kTabIconFace,         // faces, staff, visitors and users
  kTabIconRecords,      // records, logs, reports and backups
  kTabIconSettings,     // settings and rules
  kTabIconSchedule,     // plans, meetings and days
  kTabIconGroup,        // groups, departments and rooms
  kTabIconTemperature,  // temperature screening and its calibration
  kTabIconCount
};

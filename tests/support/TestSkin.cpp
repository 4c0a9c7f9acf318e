/*
 * Prepares a test program to run Qt without a display and, on request, points it at the test skin.
 */
#include "tests/support/TestSkin.h"

#include <cstdlib>

#include "core/Globals.h"
#include "core/Lang.h"
#include "platform/ui/app.h"

namespace telvane::test {

void UseHeadlessUi() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a platform the environment names is kept
  ui::EnsureApplication();
}

bool UseTestSkin(LanguageTable table) {
  UseHeadlessUi();
  // File names can be appended directly, hence the slash.
  g_strSkinDir = CString(TELVANE_TEST_SKIN_DIR) + L"/";
  if (table == LanguageTable::kLeave) return true;
  return CLang::LoadLangXml(TELVANE_TEST_SKIN_DIR "/lang.xml") == 0;
}

}  // namespace telvane::test

// The headless UI of a test program with the build tree's skin: the offscreen Qt application, the skin folder
// as the program's skin folder, and its language table. The program-level set-up (rights, "ui.xml" switches,
// organ and device rows) is in ProgramEnv.h.
//
//   static void SetUpTestSuite() { telvane::test::UseTestSkin(); }
//
// Linking telvane_testskin also defines TELVANE_TEST_SKIN_DIR (the skin folder, without the final slash) and
// TELVANE_GALLERY_DIR (where gallery pictures go) and builds the skin before the test program.
#pragma once

namespace telvane::test {

// Whether UseTestSkin loads the skin's language table too.
enum class LanguageTable { kLoad, kLeave };

// The offscreen Qt application (created once), without a skin.
void UseHeadlessUi();

// The headless UI, the skin folder as g_strSkinDir and, unless told otherwise, the skin's "lang.xml" as the
// language table. False when the language table was asked for and did not load.
bool UseTestSkin(LanguageTable table = LanguageTable::kLoad);

}  // namespace telvane::test

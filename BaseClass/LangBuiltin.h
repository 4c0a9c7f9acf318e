// The program's own copy of the language table, for a start whose skin table is missing or broken.
#pragma once

// Replaces the language document with the program's built-in table (the resource "LANG.XML" through the window
// host, installed before: InstallLangWindowHost): kLangXmlLoaded, or kLangXmlUnreadable when there is no host or
// no readable copy (nothing changes then).
int LoadBuiltinLangTable();

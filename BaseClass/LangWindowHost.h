// The window side of CLang on platform/ui: fonts, control texts and message boxes. Installed once, before the
// first dialog exists (TBaseDialog's constructor makes sure of it).
#pragma once

void InstallLangWindowHost();

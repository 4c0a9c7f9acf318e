// Locale information: the user-default locale's values the program reads. Only LOCALE_IFIRSTDAYOFWEEK is kept:
// a digit "0" (Monday) to "6" (Sunday). It starts as the digit in TELVANE_FIRST_DAY_OF_WEEK, else "0", the value
// of the Chinese locales the program was made for; SetLocaleInfo changes it for the rest of the run (tests
// choose Monday or Sunday this way).
#pragma once

#include "platform/win/time.h"
#include "platform/win/types.h"

typedef DWORD LCTYPE;
#define LOCALE_IFIRSTDAYOFWEEK 0x0000100Cu

// The number of characters written, with the terminator (with size 0: needed); 0 for another value or a buffer
// too small (the last error tells which).
int GetLocaleInfo(LCID locale, LCTYPE type, LPWSTR buffer, int size);
// FALSE for another value or a text that is not one digit from "0" to "6".
BOOL SetLocaleInfo(LCID locale, LCTYPE type, LPCWSTR value);

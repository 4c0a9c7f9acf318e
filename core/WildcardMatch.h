// Search-box matching of device names: a pattern with up to two '*' wildcards, letters without regard to
// case, and a Latin letter that also matches a Chinese character whose pinyin begins with it.
#pragma once

#include <string>

// True when the text matches the pattern. The last two arguments are accepted for the callers' sake and not
// used (the device panel passes 0 and '*').
bool WildcardMatch(const wchar_t* text, const wchar_t* pattern, int reserved = 0, int wildcard = '*');

// True when both have the same number of characters and each text character matches the pattern's
// character at the same place.
bool MbcsCompare(const wchar_t* text, const wchar_t* pattern);

// The number of characters of a text, and its first n characters (the whole text when n is not smaller).
int MbcsLength(const wchar_t* text);
std::wstring MbcsLeft(const wchar_t* text, int n);

// The player's language for the game's texts. Every text file is authored in English and named `<name>_en`; a
// translation sits beside it as `<name>_<language>`, the language taken from the "Language" preference
// (default "en"). Whatever a translation lacks, the English file supplies.
#pragma once
#include <string>

namespace bw {

constexpr const char* LanguagePrefsKey = "Language";

// The translation to read for `englishPath` ("text/hints_en" -> "text/hints_de" for a German player), whether
// the file exists or not; empty when the player reads English, when `englishPath` is not named `..._en`, or
// when the stored language is not a plain run of letters (it never reaches another folder).
std::string TranslatedTextPath(const std::string& englishPath);

// Whether a text file `path` (without its ".txt") is there to be read.
bool TextFileExists(const std::string& path);

}  // namespace bw

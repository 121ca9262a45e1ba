// The translated text files' names.
#include "game/presentation/Language.h"

#include <algorithm>
#include <cctype>

#include "engine/core/PlayerPrefs.h"
#include "engine/core/Resources.h"

namespace bw {

// Builds the name of a translated text file from the English one and the stored language, and
// tells whether a text resource exists. The last two letters of the English name are cut and the
// language is put in their place.
std::string TranslatedTextPath(const std::string& englishPath) {
    const std::string language = PlayerPrefs::GetString(LanguagePrefsKey, "en");
    if (language.empty() || language == "en" || !englishPath.ends_with("_en")) return {};
    if (!std::all_of(language.begin(), language.end(), [](char c) { return std::isalpha((unsigned char)c) != 0; }))
        return {};
    return englishPath.substr(0, englishPath.size() - 2) + language;
}

bool TextFileExists(const std::string& path) { return Resources::Resolve(path + ".txt").has_value(); }

}  // namespace bw

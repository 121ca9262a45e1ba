// The menu's, the options board's and the exit prompt's words, read from the text file "text/ui_en" (one
// label a line: the key, then the text) or its translation for the "Language" preference. Code and scenes
// name labels by key, so a translation is one file and no scene.
#pragma once
#include <string>
#include <string_view>

#include "engine/core/Behaviour.h"
#include "engine/core/Reflection.h"

namespace bw {

class ContentCheck;

namespace UiText {
inline constexpr const char* File = "text/ui_en";

// The text of `key`. A key the file lacks logs the file and the key (once) and comes back as the key itself,
// so the board shows what is missing instead of an empty row.
std::string Get(std::string_view key);
bool Has(std::string_view key);
// Content check of a field holding a key: fails when the file lacks it.
void Check(const Component& c, std::string_view field, const std::string& key, ContentCheck& check);
// Forgets the file read, so the next look-up reads it again (a test's new content root, a new language).
void Reload();
}  // namespace UiText

// Sets its object's TextMesh from a label of the text file when it wakes: the menu's fixed words.
class UiLabel : public Behaviour {
    BW_COMPONENT(UiLabel, Behaviour)
public:
    const std::string& key() const { return _key; }
    static void CheckContent(const UiLabel& self, ContentCheck& check);
    static void DescribeFields(FieldTable& t) { t.Editor("_key", &UiLabel::_key); }

protected:
    void Awake() override;

private:
    std::string _key;
};

}  // namespace bw

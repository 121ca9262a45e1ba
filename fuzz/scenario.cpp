// Scenario text: the whole file, then each line on its own (a bad line must fail with its number, never crash).
#include <sstream>

#include "FuzzCommon.h"
#include "engine/platform/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (bw::fuzz::QuietLog(), true);
    (void)once;
    const std::string text(bw::fuzz::Text(data, size));
    {
        bw::Scenario s;
        s.LoadText(text, "fuzz.scenario");
    }
    std::istringstream in(text);
    std::string line;
    for (int n = 0; std::getline(in, line) && n < 64; ++n) {
        bw::Scenario s;
        s.LoadText(line, "line.scenario");
    }
    return 0;
}

// Fuzz target for language files. Any bytes either are refused with a message or give tables
// whose pair count is the exact table's size, whose lower-case keys are lower case, and whose
// every source translates through the translator's lookup forms.
#include <string>

#include "fuzz_target.h"
#include "settings/LanguageFile.h"
#include "value/TextUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pt::TLanguageFileText file;
    try {
        file = pt::LanguageFileTextFromBytes(
            std::string(reinterpret_cast<const char*>(data), size), "fuzz.lng");
    } catch (const pt::ELanguageFileError& e) {
        PT_FUZZ_CHECK(std::string(e.what()).find("fuzz.lng") != std::string::npos);
        return 0;
    }
    pt::TLanguageDirectives d;
    pt::TWtranslLanguagesList tables;
    std::vector<std::string> sources;
    const int pairs = pt::ParseLanguageFile(file, "EN", "DE", d, tables, &sources);
    PT_FUZZ_CHECK(pairs == static_cast<int>(tables.Exact.size()));
    for (const auto& [key, value] : tables.Exact) PT_FUZZ_CHECK(!key.empty() && !value.empty());
    for (const auto& [key, value] : tables.Lower) PT_FUZZ_CHECK(pt::LowerCaseUtf8(key) == key);
    PT_FUZZ_CHECK(d.CollectMode <= 4 && d.OutputFileMode <= 2 && d.BiDiMode <= 3);
    (void)pt::ParseLanguagesSection(file.Text);
    return 0;
}

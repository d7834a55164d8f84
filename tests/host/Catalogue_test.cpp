// `pipetask catalogue`: the documented top level in both forms, every registered function
// (counted from what the global unit holds, plus the sixteen host functions), and what
// --functions-only leaves out.
#include "Catalogue.h"

#include "script/runtime/fs_iinterpreter.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <sstream>

namespace pt::host {
namespace {

struct Registered {
    size_t functions = 0, classes = 0;
};
Registered CountGlobal() {
    Registered r;
    for (int i = 0; i < GlobalUnit()->ItemCount(); ++i) {
        TfsItem* item = GlobalUnit()->ItemAt(i);
        r.functions += dynamic_cast<TfsMethodHelper*>(item) != nullptr;
        r.classes += dynamic_cast<TfsClassVariable*>(item) != nullptr;
    }
    return r;
}

TEST(CatalogueCommandTest, JsonHasTheTopLevelAndEveryFunction) {
    const std::string text = catalogueText(true, false);
    simdjson::dom::parser parser;
    simdjson::dom::object root = parser.parse(text).get_object();
    std::vector<std::string> keys;
    for (auto field : root) keys.emplace_back(field.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Functions", "Classes", "Types", "Variables",
                                              "Constants"}));
    size_t functions = 0, host = 0;
    for (simdjson::dom::object cat : root["Functions"].get_array()) {
        const size_t n = cat["functions"].get_array().size();
        functions += n;
        if (std::string_view(cat["category"]).empty()) host = n;
    }
    const Registered r = CountGlobal();
    EXPECT_GE(host, 16u); // the test program registers a few more without a category
    EXPECT_EQ(functions, r.functions + 16);
    EXPECT_EQ(root["Classes"].get_array().size(), r.classes);
    // The test program's global unit carries the test classes: members and enumerations.
    bool thing = false;
    for (simdjson::dom::object cls : root["Classes"].get_array())
        if (std::string_view(cls["class"]) == "TTestThing = class()") {
            thing = true;
            EXPECT_EQ(std::string_view(cls["members"].get_array().at(0)),
                      "property Count: Integer");
        }
    EXPECT_TRUE(thing);
    bool mode = false;
    for (std::string_view t : root["Types"].get_array())
        mode |= t == "TTestMode: (tmFast,tmOff,tmSlow)"; // table order: by name
    EXPECT_TRUE(mode);
    // A text with quotes comes out as a valid JSON string.
    EXPECT_NE(text.find("\"Null: Variant = \""), std::string::npos);
}

TEST(CatalogueCommandTest, FunctionsOnlyAndTheTree) {
    simdjson::dom::parser parser;
    const std::string text = catalogueText(true, true);
    simdjson::dom::object root = parser.parse(text).get_object();
    for (const char* key : {"Classes", "Types", "Variables", "Constants"})
        EXPECT_EQ(root[key].get_array().size(), 0u) << key;

    std::istringstream tree(catalogueText(false, false));
    std::vector<std::string> top;
    size_t lines = 0;
    for (std::string line; std::getline(tree, line); ++lines)
        if (!line.empty() && line[0] != ' ') top.push_back(line);
    EXPECT_EQ(
        top, (std::vector<std::string>{"Functions", "Classes", "Types", "Variables", "Constants"}));
    EXPECT_GT(lines, CountGlobal().functions + 16);
}

} // namespace
} // namespace pt::host

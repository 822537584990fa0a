/*
 * Checks the readers that take one key out of a command's JSON args. The optional number reader
 * treats a missing key and null alike and refuses other types, while the required bool reader
 * refuses missing, null and wrongly typed values. The errors name the key, and the bool reader's
 * errors also name the command.
 */
#include "platform/core/args.hpp"

#include <gtest/gtest.h>

using quillane::Json;
namespace args = quillane::args;

TEST(Args, OptionalNumberAcceptsNumbersAndTreatsNullAsMissing) {
    struct Case {
        const char* args;
        std::optional<double> expected;
        bool ok;
    };
    const Case cases[] = {
        {R"({})", std::nullopt, true},
        {R"({"offsetX": null})", std::nullopt, true},
        {R"({"offsetX": 3})", 3.0, true},
        {R"({"offsetX": -8.5})", -8.5, true},
        {R"({"offsetX": "3"})", std::nullopt, false},
        {R"({"offsetX": true})", std::nullopt, false},
        {R"({"offsetX": [1]})", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Each case parses its own args text; on failure only the backquoted key is checked, not
        // the rest of the message.
        auto got = args::optional_number(Json::parse(c.args), "offsetX", "reposition_traffic_lights");
        ASSERT_EQ(got.has_value(), c.ok) << c.args;
        if (c.ok) EXPECT_EQ(*got, c.expected) << c.args;
        else EXPECT_NE(got.error().message.find("`offsetX`"), std::string::npos);
    }
}

TEST(Args, RequiredBoolRefusesMissingNullAndOtherTypes) {
    EXPECT_EQ(args::required_bool(Json::parse(R"({"enabled": true})"), "enabled", "set_print_enabled"), true);
    EXPECT_EQ(args::required_bool(Json::parse(R"({"enabled": false})"), "enabled", "set_print_enabled"), false);
    // A string such as "true" or a number such as 1 counts as a wrong type here, not as a bool.
    for (const char* bad : {R"({})", R"({"enabled": null})", R"({"enabled": "true"})", R"({"enabled": 1})"}) {
        auto got = args::required_bool(Json::parse(bad), "enabled", "set_print_enabled");
        ASSERT_FALSE(got) << bad;
        EXPECT_NE(got.error().message.find("enabled"), std::string::npos);
        EXPECT_NE(got.error().message.find("set_print_enabled"), std::string::npos);
    }
}

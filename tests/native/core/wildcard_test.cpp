#include "platform/core/wildcard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillane {
namespace {

TEST(Wildcard, MatchesTheWholeTextWithStarsAndQuestionMarks) {
    struct Case {
        std::string pattern, text;
        bool matches;
    };
    const std::vector<Case> cases{
        {"main", "main", true},
        {"main", "main2", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "any label", true},
        {"m?in", "main", true},
        {"m?in", "min", false},
        {"*.md", "notes.md", true},
        {"*.md", "notes.md.bak", false},
        // Needs a step back into the star: the first "ab" is not the one that ends the match.
        {"*ab", "aab", true},
        {"a*b*c", "abxbyc", true},
        {"a*b*c", "abxbyd", false},
        {"**", "x", true},
        {"?", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_matches(c.pattern, c.text), c.matches) << '"' << c.pattern << "\" vs \"" << c.text << '"';
}

}  // namespace
}  // namespace quillane

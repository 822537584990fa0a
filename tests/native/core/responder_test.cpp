/*
 * Checks that a Responder passes only its first answer to the callback and ignores a later reject,
 * and that one destroyed without an answer sends the dropped-call error instead.
 */
#include "platform/core/invocation.hpp"

#include <gtest/gtest.h>

using namespace quillane;

TEST(Responder, AnswersOnceAndRejectsWhenDropped) {
    std::vector<Reply> seen;
    {
        Responder r([&](Reply reply) { seen.push_back(std::move(reply)); });
        r.resolve(Json(42));
        r.reject("ignored: already answered");
    }
    {
        Responder dropped([&](Reply reply) { seen.push_back(std::move(reply)); });
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::get<Json>(seen[0]), Json(42));
    EXPECT_EQ(std::get<ErrorText>(seen[1]).text, "internal error: the call was dropped");
}

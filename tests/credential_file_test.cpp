// The file format: every kind of line, the order of the checks, and what the token keeps.
#include "credential/credential_file.h"

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace vod {
namespace {

// One row of the table: a text to parse and what must come of it. A present token means that the
// parse must succeed with exactly those bytes; an absent one means that it must fail with the
// message of `failure`.
struct ParseCase {
  const char* name;
  std::string text;
  // The token expected, or the failure when absent.
  std::optional<std::string> token;
  // The default lets accepts() leave this member out; a row that expects a token never has it
  // compared.
  AuthFailure failure = AuthFailure::credential_unavailable();
};

ParseCase accepts(const char* name, std::string text, std::string token) {
  return {name, std::move(text), std::move(token)};
}

ParseCase rejects(const char* name, std::string text, AuthFailure failure) {
  return {name, std::move(text), std::nullopt, failure};
}

// GoogleTest finds this by argument-dependent lookup and prints the row's name for a failing case
// instead of the struct's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, Parses) {
  const ParseCase& c = GetParam();
  const Result<BearerToken> result = parse_credential_file(c.text);
  // Asks whether a token is expected, not whether it is empty.
  if (c.token) {
    // The streamed operand is evaluated when the assertion fails, which is just when result holds
    // a failure to read. Passing it is what allows value() on the next line.
    ASSERT_TRUE(result.ok()) << result.failure().message();
    EXPECT_EQ(result.value().view(), *c.token);
    return;
  }
  ASSERT_FALSE(result.ok()) << "token: " << result.value().view();
  EXPECT_EQ(result.failure().message(), c.failure.message());
}

// These two strings must stay above kParseCases: objects in one source file are initialized in the
// order of their definitions, and the table concatenates them while it is built. Each ends in a
// line feed, so rows can join them in either order.
const std::string kUrl = "OPENAI_BASE_URL=https://api.example.com/v1\n";
const std::string kKey = "OPENAI_API_KEY=sk-abc\n";

const AuthFailure kMalformed = AuthFailure::malformed();
const AuthFailure kUnexpected = AuthFailure::unexpected_field();
const AuthFailure kDuplicate = AuthFailure::duplicate_field();
const AuthFailure kNoUrl = AuthFailure::missing_base_url();
const AuthFailure kNoToken = AuthFailure::missing_bearer_token();

// Rows with two faults pin the order of the checks: "OTHER=" is malformed although its key is
// unknown, and a second OPENAI_API_KEY with an empty value is malformed rather than duplicate.
// Across lines the earlier fault decides, and a missing URL is reported before a missing token.
// Rows with a NUL pass an explicit length, because construction from a plain literal stops at the
// NUL: the 15 bytes of "OPENAI_API_KEY=" plus s, NUL, k and the line feed make 19.
const ParseCase kParseCases[] = {
    accepts("UrlThenKey", kUrl + kKey, "sk-abc"),
    accepts("KeyThenUrl", kKey + kUrl, "sk-abc"),
    accepts("BlankLinesAndComments", "# top\n\n" + kKey + "\n#=x\n" + kUrl + "\n", "sk-abc"),
    accepts("CrLfEndings", "# c\r\n\r\nOPENAI_BASE_URL=u\r\nOPENAI_API_KEY=sk-abc\r\n", "sk-abc"),
    accepts("NoFinalLineFeed", kUrl + "OPENAI_API_KEY=sk-abc", "sk-abc"),
    accepts("ValueKeepsEqualsSigns", kUrl + "OPENAI_API_KEY=a=b==c\n", "a=b==c"),
    accepts("ValueKeepsLeadingSpace", kUrl + "OPENAI_API_KEY= sk-abc \n", " sk-abc "),
    accepts("ValueKeepsQuotes", kUrl + "OPENAI_API_KEY=\"sk-abc\"\n", "\"sk-abc\""),
    accepts("ValueKeepsHashAndTab", kUrl + "OPENAI_API_KEY=a#b\tc\n", "a#b\tc"),
    accepts("ValueKeepsUtf8", kUrl + "OPENAI_API_KEY=cl\xC3\xA9\n", "cl\xC3\xA9"),
    accepts("LoneCrLineIsBlank", "\r\n" + kUrl + kKey, "sk-abc"),
    accepts("UrlValueIsNotChecked", "OPENAI_BASE_URL=not a url\n" + kKey, "sk-abc"),

    rejects("Empty", "", kNoUrl),
    rejects("OnlyBlankAndComments", "\n# a\n\r\n#b", kNoUrl),
    rejects("OnlyKey", kKey, kNoUrl),
    rejects("OnlyUrl", kUrl, kNoToken),
    rejects("SpacesOnly", kUrl + kKey + "   \n", kMalformed),
    rejects("IndentedCommentWithoutEquals", " # note\n" + kUrl + kKey, kMalformed),
    rejects("IndentedCommentWithEquals", " # a=b\n" + kUrl + kKey, kUnexpected),
    rejects("SpaceBeforeEquals", kUrl + "OPENAI_API_KEY =sk\n", kUnexpected),
    accepts("SpaceOnlyValue", kUrl + "OPENAI_API_KEY= \n", " "),
    rejects("ExportPrefix", "export OPENAI_API_KEY=sk\n" + kUrl, kUnexpected),
    rejects("LowerCaseKey", kUrl + "openai_api_key=sk\n", kUnexpected),
    rejects("KnownKeyEmptyValue", kUrl + "OPENAI_API_KEY=\n", kMalformed),
    rejects("UrlEmptyValue", "OPENAI_BASE_URL=\n" + kKey, kMalformed),
    rejects("OtherKeyEmptyValue", "OTHER=\n", kMalformed),
    rejects("OtherKey", "OTHER=1\n" + kUrl + kKey, kUnexpected),
    rejects("EqualsFirstWithValue", "=x\n", kUnexpected),
    rejects("EqualsAlone", "=\n", kMalformed),
    rejects("NoEquals", "OPENAI_API_KEY\n", kMalformed),
    rejects("NulInValue", kUrl + std::string("OPENAI_API_KEY=s\0k\n", 19), kMalformed),
    rejects("NulInKeyIsUnexpected", std::string("OPENAI_API\0KEY=sk\n", 18) + kUrl, kUnexpected),
    rejects("CrInsideValue", kUrl + "OPENAI_API_KEY=s\rk\n", kMalformed),
    rejects("LastLineEndsInCr", kUrl + "OPENAI_API_KEY=sk\r", kMalformed),
    rejects("LastLineOnlyCr", kUrl + kKey + "\r", kMalformed),
    rejects("TwoCrsBeforeLineFeed", kUrl + "OPENAI_API_KEY=sk\r\r\n", kMalformed),
    rejects("DuplicateUrl", kUrl + kKey + kUrl, kDuplicate),
    rejects("DuplicateKeySameValue", kUrl + kKey + kKey, kDuplicate),
    rejects("DuplicateKeyEmptyValue", kUrl + kKey + "OPENAI_API_KEY=\n", kMalformed),
    rejects("FirstFaultWins", "OTHER=1\n" + kUrl + kUrl, kUnexpected),
    rejects("FaultAfterBothFields", kUrl + kKey + "junk\n", kMalformed),
    rejects("UnexpectedAfterBothFields", kUrl + kKey + "X=1\n", kUnexpected),
    rejects("ByteOrderMarkBeforeComment", "\xEF\xBB\xBF# c\n" + kUrl + kKey, kMalformed),
    rejects("ByteOrderMarkBeforeKey", "\xEF\xBB\xBF" + kUrl + kKey, kUnexpected),
    rejects("MissingUrlReportedBeforeToken", "# nothing\n", kNoUrl),
};

// Row names become part of the test names, so each must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Files, ParseTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Parse, TokenOutlivesTheText) {
  std::string text = kUrl + kKey;
  Result<BearerToken> result = parse_credential_file(text);
  // The new content has the old length, so it overwrites the string's buffer in place; a token
  // that merely pointed into the text would now read as x's.
  text.assign(text.size(), 'x');
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().view(), "sk-abc");
  const BearerToken moved = std::move(result.value());
  EXPECT_EQ(moved.view(), "sk-abc");
}

// A long token survives the copy out of the text and every move.
TEST(Parse, LongToken) {
  const std::string value(5000, 'k');
  // The text is a temporary that is gone after this statement, so the checks below read bytes the
  // token holds itself.
  Result<BearerToken> result = parse_credential_file(kUrl + "OPENAI_API_KEY=" + value + "\n");
  ASSERT_TRUE(result.ok());
  BearerToken moved = std::move(result.value());
  EXPECT_EQ(moved.view(), value);
  BearerToken assigned;
  // Gives the target a value first, so that the move assignment has to replace 5 bytes with 5000
  // rather than fill an empty token.
  ASSERT_TRUE(assigned.assign("short"));
  assigned = std::move(moved);
  EXPECT_EQ(assigned.view(), value);
  // Reads the moved-from token on purpose: a move must leave the source empty, so that the secret
  // is not still visible through it.
  EXPECT_TRUE(moved.view().empty());
}

}  // namespace
}  // namespace vod

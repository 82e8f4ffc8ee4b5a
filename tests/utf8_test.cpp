// The UTF-8 check: every class of invalid sequence, at every position the fast path can hide it.
#include "credential/utf8.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace vod {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

// GoogleTest finds this through the argument's type, so it must stay in the namespace of
// `Utf8Case`.
void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, Judges) { EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid); }

// An invalid sequence must be found wherever it stands relative to the sixteen-byte blocks.
TEST_P(Utf8Test, JudgesAtEveryOffset) {
  // Pads of 0 to 39 move the sequence through two whole blocks and into a third. With 15, a
  // two-byte sequence has its lead at index 15 and its second byte at 16, across a block's edge.
  for (std::size_t pad = 0; pad < 40; ++pad) {
    // The tail varies from 0 to 6 bytes, so a sequence ends the text at pads such as 14 and is
    // followed by ASCII at others. Neither filler can alter the verdict, since no ASCII byte
    // continues a sequence.
    const std::string text = std::string(pad, 'a') + GetParam().bytes + std::string(pad % 7, 'b');
    EXPECT_EQ(is_valid_utf8(text), GetParam().valid) << "after " << pad << " ASCII bytes";
  }
}

// Limits are tested from both sides: `ED 9F BF` is U+D7FF and valid, `ED A0 80` would be the
// surrogate U+D800; `F4 8F BF BF` is U+10FFFF, and `F4 90 80 80` lies one above it.
const Utf8Case kUtf8Cases[] = {
    {"Empty", "", true},
    {"Ascii", "OPENAI_API_KEY=sk-123", true},
    {"Nul", std::string("a\0b", 3), true},
    {"ByteOrderMark", "\xEF\xBB\xBF", true},
    {"TwoByteLowest", "\xC2\x80", true},
    {"TwoByteHighest", "\xDF\xBF", true},
    {"ThreeByteLowest", "\xE0\xA0\x80", true},
    {"BelowSurrogates", "\xED\x9F\xBF", true},
    {"AboveSurrogates", "\xEE\x80\x80", true},
    {"ThreeByteHighest", "\xEF\xBF\xBF", true},
    {"FourByteLowest", "\xF0\x90\x80\x80", true},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", true},
    {"Mixed", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91", true},
    {"StrayContinuation", "\x80", false},
    {"StrayContinuationHigh", "\xBF", false},
    {"OverlongTwoByteC0", "\xC0\xAF", false},
    {"OverlongTwoByteC1", "\xC1\xBF", false},
    {"OverlongThreeByte", "\xE0\x9F\xBF", false},
    {"OverlongFourByte", "\xF0\x8F\xBF\xBF", false},
    {"FirstSurrogate", "\xED\xA0\x80", false},
    {"LastSurrogate", "\xED\xBF\xBF", false},
    {"AboveMaximum", "\xF4\x90\x80\x80", false},
    {"LeadF5", "\xF5\x80\x80\x80", false},
    {"LeadFF", "\xFF", false},
    {"TruncatedTwoByte", "\xC3", false},
    {"TruncatedThreeByte", "\xE2\x82", false},
    {"TruncatedFourByte", "\xF0\x9F\x94", false},
    {"ContinuationMissing", "\xC3\x61", false},
    {"ThirdByteNotContinuation", "\xE2\x82\x61", false},
    {"FourthByteNotContinuation", "\xF0\x9F\x94\xC3\xA9", false},
    {"TwoLeads", "\xC3\xC3\xA9", false},
};

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Test, ::testing::ValuesIn(kUtf8Cases),
                         [](const auto& row) { return std::string(row.param.name); });

// The text ends where its view does, whatever bytes follow it in memory.
TEST(Utf8, SequenceCutByTheEndOfTheView) {
  const std::string bytes = "ab\xF0\x9F\x94\x91";
  // Starts at 3 because a cut at 2 leaves just `ab`, which is valid. Cuts of 3, 4 and 5 keep one,
  // two and three of the four bytes, while the rest still follow in memory, so a check reading
  // past the view would wrongly accept them.
  for (std::size_t cut = 3; cut < bytes.size(); ++cut) {
    EXPECT_FALSE(is_valid_utf8(std::string_view(bytes).substr(0, cut))) << cut << " bytes";
  }
  EXPECT_TRUE(is_valid_utf8(bytes));
}

}  // namespace
}  // namespace vod

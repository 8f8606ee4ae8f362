// A failure table's texts: details put in where the text asks for them.
#include "apps/failure.h"

#include <gtest/gtest.h>

namespace {

// Both expansions below walk this list in the same order, and that order alone ties a value to its
// row: two_values is 2 and finds its text at index 2.
#define SAMPLE_LIST(X)                                          \
    X(ok, {"", Channel::out})                                   \
    X(one_name, {"Can not open %s\n", Channel::out})            \
    X(two_values, {"Can not scale to %s x %s\n", Channel::err}) \
    X(no_detail, {"Disk full\n", Channel::err})
enum class Sample { SAMPLE_LIST(QLX_FAILURE_NAME) };
constexpr FailureText SAMPLE_TEXTS[] = {SAMPLE_LIST(QLX_FAILURE_ROW)};

struct TextCase {
    const char* label;
    Sample failure;
    std::vector<std::string> details;
    const char* expected;
};

// The test framework finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class FailureTexts : public testing::TestWithParam<TextCase> {};

TEST_P(FailureTexts, DetailsStandWhereTheTextAsks) {
    const TextCase& c = GetParam();
    EXPECT_EQ(failure_text(failure_row(SAMPLE_TEXTS, c.failure), c.details), c.expected);
}

// Labels become part of the test names, so they must be unique and free of spaces and punctuation.
// The cases also fix the uneven inputs: a missing detail leaves a gap, a surplus one is dropped,
// and a %s inside a detail is not expanded again.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTexts,
    testing::Values(TextCase{"name", Sample::one_name, {"PIC.QLX"}, "Can not open PIC.QLX\n"},
                    TextCase{"twoInOrder", Sample::two_values, {"0", "7"}, "Can not scale to 0 x 7\n"},
                    TextCase{"missingDetailIsEmpty", Sample::one_name, {}, "Can not open \n"},
                    TextCase{"percentInDetailKept", Sample::one_name, {"%s.qlx"}, "Can not open %s.qlx\n"},
                    TextCase{"noDetail", Sample::no_detail, {"x"}, "Disk full\n"}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(FailureTexts, OneListGivesEachValueItsRow) {
    // Holds only while no_detail is the last entry: its value 3 plus 1 gives the four rows.
    static_assert(std::size(SAMPLE_TEXTS) == size_t(Sample::no_detail) + 1);
    EXPECT_STREQ(failure_row(SAMPLE_TEXTS, Sample::ok).text, "");
    EXPECT_STREQ(failure_row(SAMPLE_TEXTS, Sample::no_detail).text, "Disk full\n");
}

TEST(FailureTexts, AValuePastTheTableIsTheUnknownRow) {
    // 4 is the first value past the four rows. Comparing addresses proves the shared fallback row
    // itself is returned, not one with equal text.
    EXPECT_EQ(&failure_row(SAMPLE_TEXTS, Sample(4)), &UNKNOWN_FAILURE);
    EXPECT_EQ(&failure_row(SAMPLE_TEXTS, Sample(200)), &UNKNOWN_FAILURE);
    EXPECT_EQ(failure_text(UNKNOWN_FAILURE), "unknown failure\n");
}

TEST(FailureTexts, TheRowNamesItsStream) {
    EXPECT_EQ(failure_row(SAMPLE_TEXTS, Sample::one_name).channel, Channel::out);
    EXPECT_EQ(failure_row(SAMPLE_TEXTS, Sample::two_values).channel, Channel::err);
}

}   // namespace

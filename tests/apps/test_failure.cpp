// A failure table's texts: details put in where the text asks for them.
#include "apps/failure.h"

#include <gtest/gtest.h>

namespace {

enum class Sample { ok, one_name, two_values, no_detail };
constexpr FailureText SAMPLE_TEXTS[] = {
    {"", Channel::out},
    {"Can not open %s\n", Channel::out},
    {"Can not scale to %s x %s\n", Channel::err},
    {"Disk full\n", Channel::err},
};

struct TextCase {
    const char* label;
    Sample failure;
    std::vector<std::string> details;
    const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class FailureTexts : public testing::TestWithParam<TextCase> {};

TEST_P(FailureTexts, DetailsStandWhereTheTextAsks) {
    const TextCase& c = GetParam();
    EXPECT_EQ(failure_text(failure_row(SAMPLE_TEXTS, c.failure), c.details), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTexts,
    testing::Values(TextCase{"name", Sample::one_name, {"PIC.QLX"}, "Can not open PIC.QLX\n"},
                    TextCase{"twoInOrder", Sample::two_values, {"0", "7"}, "Can not scale to 0 x 7\n"},
                    TextCase{"missingDetailIsEmpty", Sample::one_name, {}, "Can not open \n"},
                    TextCase{"percentInDetailKept", Sample::one_name, {"%s.qlx"}, "Can not open %s.qlx\n"},
                    TextCase{"noDetail", Sample::no_detail, {"x"}, "Disk full\n"}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(FailureTexts, TheRowNamesItsStream) {
    EXPECT_EQ(failure_row(SAMPLE_TEXTS, Sample::one_name).channel, Channel::out);
    EXPECT_EQ(failure_row(SAMPLE_TEXTS, Sample::two_values).channel, Channel::err);
}

}   // namespace

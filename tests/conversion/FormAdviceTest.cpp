/*
 * Checks the size advice for large sources. Above 16 MiB the array form is advised against and the
 * other two forms are offered, string first up to 64 MiB and resource first above that. The
 * question to the user names them in that same order, each with a compile-memory estimate.
 * FormButtonText supplies each form's button label.
 */
#include "conversion/FormAdvice.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(FormAdviceTest, AboveSixteenMebibytesTheOtherFormsAreOfferedTheOneThatSuitsTheSizeFirst) {
    EXPECT_FALSE(AdviseAgainstArray(0));
    // Exactly 16 MiB (16777216 bytes) still gets no advice against the array; one byte more does.
    EXPECT_FALSE(AdviseAgainstArray(16 << 20));
    EXPECT_TRUE(AdviseAgainstArray((16 << 20) + 1));
    using enum OutputForm;
    EXPECT_EQ(AdvisedForms((16 << 20) + 1), (std::vector<OutputForm>{String, Resource}));
    EXPECT_EQ(AdvisedForms(64 << 20), (std::vector<OutputForm>{String, Resource}));
    EXPECT_EQ(AdvisedForms((64 << 20) + 1), (std::vector<OutputForm>{Resource, String}));
}

TEST(FormAdviceTest, TheQuestionGivesEachFormsCompilerMemoryInItsOrder) {
    // Sizes are shown in decimal MB, and the array estimate in each case is a hundred times the
    // size: 16777217 bytes read as 17 MB and 1.7 GB.
    const std::pair<std::int64_t, std::string> cases[] = {
        {(16 << 20) + 1,
         "The source is 17 MB. As an array, compiling it needs about 1.7 GB of memory. Write it as a string unit "
         "(one .pas, about 129 MB to compile) or as a resource (Big.res beside a small unit, about 30 MB)?"},
        {40000000,
         "The source is 40 MB. As an array, compiling it needs about 4.0 GB of memory. Write it as a string unit "
         "(one .pas, about 292 MB to compile) or as a resource (Big.res beside a small unit, about 56 MB)?"},
        {512LL << 20,
         "The source is 537 MB. As an array, compiling it needs about 53.7 GB of memory. Write it as a resource "
         "(Big.res beside a small unit, about 603 MB) or as a string unit (one .pas, about 3.8 GB to compile)?"},
    };
    for (const auto& [size, text] : cases) EXPECT_EQ(LargeSourceQuestion(size, "Big"), text) << size;
    EXPECT_EQ(FormButtonText(OutputForm::String), "String unit");
    EXPECT_EQ(FormButtonText(OutputForm::Resource), "Resource");
    EXPECT_EQ(FormButtonText(OutputForm::Array), "Array");
}

}  // namespace
}  // namespace quorvex

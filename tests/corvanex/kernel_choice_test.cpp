// The kernel vocabulary shared by the three families, the names in text, and the choice.
#include <gtest/gtest.h>

#include <corvanex/astro_batch.hpp>
#include <corvanex/kernels.hpp>
#include <string>

#include "ops/dispatch.hpp"
#include "sha256/sha256.hpp"
#include "suffix/column_sort.hpp"

namespace corvanex {
namespace {

// The same rules for every family: a kernel passes its self-test exactly when this CPU runs it,
// the portable one always, the default passes, and every name reads back as its kernel.
template <class K>
void expect_family_rules(std::span<const K> all, bool (*supported)(K), bool (*self_test)(K),
                         K (*selected)()) {
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(static_cast<int>(all[0]), 0) << "the portable kernel comes first";
    EXPECT_TRUE(self_test(all[0]));
    for (K k : all) {
        SCOPED_TRACE(std::string(kernel_name(k)));
        EXPECT_EQ(self_test(k), supported(k));
        K back{};
        const std::string problem = parse_kernel(kernel_name(k), back);
        if (supported(k)) {
            EXPECT_EQ(problem, "");
            EXPECT_EQ(back, k);
        } else {
            EXPECT_NE(problem.find("does not run"), std::string::npos) << problem;
        }
    }
    EXPECT_TRUE(self_test(selected()));
}

TEST(KernelFamilies, ShareOneVocabulary) {
    expect_family_rules<ops::Kernel>(ops::kernels(), ops::supported, ops::self_test, ops::selected);
    expect_family_rules<sha256::Kernel>(sha256::kernels(), sha256::supported, sha256::self_test,
                                        sha256::selected);
    expect_family_rules<suffix::Kernel>(suffix::kernels(), suffix::supported, suffix::self_test,
                                        suffix::selected);
}

TEST(KernelRequest, ReadsWhatItNames) {
    KernelRequest r;
    ASSERT_EQ(parse_kernel_request("branch=portable, sort=portable  lanes=3", r), "");
    EXPECT_TRUE(r.branch_set);
    EXPECT_EQ(r.branch, ops::Kernel::portable);
    EXPECT_TRUE(r.sort_set);
    EXPECT_EQ(r.sort, suffix::Kernel::portable);
    EXPECT_FALSE(r.digest_set);
    EXPECT_EQ(r.lanes, 3u);

    KernelRequest empty;
    ASSERT_EQ(parse_kernel_request("", empty), "");
    EXPECT_FALSE(empty.branch_set || empty.digest_set || empty.sort_set);
    EXPECT_EQ(empty.lanes, 0u);
}

TEST(KernelRequest, RefusesWhatItCannotUse) {
    const struct {
        const char* text;
        const char* problem;  // part of the text returned
    } cases[] = {
        {"sha256=sha1", "unknown sha256 kernel sha1"},
        {"branch", "expected family=name"},
        {"colour=red", "unknown kernel family colour"},
        {"lanes=0", "lanes must be 1 to 32"},
        {"lanes=33", "lanes must be 1 to 32"},
        {"lanes=4x", "lanes must be 1 to 32"},
        {"lanes=99999999999999999999", "lanes must be 1 to 32"},
    };
    for (const auto& c : cases) {
        KernelRequest r;
        const std::string problem = parse_kernel_request(c.text, r);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << ": " << problem;
    }
}

// The measurement keeps what was asked for and picks only kernels that pass their self-test;
// which of them is fastest is the machine's business.
TEST(KernelChoice, MeasurementKeepsTheRequestAndPicksPassingKernels) {
    KernelRequest fixed;
    ASSERT_EQ(parse_kernel_request("branch=portable sha256=portable sort=portable lanes=2", fixed),
              "");
    const KernelChoice all_fixed = measure_kernels(fixed);
    EXPECT_EQ(all_fixed, (KernelChoice{ops::Kernel::portable, sha256::Kernel::portable,
                                       suffix::Kernel::portable, 2}));
    EXPECT_EQ(all_fixed, complete(fixed));

    const KernelChoice free = measure_kernels(KernelRequest{});
    EXPECT_TRUE(ops::self_test(free.branch));
    EXPECT_TRUE(sha256::self_test(free.digest));
    EXPECT_TRUE(suffix::self_test(free.sort));
    EXPECT_EQ(free.lanes, sha256::lanes(free.digest));
}

// select_kernels() makes a choice every default hasher's; this test puts the old one back.
TEST(KernelChoice, SelectionIsWhatDefaultHashersUse) {
    const KernelChoice before = selected_kernels();
    const KernelChoice portable{ops::Kernel::portable, sha256::Kernel::portable,
                                suffix::Kernel::portable, 3};
    select_kernels(portable);
    EXPECT_EQ(selected_kernels(), portable);
    EXPECT_EQ(AstroBatchHasher().kernels(), portable);
    select_kernels(before);
    EXPECT_EQ(selected_kernels(), before);
}

}  // namespace
}  // namespace corvanex

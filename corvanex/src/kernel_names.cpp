// The text names of every kernel family, in one table per family.
#include <corvanex/kernels.hpp>
#include <span>

#include "ops/dispatch.hpp"
#include "sha256/sha256.hpp"
#include "suffix/column_sort.hpp"

namespace corvanex {
namespace {

// Turns kernel values into text names, and text back into kernels that have passed a self-test.
// Each family has one table of value and name pairs, and both directions search it from the front:
// name_in by value, find_in by name. parse_kernel_request splits a request into key=value items
// and hands each family's value to the parse_kernel overload for its type, which goes through
// find_in. Errors travel as strings, where an empty string means success. The tables are constant,
// so the only thing written is the caller's out object.
template <class K>
struct Named {
    K kernel;
    std::string_view name;
};

// A kernel without a row here prints as "unknown" and cannot be requested by name, so a new enum
// value needs its row as well.
constexpr Named<ops::Kernel> kOpsNames[] = {{ops::Kernel::portable, "portable"},
                                            {ops::Kernel::avx2, "avx2"},
                                            {ops::Kernel::avx512, "avx512"},
                                            {ops::Kernel::avx512vbmi, "avx512vbmi"}};
// Names are compared whole, so the lane suffix belongs to the name: "avx2-x8" is found in this
// table and "avx2" is not.
constexpr Named<sha256::Kernel> kSha256Names[] = {{sha256::Kernel::portable, "portable"},
                                                  {sha256::Kernel::avx2, "avx2-x8"},
                                                  {sha256::Kernel::avx512, "avx512-x16"},
                                                  {sha256::Kernel::avx512_x32, "avx512-x32"},
                                                  {sha256::Kernel::avx512vl_x8, "avx512vl-x8"},
                                                  {sha256::Kernel::avx512vl_x16, "avx512vl-x16"},
                                                  {sha256::Kernel::shani, "shani"},
                                                  {sha256::Kernel::shani_x2, "shani-x2"},
                                                  {sha256::Kernel::shani_x4, "shani-x4"},
                                                  {sha256::Kernel::shani_x8, "shani-x8"}};
constexpr Named<suffix::Kernel> kSuffixNames[] = {{suffix::Kernel::portable, "portable"},
                                                  {suffix::Kernel::avx2, "avx2"},
                                                  {suffix::Kernel::avx512, "avx512"}};

// The returned view points at a string literal, so it stays valid for the whole run.
template <class K>
std::string_view name_in(std::span<const Named<K>> table, K kernel) {
    for (const auto& n : table)
        if (n.kernel == kernel) return n.name;
    return "unknown";
}

// Finds `name` and checks that the family's kernel runs here.
template <class K>
std::string find_in(std::span<const Named<K>> table, std::string_view family, std::string_view name,
                    bool (*self_test)(K), K& out) {
    for (const auto& n : table) {
        if (n.name != name) continue;
        // The self-test runs just for the row whose name matched, and before out is written, so a
        // failure leaves out as it was.
        if (!self_test(n.kernel))
            return "this CPU does not run the " + std::string(family) + " kernel " +
                   std::string(name);
        out = n.kernel;
        return {};
    }
    // Reached when no row matched; the message lists the table's names in table order, separated
    // by commas.
    std::string known;
    for (const auto& n : table) known += (known.empty() ? "" : ", ") + std::string(n.name);
    return "unknown " + std::string(family) + " kernel " + std::string(name) + " (known: " + known +
           ")";
}

}  // namespace

// The family is spelled out in the call because K cannot be deduced through the conversion from an
// array to a span.
std::string_view kernel_name(ops::Kernel kernel) {
    return name_in<ops::Kernel>(kOpsNames, kernel);
}
std::string_view kernel_name(sha256::Kernel kernel) {
    return name_in<sha256::Kernel>(kSha256Names, kernel);
}
std::string_view kernel_name(suffix::Kernel kernel) {
    return name_in<suffix::Kernel>(kSuffixNames, kernel);
}

std::string parse_kernel(std::string_view name, ops::Kernel& out) {
    return find_in<ops::Kernel>(kOpsNames, "branch", name, ops::self_test, out);
}
std::string parse_kernel(std::string_view name, sha256::Kernel& out) {
    return find_in<sha256::Kernel>(kSha256Names, "sha256", name, sha256::self_test, out);
}
std::string parse_kernel(std::string_view name, suffix::Kernel& out) {
    return find_in<suffix::Kernel>(kSuffixNames, "sort", name, suffix::self_test, out);
}

// Gives, for example, "branch avx2, sha256 shani-x2, sort avx2, 2 lanes".
std::string describe(const KernelChoice& c) {
    return "branch " + std::string(kernel_name(c.branch)) + ", sha256 " +
           std::string(kernel_name(c.digest)) + ", sort " + std::string(kernel_name(c.sort)) +
           ", " + std::to_string(c.lanes) + (c.lanes == 1 ? " lane" : " lanes");
}

// Items are applied from left to right, so a repeated key takes its last value, and an error
// leaves the items before it applied. Empty text succeeds and changes nothing.
std::string parse_kernel_request(std::string_view text, KernelRequest& out) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of(" ,", at);
        // With no separator left, npos as the length takes the rest of the text.
        const std::string_view item =
            text.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        // Two separators in a row, as in "branch=avx2, lanes=4", give an empty item between them.
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) return "expected family=name, got " + std::string(item);
        const std::string_view key = item.substr(0, eq);
        const std::string_view value = item.substr(eq + 1);
        std::string problem;
        if (key == "branch") {
            problem = parse_kernel(value, out.branch);
            // If a repeated key fails, this clears the flag that the earlier item set.
            out.branch_set = problem.empty();
        } else if (key == "sha256") {
            problem = parse_kernel(value, out.digest);
            out.digest_set = problem.empty();
        } else if (key == "sort") {
            problem = parse_kernel(value, out.sort);
            out.sort_set = problem.empty();
        } else if (key == "lanes") {
            std::size_t n = 0;
            for (char c : value) {
                // Testing n before the next digit keeps it from overflowing: n is at most 16
                // there, so it never exceeds 169. Zero also marks a bad character, and the range
                // test below rejects it together with an empty value.
                if (c < '0' || c > '9' || n > 16) {
                    n = 0;
                    break;
                }
                n = n * 10 + static_cast<std::size_t>(c - '0');
            }
            if (n < 1 || n > 32) return "lanes must be 1 to 32, got " + std::string(value);
            out.lanes = n;
        } else {
            return "unknown kernel family " + std::string(key) + " (branch, sha256, sort, lanes)";
        }
        if (!problem.empty()) return problem;
    }
    return {};
}

}  // namespace corvanex

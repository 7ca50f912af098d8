#pragma once
// The kernels that AstroBWTv3 runs on this CPU, one of each family: branch operations (`ops`),
// SHA-256 over the suffix arrays (`sha256`) and the suffix sort (`suffix`), and how many inputs a
// batch hashes. Every family offers the same vocabulary (kernels, supported, self_test, selected,
// select); this header names them in text, one way for every family, and chooses them.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvanex {

namespace ops {
enum class Kernel;
}
namespace sha256 {
enum class Kernel;
}
namespace suffix {
enum class Kernel;
}

struct KernelChoice {
    ops::Kernel branch{};  // the portable kernels, unless set
    sha256::Kernel digest{};
    suffix::Kernel sort{};
    std::size_t lanes = 1;  // inputs per batch, 1 .. 32

    bool operator==(const KernelChoice&) const = default;
};

std::string_view kernel_name(ops::Kernel kernel);
std::string_view kernel_name(sha256::Kernel kernel);
std::string_view kernel_name(suffix::Kernel kernel);
// "branch avx512, sha256 avx512-x16, sort avx512, 16 lanes"
std::string describe(const KernelChoice& choice);

// Kernels fixed by the user; what is left out is chosen by measurement.
struct KernelRequest {
    bool branch_set = false, digest_set = false, sort_set = false;
    ops::Kernel branch{};
    sha256::Kernel digest{};
    suffix::Kernel sort{};
    std::size_t lanes = 0;  // 0: the SHA-256 kernel's own count
};

// Reads "branch=NAME sha256=NAME sort=NAME lanes=N" (any of them, separated by spaces or
// commas) into `out`. Returns an empty text, or what is wrong: an unknown name, a kernel that
// this CPU does not run or that failed its self-test, a lane count outside 1 .. 32.
std::string parse_kernel_request(std::string_view text, KernelRequest& out);
// The same for one family, for options that name a single kernel.
std::string parse_kernel(std::string_view name, ops::Kernel& out);
std::string parse_kernel(std::string_view name, sha256::Kernel& out);
std::string parse_kernel(std::string_view name, suffix::Kernel& out);

// The kernels that a default AstroBatchHasher uses.
KernelChoice selected_kernels();
// Makes `choice` the default of every family; each kernel must pass its self-test. For
// start-up, before any thread hashes.
void select_kernels(const KernelChoice& choice);

// A choice with the requested kernels and, for the rest, the one that hashed fastest in a short
// measurement on this thread: real AstroBWTv3 inputs through every kernel that passes its
// self-test, rounds alternated, a few tenths of a second in all. Selects nothing.
KernelChoice measure_kernels(const KernelRequest& request);
// The request's kernels and, for the rest, the selected ones (no measurement).
KernelChoice complete(const KernelRequest& request);

}  // namespace corvanex

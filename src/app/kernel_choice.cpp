#include "app/kernel_choice.hpp"

#include <chrono>
#include <corvanex/kernels.hpp>

namespace corvane::app {

Result<std::string> choose_kernels(const char* request_text) {
    corvanex::KernelRequest request;
    if (request_text != nullptr) {
        if (std::string problem = corvanex::parse_kernel_request(request_text, request);
            !problem.empty()) {
            return Error{std::string(kKernelsVariable) + ": " + problem};
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const corvanex::KernelChoice choice = corvanex::measure_kernels(request);
    corvanex::select_kernels(choice);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    return "Kernels: " + corvanex::describe(choice) + " (measured in " + std::to_string(ms) +
           " ms" +
           (request_text != nullptr && *request_text != 0
                ? ", " + std::string(kKernelsVariable) + " set"
                : "") +
           ")";
}

}  // namespace corvane::app

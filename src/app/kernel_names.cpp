#include "app/kernel_names.hpp"

#include <corvanex/kernels.hpp>

namespace corvane::app {

std::string kernel_names() {
    const corvanex::KernelChoice k = corvanex::selected_kernels();
    return "branch=" + std::string(corvanex::kernel_name(k.branch)) +
           ",sha256=" + std::string(corvanex::kernel_name(k.digest)) +
           ",sort=" + std::string(corvanex::kernel_name(k.sort)) +
           ",lanes=" + std::to_string(k.lanes);
}

}  // namespace corvane::app

#include "app/kernel_names.hpp"

#include "ops/dispatch.hpp"
#include "sha256/sha256.hpp"

namespace corvane::app {

std::string kernel_names() {
    return std::string("branch=") + corvanex::ops::best_kernel().name + ",sha256=" +
           std::string(corvanex::sha256::kernel_name(corvanex::sha256::selected_kernel()));
}

}  // namespace corvane::app

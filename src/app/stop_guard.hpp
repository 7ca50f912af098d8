#pragma once
// Sets the program-wide stop flag when the scope that owns it ends, however it ends.

#include <utility>

#include "app/connection_loop.hpp"

namespace corvane::app {

class StopGuard {
  public:
    explicit StopGuard(StopFlag flag) : flag_(std::move(flag)) {}
    ~StopGuard() {
        if (flag_) flag_->store(true);
    }
    StopGuard(const StopGuard&) = delete;
    StopGuard& operator=(const StopGuard&) = delete;

  private:
    StopFlag flag_;
};

}  // namespace corvane::app

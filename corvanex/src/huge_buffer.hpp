#pragma once
// A zero-filled buffer of fixed size for large per-thread arrays, placed so that the system may
// back it with transparent huge pages: fewer TLB misses for code that reads or writes it in many
// places at once.

#include <cstddef>
#include <cstdint>

namespace corvanex {

class HugePageBuffer {
  public:
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    // Throws std::bad_alloc when the memory cannot be had.
    explicit HugePageBuffer(std::size_t bytes);
    ~HugePageBuffer();

    HugePageBuffer(const HugePageBuffer&) = delete;
    HugePageBuffer& operator=(const HugePageBuffer&) = delete;

    // Aligned to kHugePage where the system has huge pages, to 4096 bytes otherwise.
    std::uint8_t* data() const { return data_; }
    // The bytes reserved, which may exceed the size asked for by less than a page.
    std::size_t size() const { return size_; }

  private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace corvanex

#include "huge_buffer.hpp"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace corvanex {
namespace {

constexpr std::size_t kPage = 4096;

constexpr std::size_t round_up(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

}  // namespace

#if defined(__linux__)

// An anonymous mapping that starts on a huge-page boundary: map a huge page more than needed
// and give back what lies before the boundary and after the end. Only the whole huge pages are
// offered to the kernel for huge-page backing, so that a tail of less than 2 MB does not cost a
// whole one; the advice is only a hint, and the buffer works without it.
HugePageBuffer::HugePageBuffer(std::size_t bytes) : size_(round_up(bytes, kPage)) {
    const std::size_t reserve = size_ + kHugePage;
    void* const p =
        mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    auto* const start = static_cast<std::uint8_t*>(p);
    const auto addr = reinterpret_cast<std::uintptr_t>(start);
    auto* const aligned = start + (round_up(addr, kHugePage) - addr);
    if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
    std::uint8_t* const end = aligned + size_;
    if (start + reserve > end) munmap(end, static_cast<std::size_t>(start + reserve - end));
    data_ = aligned;
    if (const std::size_t whole = size_ / kHugePage * kHugePage; whole > 0) {
        madvise(data_, whole, MADV_HUGEPAGE);
    }
}

HugePageBuffer::~HugePageBuffer() {
    munmap(data_, size_);
}

#else

HugePageBuffer::HugePageBuffer(std::size_t bytes)
    : data_(new (std::align_val_t{kPage}) std::uint8_t[round_up(bytes, kPage)]()),
      size_(round_up(bytes, kPage)) {}

HugePageBuffer::~HugePageBuffer() {
    ::operator delete[](data_, std::align_val_t{kPage});
}

#endif

}  // namespace corvanex

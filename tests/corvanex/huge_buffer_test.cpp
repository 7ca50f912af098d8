// The huge-page buffer: aligned, zero-filled and usable to its last byte, for sizes around the
// page boundaries where the trimming of the mapping could go wrong.
#include "huge_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace corvanex {
namespace {

TEST(HugePageBuffer, AlignedZeroedAndWritableToTheEnd) {
    constexpr std::size_t kHuge = HugePageBuffer::kHugePage;
    for (const std::size_t bytes :
         {std::size_t{1}, std::size_t{4096}, kHuge - 1, kHuge, kHuge + 1, std::size_t{4604928}}) {
        SCOPED_TRACE(bytes);
        HugePageBuffer buf(bytes);
        ASSERT_GE(buf.size(), bytes);
        EXPECT_LT(buf.size(), bytes + 4096);
        const auto addr = reinterpret_cast<std::uintptr_t>(buf.data());
#if defined(__linux__)
        EXPECT_EQ(addr % kHuge, 0u);
#else
        EXPECT_EQ(addr % 4096, 0u);
#endif
        EXPECT_TRUE(std::all_of(buf.data(), buf.data() + buf.size(),
                                [](std::uint8_t b) { return b == 0; }));
        buf.data()[0] = 1;
        buf.data()[buf.size() - 1] = 2;
        EXPECT_EQ(buf.data()[buf.size() - 1], 2);
    }
}

}  // namespace
}  // namespace corvanex

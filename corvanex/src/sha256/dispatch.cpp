/*
 * Picks a SHA-256 kernel at run time and sends messages through it. The first call that needs the
 * choice builds a static Selection, which hashes generated test messages with the portable code
 * and compares the digests of the kernels this CPU can run. hash_many then uses the registry's
 * current kernel, while hash_one and batches of one take a one-shot function, OpenSSL's if it
 * passed the same test and the portable one if not. The calls that name a kernel skip the choice
 * and check only that the CPU can run it. Digest i belongs to message i throughout.
 */
#include <cstring>
#include <vector>

#include "check.hpp"
#include "cpu_features.hpp"
#include "kernel_registry.hpp"
#include "sha256/lanes.hpp"
#include "sha256/multi_buffer.hpp"
#include "sha256/openssl.hpp"
#include "sha256/padding.hpp"
#include "sha256/portable.hpp"
#include "sha256/sha256.hpp"

namespace corvanex::sha256 {
namespace {

using OneShot = void (*)(const std::uint8_t*, std::size_t, std::uint8_t*);

// Running a kernel on a CPU without its instructions would fault, so this must be asked before
// run. In a build without CORVANEX_SHA256_X86 the other cases vanish and only portable is
// supported.
bool cpu_supports(Kernel kernel) {
    using cpu::Feature;
    switch (kernel) {
        case Kernel::portable:
            return true;
#if defined(CORVANEX_SHA256_X86)
        case Kernel::avx2:
            return cpu::has_all({Feature::avx2, Feature::bmi2});
        case Kernel::avx512:
        case Kernel::avx512_x32:
        case Kernel::avx512vl_x8:
        case Kernel::avx512vl_x16:
            return cpu::has_all({Feature::avx512f, Feature::avx512bw, Feature::avx512vl});
        case Kernel::shani:
        case Kernel::shani_x2:
        case Kernel::shani_x4:
        case Kernel::shani_x8:
            return cpu::has_all({Feature::sha, Feature::sse41, Feature::ssse3});
#endif
        default:
            return false;
    }
}

// One message through a block function.
void hash_blocks(BlockKernel block, const std::uint8_t* msg, std::size_t len,
                 std::uint8_t out[digest_size]) {
    std::uint32_t state[8];
    std::memcpy(state, initial_state, sizeof state);
    // For len = 130, whole is 2 and the last 2 bytes start at msg + 128. pad_tail still gets the
    // full length, because SHA-256 padding ends with the bit length of the entire message.
    const std::size_t whole = len / block_size;
    block(state, msg, whole);
    alignas(64) std::uint8_t tail[2 * block_size];
    // The arguments are evaluated before block is entered, so tail is already filled when block
    // reads it. 55 leftover bytes fit one padded block (55 + 1 + 8 = 64), while 56 need two.
    block(state, tail, pad_tail(msg + whole * block_size, len, tail));
    store_digest(state, out);
}

// Runs a supported kernel; `finish` completes a lone last message.
void run(Kernel kernel, BlockKernel finish, const std::uint8_t* const msgs[],
         const std::size_t lens[], std::size_t count, std::uint8_t (*digests)[digest_size]) {
    // CPU support is not checked here: callers must have done so. The template argument is the
    // kernel's lane count and has to agree with lanes().
    switch (kernel) {
#if defined(CORVANEX_SHA256_X86)
        case Kernel::avx512:
            hash_lanes<16>(compress_x16_avx512, finish, msgs, lens, count, digests);
            return;
        case Kernel::avx512_x32:
            hash_lanes<32>(compress_x32_avx512, finish, msgs, lens, count, digests);
            return;
        case Kernel::avx2:
            hash_lanes<8>(compress_x8_avx2, finish, msgs, lens, count, digests);
            return;
        case Kernel::avx512vl_x8:
            hash_lanes<8>(compress_x8_avx512vl, finish, msgs, lens, count, digests);
            return;
        case Kernel::avx512vl_x16:
            hash_lanes<16>(compress_x16_avx512vl, finish, msgs, lens, count, digests);
            return;
        case Kernel::shani:
            // A single-message kernel has no lanes to leave idle, so it completes every message
            // itself and finish goes unused.
            for (std::size_t i = 0; i < count; ++i)
                hash_blocks(compress_shani, msgs[i], lens[i], digests[i]);
            return;
        case Kernel::shani_x2:
            hash_lanes<2>(compress_x2_shani, finish, msgs, lens, count, digests);
            return;
        case Kernel::shani_x4:
            hash_lanes<4>(compress_x4_shani, finish, msgs, lens, count, digests);
            return;
        case Kernel::shani_x8:
            hash_lanes<8>(compress_x8_shani, finish, msgs, lens, count, digests);
            return;
#endif
        // Takes portable, and also any kernel whose case is not compiled in.
        default:
            for (std::size_t i = 0; i < count; ++i) hash_portable(msgs[i], lens[i], digests[i]);
            return;
    }
}

// Runs a kernel that hashes packed words; false when `kernel` does not or is not supported here.
bool run_packed(Kernel kernel, BlockKernel finish, const PackedWords msgs[], std::size_t count,
                std::uint8_t (*digests)[digest_size]) {
    if (!hashes_packed(kernel) || !cpu_supports(kernel)) return false;
#if defined(CORVANEX_SHA256_X86)
    // The block load with VBMI where the CPU has it (fewer shuffles), the plain one otherwise.
    static const bool vbmi = cpu::has(cpu::Feature::avx512vbmi);
    // Both branches compute the same digests. Each passes a 32-lane and a 16-lane function, as
    // hash_packed_lanes changes to the narrow one once 16 or fewer messages of a group are still
    // at work.
    if (vbmi)
        hash_packed_lanes(compress_x32_avx512vbmi_packed, compress_x16_avx512vbmi_packed, finish,
                          msgs, count, digests);
    else
        hash_packed_lanes(compress_x32_avx512_packed, compress_x16_avx512_packed, finish, msgs,
                          count, digests);
    return true;
#else
    (void)finish, (void)msgs, (void)count, (void)digests;
    return false;
#endif
}

// Messages whose lengths cover the padding cases (empty, 55, 56, 63, 64, 65 bytes), every lane
// with several blocks, lanes refilled from a queue longer than the widest kernel, and two messages
// of a few hundred KB that run side by side for thousands of blocks.
class SelfTest {
  public:
    SelfTest() {
        const std::size_t lengths[] = {0,    55,   56,  63,   64,   65,   1,      119,   120,
                                       127,  128,  129, 1000, 4096, 4100, 4160,   4220,  5000,
                                       7777, 8192, 300, 3004, 2048, 640,  270004, 283644};
        std::size_t total = 0;
        for (std::size_t len : lengths) total += len;
        data_.resize(total);
        // A xorshift generator with a fixed seed, so every run tests the same bytes. The seed must
        // not be zero, since zero would stay zero under the shifts and xors.
        std::uint64_t x = 0x9e3779b97f4a7c15;
        for (auto& byte : data_) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            byte = static_cast<std::uint8_t>(x >> 32);
        }
        std::size_t at = 0;
        for (std::size_t len : lengths) {
            // These pointers hold only because data_ already has its final size. Resizing it later
            // would leave them dangling, and a copy of a SelfTest would still point into the
            // original's data_.
            msgs_.push_back(data_.data() + at);
            lens_.push_back(len);
            at += len;
        }
        // The portable digests are the reference for every other comparison, so Kernel::portable,
        // which run sends to this same function, matches by construction.
        expected_.resize(msgs_.size());
        for (std::size_t i = 0; i < msgs_.size(); ++i)
            hash_portable(msgs_[i], lens_[i], expected_[i].bytes);
    }

    // The kernel is really executed, so the caller must check CPU support first. With
    // compress_portable as finish, a mismatch points at the kernel and not at the function that
    // completes the last message.
    bool passes(Kernel kernel) const {
        std::vector<Digest> got(msgs_.size());
        run(kernel, compress_portable, msgs_.data(), lens_.data(), msgs_.size(), &got[0].bytes);
        if (!matches(got)) return false;
        return !hashes_packed(kernel) || passes_packed(kernel);
    }

    bool passes(OneShot one, BlockKernel block) const {
        std::vector<Digest> got(msgs_.size());
        for (std::size_t i = 0; i < msgs_.size(); ++i) one(msgs_[i], lens_[i], got[i].bytes);
        if (!matches(got)) return false;
        // The block function must continue from any state, as a lane's last message needs; the
        // short messages show that well enough.
        for (std::size_t i = 0; i < msgs_.size(); ++i) {
            // Leaves out the two long messages; the longest of the others has 8192 bytes.
            if (lens_[i] > 16384) continue;
            std::uint32_t a[8], b[8];
            std::memcpy(a, initial_state, sizeof a);
            std::memcpy(b, initial_state, sizeof b);
            const std::size_t blocks = lens_[i] / block_size;
            // For 1000 bytes, blocks is 15 and first is 5: the portable code does 5 blocks, then
            // block does the other 10 from byte 320. With fewer than 3 blocks, first is 0 and
            // block starts from the initial state.
            const std::size_t first = blocks / 3;
            compress_portable(a, msgs_[i], blocks);
            compress_portable(b, msgs_[i], first);
            block(b, msgs_[i] + first * block_size, blocks - first);
            if (std::memcmp(a, b, sizeof a) != 0) return false;
        }
        return true;
    }

  private:
    struct Digest {
        std::uint8_t bytes[digest_size];
    };

    // Words below 2^17 from the test data, packed, in counts around the block and lane sizes and
    // more messages than lanes.
    bool passes_packed(Kernel kernel) const {
        // Counts are in words, 16 to a block. The 33 messages make hash_packed_lanes run a full
        // group of 32 and then a group of one, which goes to the narrow kernel at once.
        const std::size_t counts[] = {0,  1,  15, 16,  17,  31,  32,   33,   100,   255,   256,
                                      14, 47, 48, 300, 511, 512, 1000, 4096, 70911, 65792, 7,
                                      3,  64, 65, 200, 128, 129, 130,  131,  132,   133,   134};
        std::vector<std::int32_t> words;
        std::vector<std::uint16_t> low, high;
        std::vector<PackedWords> msgs;
        std::vector<std::size_t> low_at, high_at;
        std::vector<Digest> want;
        for (std::size_t n : counts) {
            std::vector<std::int32_t> w(n);
            for (std::size_t k = 0; k < n; ++k) {
                std::uint32_t x;
                // The modulus keeps the 4-byte read inside data_ whatever the count. The largest
                // count here, 70911, ends at byte 283644 and does not wrap.
                std::memcpy(&x, data_.data() + (4 * k) % (data_.size() - 4), 4);
                // The packed form holds 17 bits per word: 0x1ABCD becomes 0xABCD in low and a
                // single 1 bit in high. Anything above that would be lost and the digests would
                // differ.
                w[k] = static_cast<std::int32_t>(x & 0x1FFFF);
            }
            std::vector<std::uint8_t> bytes(4 * n);
            // A packed message is hashed as its words in little-endian order, so 0x1ABCD
            // contributes the bytes CD AB 01 00.
            for (std::size_t k = 0; k < n; ++k)
                for (int b = 0; b < 4; ++b)
                    bytes[4 * k + b] = static_cast<std::uint8_t>(w[k] >> (8 * b));
            want.emplace_back();
            hash_portable(bytes.data(), bytes.size(), want.back().bytes);
            // Offsets are kept instead of pointers because the resizes below may move the storage.
            // They become pointers once every message has been packed.
            low_at.push_back(low.size());
            high_at.push_back(high.size());
            low.resize(low.size() + packed_low_entries(n));
            high.resize(high.size() + packed_high_entries(n));
            pack_words_portable(w.data(), n, low.data() + low_at.back(),
                                high.data() + high_at.back());
        }
        for (std::size_t i = 0; i < std::size(counts); ++i)
            msgs.push_back({low.data() + low_at[i], high.data() + high_at[i], counts[i]});
        std::vector<Digest> got(msgs.size());
        if (!run_packed(kernel, compress_portable, msgs.data(), msgs.size(), &got[0].bytes))
            return false;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (std::memcmp(got[i].bytes, want[i].bytes, digest_size) != 0) return false;
        return true;
    }
    // run writes digests as one contiguous array of digest_size rows, starting at the first
    // element's bytes, so Digest must have no padding.
    static_assert(sizeof(Digest) == digest_size);

    bool matches(const std::vector<Digest>& got) const {
        for (std::size_t i = 0; i < got.size(); ++i)
            if (std::memcmp(got[i].bytes, expected_[i].bytes, digest_size) != 0) return false;
        return true;
    }

    std::vector<std::uint8_t> data_;
    std::vector<const std::uint8_t*> msgs_;
    std::vector<std::size_t> lens_;
    std::vector<Digest> expected_;
};

constexpr Kernel kAll[] = {
    Kernel::portable,     Kernel::avx2,  Kernel::avx512,   Kernel::avx512_x32, Kernel::avx512vl_x8,
    Kernel::avx512vl_x16, Kernel::shani, Kernel::shani_x2, Kernel::shani_x4,   Kernel::shani_x8};
constexpr int kernel_count = sizeof kAll / sizeof kAll[0];

// The default before any measurement, best first: what measured best end to end (suffix sort and
// hashing together) on a Skylake-SP Xeon, and the SHA instructions for CPUs without AVX-512.
constexpr Kernel preference[] = {Kernel::avx512vl_x8, Kernel::avx512vl_x16, Kernel::avx512,
                                 Kernel::shani_x2, Kernel::avx2};

// The kernels that passed, plus the one-message functions. The predicate asks cpu_supports first,
// so that an unsupported kernel is never executed by the test.
struct Selection {
    explicit Selection(const SelfTest& test)
        : kernels(kAll, preference,
                  [&test](Kernel k) { return cpu_supports(k) && test.passes(k); }) {
        // The OpenSSL pair is adopted together or not at all; otherwise both members keep their
        // portable defaults.
        if (test.passes(hash_openssl, compress_openssl)) {
            one = hash_openssl;
            block = compress_openssl;
        }
    }

    KernelRegistry<Kernel, kernel_count> kernels;
    OneShot one = hash_portable;
    BlockKernel block = compress_portable;
};

// Built once, on first use, and that caller waits for all the tests. Nothing reached from the
// constructor may call selection(), as re-entering a static's initialisation is undefined; the
// tests therefore hand run and run_packed their finish function. The SelfTest is a temporary and
// is gone once s is built.
const Selection& selection() {
    static const Selection s{SelfTest{}};
    return s;
}

Kernel current() {
    return selection().kernels.selected();
}

}  // namespace

// Independent of the selected kernel: one message gains nothing from lanes.
void hash_one(const std::uint8_t* msg, std::size_t len, std::uint8_t out[digest_size]) {
    selection().one(msg, len, out);
}

void hash_many(const std::uint8_t* const msgs[], const std::size_t lens[], std::size_t count,
               std::uint8_t (*digests)[digest_size]) {
    const Selection& s = selection();
    // Read once, so the entire batch runs on one kernel even if select is called meanwhile.
    const Kernel kernel = current();
    // With portable selected, messages still go through s.one, which may be OpenSSL.
    if (kernel == Kernel::portable || count == 1) {
        for (std::size_t i = 0; i < count; ++i) s.one(msgs[i], lens[i], digests[i]);
        return;
    }
    run(kernel, s.block, msgs, lens, count, digests);
}

std::span<const Kernel> kernels() {
    return kAll;
}

// Must agree with the widths in run. The default covers portable and shani, which take one message
// at a time.
std::size_t lanes(Kernel kernel) {
    switch (kernel) {
        case Kernel::avx2:
        case Kernel::avx512vl_x8:
        case Kernel::shani_x8:
            return 8;
        case Kernel::avx512:
        case Kernel::avx512vl_x16:
            return 16;
        case Kernel::avx512_x32:
            return 32;
        case Kernel::shani_x2:
            return 2;
        case Kernel::shani_x4:
            return 4;
        default:
            return 1;
    }
}

// Says nothing about correctness: a supported kernel can still fail self_test. This call does not
// trigger the tests.
bool supported(Kernel kernel) {
    return cpu_supports(kernel);
}

bool self_test(Kernel kernel) {
    return selection().kernels.passed(kernel);
}

Kernel selected() {
    return current();
}

// Acts on the registry that current() reads, so hash_one and the calls that name a kernel are
// unaffected.
void select(Kernel kernel) {
    selection().kernels.select(kernel);
}

// A true result also makes the self-test cover packed words. run_packed chooses its functions by
// CPU feature, not by kernel, so another kernel added here would run the same code.
bool hashes_packed(Kernel kernel) {
    return kernel == Kernel::avx512_x32;
}

// On false, digests is left untouched.
bool hash_packed_with(Kernel kernel, const PackedWords msgs[], std::size_t count,
                      std::uint8_t (*digests)[digest_size]) {
    return run_packed(kernel, selection().block, msgs, count, digests);
}

// Unlike hash_many, this keeps to the named kernel even for a single message and does not consult
// its self-test result. On false, no digest is written.
bool hash_many_with(Kernel kernel, const std::uint8_t* const msgs[], const std::size_t lens[],
                    std::size_t count, std::uint8_t (*digests)[digest_size]) {
    if (!cpu_supports(kernel)) return false;
    run(kernel, selection().block, msgs, lens, count, digests);
    return true;
}

}  // namespace corvanex::sha256

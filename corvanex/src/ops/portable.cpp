#include "portable.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "branch_table.hpp"

namespace corvanex::ops {
namespace {

using u8 = std::uint8_t;

// An op's chain cut at its h-reading steps: lut[0], hstep[0], lut[1], hstep[1], lut[2]. A
// segment without steps has no table (-1).
struct Program {
    std::uint8_t h_steps = 0;
    Prim hstep[2] = {Prim::none, Prim::none};
    std::int16_t lut[3] = {-1, -1, -1};
};

struct Segments {
    Prim steps[3][4] = {};
    int len[3] = {};
    int h_steps = 0;
    Prim hstep[2] = {Prim::none, Prim::none};
};

constexpr Segments split(const OpSpec& spec) {
    Segments s;
    int seg = 0;
    for (int k = 0; k < spec.count; ++k) {
        const Prim p = spec.steps[k];
        if (prim_reads_h(p)) {
            s.hstep[s.h_steps++] = p;
            ++seg;
        } else {
            s.steps[seg][s.len[seg]++] = p;
        }
    }
    return s;
}

constexpr std::size_t count_luts() {
    std::size_t n = 0;
    for (const auto& spec : kBranchOps) {
        const Segments s = split(spec);
        for (int k = 0; k <= s.h_steps; ++k) n += s.len[k] > 0;
    }
    return n;
}

constexpr std::size_t kLutCount = count_luts();

struct Tables {
    std::array<Program, 256> programs{};
    std::array<std::array<u8, 256>, kLutCount> luts{};
};

constexpr Tables build_tables() {
    Tables t;
    std::size_t next = 0;
    for (unsigned op = 0; op < 256; ++op) {
        const Segments s = split(kBranchOps[op]);
        Program& pr = t.programs[op];
        pr.h_steps = static_cast<std::uint8_t>(s.h_steps);
        for (int k = 0; k < s.h_steps; ++k) pr.hstep[k] = s.hstep[k];
        for (int seg = 0; seg <= s.h_steps; ++seg) {
            if (s.len[seg] == 0) continue;
            pr.lut[seg] = static_cast<std::int16_t>(next);
            for (unsigned x = 0; x < 256; ++x) {
                u8 v = static_cast<u8>(x);
                for (int k = 0; k < s.len[seg]; ++k) v = apply_prim(s.steps[seg][k], v, 0);
                t.luts[next][x] = v;
            }
            ++next;
        }
    }
    return t;
}

constexpr Tables kTables = build_tables();

template <std::int16_t Lut>
inline u8 lookup(u8 x) {
    if constexpr (Lut < 0) {
        return x;
    } else {
        return kTables.luts[Lut][x];
    }
}

template <unsigned Op>
void op_portable(u8* b, unsigned lo, unsigned hi) {
    constexpr Program pr = kTables.programs[Op];
    const u8 h = b[hi];
    for (unsigned i = lo; i < hi; ++i) {
        u8 x = lookup<pr.lut[0]>(b[i]);
        if constexpr (pr.h_steps >= 1) x = lookup<pr.lut[1]>(apply_prim(pr.hstep[0], x, h));
        if constexpr (pr.h_steps >= 2) x = lookup<pr.lut[2]>(apply_prim(pr.hstep[1], x, h));
        b[i] = x;
    }
}

template <std::size_t... Op>
constexpr std::array<OpFn, 256> make_table(std::index_sequence<Op...>) {
    return {&op_portable<Op>...};
}

constexpr std::array<OpFn, 256> kOps = make_table(std::make_index_sequence<256>{});

}  // namespace

const OpTable kPortableKernel = {kOps.data()};

}  // namespace corvanex::ops

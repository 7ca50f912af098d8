#pragma once
// Every op's chain as byte tables: the chain is cut at its steps that read h, and each run of
// steps between them becomes one 256-byte table.

#include <array>
#include <cstddef>
#include <cstdint>

#include "branch_table.hpp"

namespace corvanex::ops::chain_tables {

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
    alignas(64) std::array<std::array<u8, 256>, kLutCount> luts{};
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

inline constexpr Tables kTables = build_tables();

}  // namespace corvanex::ops::chain_tables

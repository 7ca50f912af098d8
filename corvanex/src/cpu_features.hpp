#pragma once
// The instruction-set extensions that the kernels of every family need, asked of the CPU in one
// place.

#include <initializer_list>

namespace corvanex::cpu {

enum class Feature {
    ssse3,
    sse41,
    popcnt,
    avx2,
    bmi1,
    bmi2,
    sha,
    avx512f,
    avx512bw,
    avx512vl,
    avx512vbmi
};

// Whether this CPU (and its operating system) runs instructions of `feature`; always false off
// x86-64.
bool has(Feature feature);
bool has_all(std::initializer_list<Feature> features);

}  // namespace corvanex::cpu

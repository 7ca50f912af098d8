/*
 * Answers at run time whether the CPU offers given instruction sets, mostly through compiler
 * builtins, with SHA read directly from CPUID. On other architectures the switch is compiled out
 * and has() reports false.
 */
#include "cpu_features.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace corvanex::cpu {

bool has(Feature feature) {
#if defined(__x86_64__)
    // Needed before __builtin_cpu_supports when a query may come from code that runs ahead of
    // constructors, and harmless when repeated.
    __builtin_cpu_init();
    switch (feature) {
        case Feature::ssse3:
            return __builtin_cpu_supports("ssse3");
        case Feature::sse41:
            return __builtin_cpu_supports("sse4.1");
        case Feature::popcnt:
            return __builtin_cpu_supports("popcnt");
        case Feature::avx2:
            return __builtin_cpu_supports("avx2");
        case Feature::bmi1:
            return __builtin_cpu_supports("bmi");
        case Feature::bmi2:
            return __builtin_cpu_supports("bmi2");
        case Feature::sha: {
            // Not every compiler knows "sha" for __builtin_cpu_supports: CPUID leaf 7, EBX bit 29.
            unsigned a = 0, b = 0, c = 0, d = 0;
            // A zero return means that leaf 7 is not available, so b is tested only after a
            // successful query.
            return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & (1u << 29)) != 0;
        }
        case Feature::avx512f:
            return __builtin_cpu_supports("avx512f");
        case Feature::avx512bw:
            return __builtin_cpu_supports("avx512bw");
        case Feature::avx512vl:
            return __builtin_cpu_supports("avx512vl");
        case Feature::avx512vbmi:
            return __builtin_cpu_supports("avx512vbmi");
    }
#endif
    (void)feature;
    return false;
}

// Stops at the first feature that is absent; an empty list gives true.
bool has_all(std::initializer_list<Feature> features) {
    for (Feature f : features)
        if (!has(f)) return false;
    return true;
}

}  // namespace corvanex::cpu

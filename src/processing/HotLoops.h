#pragma once

// The pixel loops come in two forms on x86-64: one built for AVX2, which
// doubles the lanes and has the unsigned 16-bit minimum and maximum the median
// lives on, and one for the baseline instruction set. The body of such a loop
// is written once (always inlined) and compiled into both forms; each family
// of loops picks its form at one place, with avx2Allowed().
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KOR_HAS_AVX2_KERNELS 1
#define KOR_AVX2_FORM __attribute__((target("avx2")))
#if defined(__clang__)
// clang names the preferred vector width with an attribute of its own.
#define KOR_AVX512_FORM __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,fma"), min_vector_width(512)))
#else
#define KOR_AVX512_FORM __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,fma,prefer-vector-width=512")))
#endif
#else
#define KOR_HAS_AVX2_KERNELS 0
#define KOR_AVX2_FORM
#define KOR_AVX512_FORM
#endif

#include <atomic>

namespace kor {

// The loops take their AVX2 form only while this is on and the processor has
// AVX2; the tests turn it off to check the baseline forms too.
inline std::atomic<bool> allowAvx2Kernels{true};

inline bool avx2Allowed()
{
#if KOR_HAS_AVX2_KERNELS
    return allowAvx2Kernels.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Some loops also come in a form for the 512-bit registers, taken while this
// and the AVX2 forms are allowed and the processor has AVX-512 (F, BW, VL, DQ)
// and FMA; the tests turn it off to check the AVX2 forms on such processors.
inline std::atomic<bool> allowAvx512Kernels{true};

inline bool avx512Allowed()
{
#if KOR_HAS_AVX2_KERNELS
    return avx2Allowed() && allowAvx512Kernels.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

} // namespace kor

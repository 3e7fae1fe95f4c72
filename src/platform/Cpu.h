// What the processor offers the vector paths, asked once at start-up: each
// path has a plain form beside it for processors without.
#pragma once

#if defined(__x86_64__)
inline const bool kHaveSse41 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") != 0;
}();
inline const bool kHaveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
// 512-bit registers with byte and word lanes, and their 128- and 256-bit forms.
inline const bool kHaveAvx512Bw = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vl") != 0;
}();
#endif

#pragma once
// The platform's standard random function: the classic 15-bit linear
// congruential generator, seed 1 until reseeded, RAND_MAX 32767. The game
// never seeds it; tests may. The C library's rand is never used.
constexpr int CRT_RAND_MAX = 32767;
int crt_rand();
void crt_srand(unsigned seed);

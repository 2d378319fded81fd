#include "system/prediction/pistonfieldkernel.h"

#include "algo/pistonradiator.h"

#include <cmath>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORLIN_PISTON_AVX2 1
#endif

using QelAlgo::PistonRadiator;

namespace {

// One frequency at a time, with the piston's own directivity and the library's trigonometry.
void addScalar(const PistonFieldTerm &t, double *re, double *im)
{
    const double invR = 1.0 / t.r;
    for (std::size_t i = 0; i < t.n; ++i) {
        const double k = t.wavenumbers[i];
        const double amplitude = t.piston->directivity(k, t.sinTheta) * invR;
        const double phase = k * t.r;
        // exp(i (pi/2 - phase)) = sin(phase) + i cos(phase)
        const double pRe = amplitude * std::sin(phase);
        const double pIm = amplitude * std::cos(phase);
        re[i] += pRe * t.coefficientRe[i] - pIm * t.coefficientIm[i];
        im[i] += pRe * t.coefficientIm[i] + pIm * t.coefficientRe[i];
    }
}

#ifdef QUORLIN_PISTON_AVX2

#define QUORLIN_AVX2 __attribute__((target("avx2,fma")))

// sin and cos of four angles to about one unit in the last place for |x| up to 1e6: reduction by the nearest
// multiple of pi/2 in two steps (the product exact inside the FMA), then the minimax polynomials of the Cephes
// library on [-pi/4, pi/4], exchanged and negated by quadrant. Not-a-number stays not a number.
QUORLIN_AVX2 inline void sinCos(__m256d x, __m256d &sinOut, __m256d &cosOut)
{
    const __m256d shifter = _mm256_set1_pd(6755399441055744.0); // 1.5 * 2^52: rounds to an integer in the low bits
    const __m256d t = _mm256_fmadd_pd(x, _mm256_set1_pd(0.63661977236758134308), shifter);
    const __m256d q = _mm256_sub_pd(t, shifter);
    __m256d r = _mm256_fnmadd_pd(q, _mm256_set1_pd(1.5707963267948966), x);
    r = _mm256_fnmadd_pd(q, _mm256_set1_pd(6.123233995736766e-17), r);
    const __m256d z = _mm256_mul_pd(r, r);

    __m256d s = _mm256_set1_pd(1.58962301576546568060e-10);
    s = _mm256_fmadd_pd(s, z, _mm256_set1_pd(-2.50507477628578072866e-8));
    s = _mm256_fmadd_pd(s, z, _mm256_set1_pd(2.75573136213857245213e-6));
    s = _mm256_fmadd_pd(s, z, _mm256_set1_pd(-1.98412698295895385996e-4));
    s = _mm256_fmadd_pd(s, z, _mm256_set1_pd(8.33333333332211858878e-3));
    s = _mm256_fmadd_pd(s, z, _mm256_set1_pd(-1.66666666666666307295e-1));
    s = _mm256_fmadd_pd(_mm256_mul_pd(r, z), s, r);

    __m256d c = _mm256_set1_pd(-1.13585365213876817300e-11);
    c = _mm256_fmadd_pd(c, z, _mm256_set1_pd(2.08757008419747316778e-9));
    c = _mm256_fmadd_pd(c, z, _mm256_set1_pd(-2.75573141792967388112e-7));
    c = _mm256_fmadd_pd(c, z, _mm256_set1_pd(2.48015872888517045348e-5));
    c = _mm256_fmadd_pd(c, z, _mm256_set1_pd(-1.38888888888730564116e-3));
    c = _mm256_fmadd_pd(c, z, _mm256_set1_pd(4.16666666666665929218e-2));
    c = _mm256_fmadd_pd(_mm256_mul_pd(z, z), c, _mm256_fnmadd_pd(_mm256_set1_pd(0.5), z, _mm256_set1_pd(1.0)));

    // The quadrant in the low bits of t (two's complement for negative multiples).
    const __m256i quadrant = _mm256_castpd_si256(t);
    const __m256i one = _mm256_set1_epi64x(1);
    const __m256i two = _mm256_set1_epi64x(2);
    const __m256d swap = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(quadrant, one), one));
    const __m256i sinNegative = _mm256_cmpeq_epi64(_mm256_and_si256(quadrant, two), two);
    const __m256i cosNegative = _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_add_epi64(quadrant, one), two), two);
    const __m256i signBit = _mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ULL));
    const __m256d sinV = _mm256_blendv_pd(s, c, swap);
    const __m256d cosV = _mm256_blendv_pd(c, s, swap);
    sinOut = _mm256_xor_pd(sinV, _mm256_castsi256_pd(_mm256_and_si256(sinNegative, signBit)));
    cosOut = _mm256_xor_pd(cosV, _mm256_castsi256_pd(_mm256_and_si256(cosNegative, signBit)));
}

QUORLIN_AVX2 void addVector(const PistonFieldTerm &t, const double *table, double *re, double *im)
{
    const double tableScale = double(PistonRadiator::DirectivityTableSize) / PistonRadiator::DirectivityTableRange;
    const __m256d uScale = _mm256_set1_pd(t.piston->radius() * t.sinTheta * tableScale);
    const __m256d tableEnd = _mm256_set1_pd(double(PistonRadiator::DirectivityTableSize));
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m128i lastIndex = _mm_set1_epi32(int(PistonRadiator::DirectivityTableSize) - 1);
    const __m128i oneIndex = _mm_set1_epi32(1);
    const __m256d r = _mm256_set1_pd(t.r);
    const __m256d invR = _mm256_set1_pd(1.0 / t.r);
    const __m256d oneV = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d allLanes = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));

    for (std::size_t i = 0; i < t.padded; i += 4) {
        const __m256d k = _mm256_loadu_pd(t.wavenumbers + i);
        // Linear interpolation in the directivity table, as the piston does it.
        const __m256d u = _mm256_and_pd(_mm256_mul_pd(k, uScale), absMask);
        const __m256d inTable = _mm256_cmp_pd(u, tableEnd, _CMP_LT_OQ);
        const __m256d uSafe = _mm256_and_pd(u, inTable);
        const __m128i lower = _mm256_cvttpd_epi32(uSafe);
        const __m128i upper = _mm_min_epi32(_mm_add_epi32(lower, oneIndex), lastIndex);
        // The masked form names its source lanes, which the plain one leaves undefined.
        const __m256d below = _mm256_mask_i32gather_pd(zero, table, lower, allLanes, 8);
        const __m256d above = _mm256_mask_i32gather_pd(zero, table, upper, allLanes, 8);
        const __m256d f = _mm256_sub_pd(uSafe, _mm256_cvtepi32_pd(lower));
        __m256d directivity = _mm256_fmadd_pd(f, above, _mm256_mul_pd(_mm256_sub_pd(oneV, f), below));
        if (_mm256_movemask_pd(inTable) != 0xf) {
            alignas(32) double d[4];
            _mm256_store_pd(d, directivity);
            const int inside = _mm256_movemask_pd(inTable);
            for (int j = 0; j < 4; ++j) {
                if (!(inside & (1 << j)))
                    d[j] = t.piston->directivity(t.wavenumbers[i + std::size_t(j)], t.sinTheta);
            }
            directivity = _mm256_load_pd(d);
        }
        const __m256d amplitude = _mm256_mul_pd(directivity, invR);
        __m256d sinPhase, cosPhase;
        sinCos(_mm256_mul_pd(k, r), sinPhase, cosPhase);
        const __m256d pRe = _mm256_mul_pd(amplitude, sinPhase);
        const __m256d pIm = _mm256_mul_pd(amplitude, cosPhase);
        const __m256d cRe = _mm256_loadu_pd(t.coefficientRe + i);
        const __m256d cIm = _mm256_loadu_pd(t.coefficientIm + i);
        __m256d sumRe = _mm256_loadu_pd(re + i);
        __m256d sumIm = _mm256_loadu_pd(im + i);
        sumRe = _mm256_fmadd_pd(pRe, cRe, sumRe);
        sumRe = _mm256_fnmadd_pd(pIm, cIm, sumRe);
        sumIm = _mm256_fmadd_pd(pRe, cIm, sumIm);
        sumIm = _mm256_fmadd_pd(pIm, cRe, sumIm);
        _mm256_storeu_pd(re + i, sumRe);
        _mm256_storeu_pd(im + i, sumIm);
    }
}

bool hasAvx2()
{
    static const bool present = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return present;
}

#endif

} // namespace

void addPistonField(const PistonFieldTerm &term, double *re, double *im, bool useVectorUnit)
{
#ifdef QUORLIN_PISTON_AVX2
    static const double *const table = PistonRadiator::directivityTable().data();
    if (useVectorUnit && hasAvx2()) {
        addVector(term, table, re, im);
        return;
    }
#endif
    (void)useVectorUnit;
    addScalar(term, re, im);
}

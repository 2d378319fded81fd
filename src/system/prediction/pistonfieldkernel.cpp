#include "system/prediction/pistonfieldkernel.h"

#include "algo/pistonradiator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORLIN_PISTON_AVX2 1
#endif

using QelAlgo::PistonRadiator;

namespace {

constexpr double TableScale = double(PistonRadiator::DirectivityTableSize) / PistonRadiator::DirectivityTableRange;

// One lane at a time, with the piston's own directivity and the library's trigonometry.
void addScalar(const PistonFieldSources &sources, const PistonLanes *lanes, std::size_t first, std::size_t count,
               double *re, double *im)
{
    for (std::size_t s = 0; s < sources.count; ++s) {
        const PistonLanes &l = lanes[s];
        const PistonRadiator &piston = *sources.pistons[s];
        for (std::size_t lane = 0; lane < PistonFieldLanes; ++lane) {
            // At the exact centre the piston counts as silent.
            if (l.r[lane] == 0.0)
                continue;
            for (std::size_t i = 0; i < count; ++i) {
                const double k = sources.wavenumbers[first + i];
                const double amplitude = piston.directivity(k, l.sinTheta[lane]) * l.invR[lane];
                const double phase = k * l.r[lane];
                // exp(i (pi/2 - phase)) = sin(phase) + i cos(phase)
                const double pRe = amplitude * std::sin(phase);
                const double pIm = amplitude * std::cos(phase);
                const double cRe = sources.coefficientRe[s][first + i];
                const double cIm = sources.coefficientIm[s][first + i];
                re[i * PistonFieldLanes + lane] += pRe * cRe - pIm * cIm;
                im[i * PistonFieldLanes + lane] += pRe * cIm + pIm * cRe;
            }
        }
    }
}

unsigned placeScalar(const double *m, const double *o, double radius, const double *px, const double *py,
                     const double *pz, PistonLanes &lanes)
{
    unsigned closeToCentre = 0;
    for (std::size_t lane = 0; lane < PistonFieldLanes; ++lane) {
        const double x = m[0] * px[lane] + m[1] * py[lane] + m[2] * pz[lane] + o[0];
        const double y = m[3] * px[lane] + m[4] * py[lane] + m[5] * pz[lane] + o[1];
        const double z = m[6] * px[lane] + m[7] * py[lane] + m[8] * pz[lane] + o[2];
        setPistonLane(lanes, lane, x, y, z, radius);
        if (!(lanes.r[lane] > 1e-6))
            closeToCentre |= 1u << lane;
    }
    return closeToCentre;
}

#ifdef QUORLIN_PISTON_AVX2

// The minimax polynomials of the Cephes library on [-pi/4, pi/4], highest power first: sin r = r + r z S(z),
// cos r = 1 - z / 2 + z^2 C(z) with z = r^2.
constexpr double SinCoefficients[] = {1.58962301576546568060e-10, -2.50507477628578072866e-8,
                                      2.75573136213857245213e-6,  -1.98412698295895385996e-4,
                                      8.33333333332211858878e-3,  -1.66666666666666307295e-1};
constexpr double CosCoefficients[] = {-1.13585365213876817300e-11, 2.08757008419747316778e-9,
                                      -2.75573141792967388112e-7,  2.48015872888517045348e-5,
                                      -1.38888888888730564116e-3,  4.16666666666665929218e-2};

#define QUORLIN_AVX2 __attribute__((target("avx2,fma")))

// sin and cos of four angles to about one unit in the last place for |x| up to 1e6: reduction by the nearest
// multiple of pi/2 in two steps (the product exact inside the FMA), then the polynomials, exchanged and negated by
// quadrant. Not-a-number stays not a number.
QUORLIN_AVX2 inline void sinCos(__m256d x, __m256d &sinOut, __m256d &cosOut)
{
    const __m256d shifter = _mm256_set1_pd(6755399441055744.0); // 1.5 * 2^52: rounds to an integer in the low bits
    const __m256d t = _mm256_fmadd_pd(x, _mm256_set1_pd(0.63661977236758134308), shifter);
    const __m256d q = _mm256_sub_pd(t, shifter);
    __m256d r = _mm256_fnmadd_pd(q, _mm256_set1_pd(1.5707963267948966), x);
    r = _mm256_fnmadd_pd(q, _mm256_set1_pd(6.123233995736766e-17), r);
    const __m256d z = _mm256_mul_pd(r, r);

    __m256d s = _mm256_set1_pd(SinCoefficients[0]);
    __m256d c = _mm256_set1_pd(CosCoefficients[0]);
    for (int j = 1; j < 6; ++j) {
        s = _mm256_fmadd_pd(s, z, _mm256_set1_pd(SinCoefficients[j]));
        c = _mm256_fmadd_pd(c, z, _mm256_set1_pd(CosCoefficients[j]));
    }
    s = _mm256_fmadd_pd(_mm256_mul_pd(r, z), s, r);
    c = _mm256_fmadd_pd(_mm256_mul_pd(z, z), c, _mm256_fnmadd_pd(_mm256_set1_pd(0.5), z, _mm256_set1_pd(1.0)));

    // The quadrant in the low bits of t (two's complement for negative multiples): bit 0 exchanges sine and cosine
    // (blendv reads the top bit), bit 1 negates the sine, bit 1 of quadrant + 1 the cosine.
    const __m256i quadrant = _mm256_castpd_si256(t);
    const __m256i swapBit = _mm256_slli_epi64(quadrant, 63);
    const __m256d swap = _mm256_castsi256_pd(swapBit);
    const __m256i sinSign = _mm256_and_si256(_mm256_slli_epi64(quadrant, 62),
                                             _mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ULL)));
    const __m256i cosSign = _mm256_xor_si256(sinSign, swapBit);
    sinOut = _mm256_xor_pd(_mm256_blendv_pd(s, c, swap), _mm256_castsi256_pd(sinSign));
    cosOut = _mm256_xor_pd(_mm256_blendv_pd(c, s, swap), _mm256_castsi256_pd(cosSign));
}

// The piston's table with its last entry once more, so that the upper neighbour of every index is the next entry.
const double *paddedDirectivityTable()
{
    static const std::vector<double> table = [] {
        std::vector<double> t = PistonRadiator::directivityTable();
        t.push_back(t.back());
        return t;
    }();
    return table.data();
}

// The table entries at four lanes' indices and their upper neighbours, each pair read with one load: lanes 0 and 2
// share a register, lanes 1 and 3 the other, so that one unpack of the two gives the entries (or the neighbours) in
// lane order.
QUORLIN_AVX2 inline void tablePairs(const double *table, const int *index, __m256d &even, __m256d &odd)
{
    even = _mm256_loadu2_m128d(table + index[2], table + index[0]);
    odd = _mm256_loadu2_m128d(table + index[3], table + index[1]);
}

// The directivity over the distance of the four lanes at wavenumber k: linear interpolation in the table, as the
// piston does it. Each lane's entry and its upper neighbour come with one load; the pairs of lanes 0 and 2 and of
// lanes 1 and 3 share a register, so that one unpack each gives the entries and their neighbours in lane order.
// Lanes beyond the table take the piston's own evaluation.
QUORLIN_AVX2 inline __m256d amplitudeAt(const PistonRadiator &piston, const PistonLanes &l, const double *table,
                                        double k, __m256d uScale, __m256d invR)
{
    const __m256d tableEnd = _mm256_set1_pd(double(PistonRadiator::DirectivityTableSize));
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m256d u = _mm256_and_pd(_mm256_mul_pd(_mm256_set1_pd(k), uScale), absMask);
    // Not-a-number arguments are outside too.
    const __m256d inTable = _mm256_cmp_pd(u, tableEnd, _CMP_LT_OQ);
    const __m256d uSafe = _mm256_and_pd(u, inTable);
    const __m128i lower = _mm256_cvttpd_epi32(uSafe);
    alignas(16) int index[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(index), lower);
    __m256d even, odd;
    tablePairs(table, index, even, odd);
    const __m256d below = _mm256_unpacklo_pd(even, odd);
    const __m256d above = _mm256_unpackhi_pd(even, odd);
    const __m256d f = _mm256_sub_pd(uSafe, _mm256_cvtepi32_pd(lower));
    const __m256d directivity = _mm256_fmadd_pd(f, _mm256_sub_pd(above, below), below);
    __m256d amplitude = _mm256_mul_pd(directivity, invR);
    const int inside = _mm256_movemask_pd(inTable);
    if (inside != 0xf) {
        alignas(32) double at[PistonFieldLanes];
        _mm256_store_pd(at, amplitude);
        for (std::size_t lane = 0; lane < PistonFieldLanes; ++lane) {
            if (!(inside & (1 << lane)))
                at[lane] = piston.directivity(k, l.sinTheta[lane]) * l.invR[lane];
        }
        amplitude = _mm256_load_pd(at);
    }
    return amplitude;
}

// Adds amplitude * (sin + i cos)(k r) * coefficient into the sums at the frequencies [0, count). With Uniform the
// wavenumbers step by step from the first: sine and cosine are rotated from frequency to frequency, which the first
// one of the part takes exactly. With AllLive false, lanes at the piston's very centre keep their sums.
template<bool Uniform, bool AllLive>
QUORLIN_AVX2 inline void addTerms(const PistonRadiator &piston, const PistonLanes &l, const double *table,
                                  const double *wavenumbers, double step, const double *coefficientRe,
                                  const double *coefficientIm, std::size_t count, double *re, double *im)
{
    const __m256d r = _mm256_load_pd(l.r);
    const __m256d uScale = _mm256_load_pd(l.uScale);
    const __m256d invR = _mm256_load_pd(l.invR);
    const __m256d live = _mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_NEQ_UQ);
    __m256d sinPhase = _mm256_setzero_pd();
    __m256d cosPhase = _mm256_setzero_pd();
    __m256d sinStep = _mm256_setzero_pd();
    __m256d cosStep = _mm256_setzero_pd();
    if (Uniform && count > 0) {
        sinCos(_mm256_mul_pd(_mm256_broadcast_sd(wavenumbers), r), sinPhase, cosPhase);
        sinCos(_mm256_mul_pd(_mm256_set1_pd(step), r), sinStep, cosStep);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (Uniform) {
            if (i > 0) {
                const __m256d rotatedSin = _mm256_fmadd_pd(sinPhase, cosStep, _mm256_mul_pd(cosPhase, sinStep));
                cosPhase = _mm256_fmsub_pd(cosPhase, cosStep, _mm256_mul_pd(sinPhase, sinStep));
                sinPhase = rotatedSin;
            }
        } else {
            sinCos(_mm256_mul_pd(_mm256_broadcast_sd(wavenumbers + i), r), sinPhase, cosPhase);
        }
        const __m256d a = amplitudeAt(piston, l, table, wavenumbers[i], uScale, invR);
        const __m256d pRe = _mm256_mul_pd(a, sinPhase);
        const __m256d pIm = _mm256_mul_pd(a, cosPhase);
        const __m256d cRe = _mm256_broadcast_sd(coefficientRe + i);
        const __m256d cIm = _mm256_broadcast_sd(coefficientIm + i);
        double *sumReAt = re + i * PistonFieldLanes;
        double *sumImAt = im + i * PistonFieldLanes;
        const __m256d sumRe = _mm256_loadu_pd(sumReAt);
        const __m256d sumIm = _mm256_loadu_pd(sumImAt);
        __m256d newRe = _mm256_fmadd_pd(pRe, cRe, sumRe);
        newRe = _mm256_fnmadd_pd(pIm, cIm, newRe);
        __m256d newIm = _mm256_fmadd_pd(pRe, cIm, sumIm);
        newIm = _mm256_fmadd_pd(pIm, cRe, newIm);
        if (!AllLive) {
            newRe = _mm256_blendv_pd(sumRe, newRe, live);
            newIm = _mm256_blendv_pd(sumIm, newIm, live);
        }
        _mm256_storeu_pd(sumReAt, newRe);
        _mm256_storeu_pd(sumImAt, newIm);
    }
}

QUORLIN_AVX2 void addVector(const PistonFieldSources &sources, const PistonLanes *lanes, const double *table,
                            std::size_t first, std::size_t count, double *re, double *im)
{
    // Rotated sines and cosines start afresh every Part frequencies, which bounds their drift.
    constexpr std::size_t Part = 256;
    const bool uniform = sources.wavenumberStep > 0.0;
    for (std::size_t s = 0; s < sources.count; ++s) {
        const PistonLanes &l = lanes[s];
        const PistonRadiator &piston = *sources.pistons[s];
        const bool allLive
            = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_load_pd(l.r), _mm256_setzero_pd(), _CMP_NEQ_UQ)) == 0xf;
        for (std::size_t from = first; from < first + count; from += Part) {
            const std::size_t n = std::min(Part, first + count - from);
            const double *k = sources.wavenumbers + from;
            const double *cRe = sources.coefficientRe[s] + from;
            const double *cIm = sources.coefficientIm[s] + from;
            double *sumRe = re + (from - first) * PistonFieldLanes;
            double *sumIm = im + (from - first) * PistonFieldLanes;
            const double step = sources.wavenumberStep;
            if (uniform && allLive)
                addTerms<true, true>(piston, l, table, k, step, cRe, cIm, n, sumRe, sumIm);
            else if (uniform)
                addTerms<true, false>(piston, l, table, k, step, cRe, cIm, n, sumRe, sumIm);
            else if (allLive)
                addTerms<false, true>(piston, l, table, k, step, cRe, cIm, n, sumRe, sumIm);
            else
                addTerms<false, false>(piston, l, table, k, step, cRe, cIm, n, sumRe, sumIm);
        }
    }
}

// One frequency on the four lanes with the pistons summed in registers, added to the sums at re[0..3], im[0..3]: an
// odd last frequency of the two-at-once AVX-512 code, which would otherwise leave half of its work unused.
QUORLIN_AVX2 void addOneFrequency(const PistonFieldSources &sources, const PistonLanes *lanes, const double *table,
                                  std::size_t frequency, double *re, double *im)
{
    const double k = sources.wavenumbers[frequency];
    __m256d accRe = _mm256_setzero_pd();
    __m256d accIm = _mm256_setzero_pd();
    for (std::size_t s = 0; s < sources.count; ++s) {
        const PistonLanes &l = lanes[s];
        const __m256d a = amplitudeAt(*sources.pistons[s], l, table, k, _mm256_load_pd(l.uScale),
                                      _mm256_load_pd(l.invR));
        __m256d sinPhase, cosPhase;
        sinCos(_mm256_mul_pd(_mm256_set1_pd(k), _mm256_load_pd(l.r)), sinPhase, cosPhase);
        const __m256d pRe = _mm256_mul_pd(a, sinPhase);
        const __m256d pIm = _mm256_mul_pd(a, cosPhase);
        const __m256d cRe = _mm256_set1_pd(sources.coefficientRe[s][frequency]);
        const __m256d cIm = _mm256_set1_pd(sources.coefficientIm[s][frequency]);
        accRe = _mm256_fnmadd_pd(pIm, cIm, _mm256_fmadd_pd(pRe, cRe, accRe));
        accIm = _mm256_fmadd_pd(pIm, cRe, _mm256_fmadd_pd(pRe, cIm, accIm));
    }
    _mm256_storeu_pd(re, _mm256_add_pd(_mm256_loadu_pd(re), accRe));
    _mm256_storeu_pd(im, _mm256_add_pd(_mm256_loadu_pd(im), accIm));
}

#define QUORLIN_AVX512 __attribute__((target("avx2,fma,avx512f,avx512dq,avx512vl")))

// The same on eight lanes.
QUORLIN_AVX512 inline void sinCos512(__m512d x, __m512d &sinOut, __m512d &cosOut)
{
    const __m512d shifter = _mm512_set1_pd(6755399441055744.0);
    const __m512d t = _mm512_fmadd_pd(x, _mm512_set1_pd(0.63661977236758134308), shifter);
    const __m512d q = _mm512_sub_pd(t, shifter);
    __m512d r = _mm512_fnmadd_pd(q, _mm512_set1_pd(1.5707963267948966), x);
    r = _mm512_fnmadd_pd(q, _mm512_set1_pd(6.123233995736766e-17), r);
    const __m512d z = _mm512_mul_pd(r, r);
    __m512d s = _mm512_set1_pd(SinCoefficients[0]);
    __m512d c = _mm512_set1_pd(CosCoefficients[0]);
    for (int j = 1; j < 6; ++j) {
        s = _mm512_fmadd_pd(s, z, _mm512_set1_pd(SinCoefficients[j]));
        c = _mm512_fmadd_pd(c, z, _mm512_set1_pd(CosCoefficients[j]));
    }
    s = _mm512_fmadd_pd(_mm512_mul_pd(r, z), s, r);
    c = _mm512_fmadd_pd(_mm512_mul_pd(z, z), c, _mm512_fnmadd_pd(_mm512_set1_pd(0.5), z, _mm512_set1_pd(1.0)));
    // The quadrant in the low bits of t: bit 0 exchanges sine and cosine, bit 1 negates the sine, bit 1 of
    // quadrant + 1 the cosine.
    const __m512i quadrant = _mm512_castpd_si512(t);
    const __mmask8 swap = _mm512_test_epi64_mask(quadrant, _mm512_set1_epi64(1));
    const __mmask8 sinNegative = _mm512_test_epi64_mask(quadrant, _mm512_set1_epi64(2));
    const __mmask8 cosNegative = sinNegative ^ swap;
    const __m512d zero = _mm512_setzero_pd();
    const __m512d sine = _mm512_mask_blend_pd(swap, s, c);
    const __m512d cosine = _mm512_mask_blend_pd(swap, c, s);
    sinOut = _mm512_mask_sub_pd(sine, sinNegative, zero, sine);
    cosOut = _mm512_mask_sub_pd(cosine, cosNegative, zero, cosine);
}

// GCC 12 warns of the undefined pass-through of the unmasked forms of several AVX-512 operations; their zero-masked
// forms with every lane set are the same operations.
constexpr __mmask8 AllLanes = 0xff;

// The low half, then the high half.
QUORLIN_AVX512 inline __m512d joined(__m256d low, __m256d high)
{
    const __m512d zero = _mm512_setzero_pd();
    return _mm512_maskz_insertf64x4(AllLanes, _mm512_maskz_insertf64x4(AllLanes, zero, low, 0), high, 1);
}

// Two frequencies at once: the low half of each register holds frequency v[0] for four lanes, the high half v[1].
QUORLIN_AVX512 inline __m512d pairOf(const double *v)
{
    return joined(_mm256_broadcast_sd(v), _mm256_broadcast_sd(v + 1));
}

// The terms of every piston at the frequencies [0, count), two at a time, summed in registers piston after piston
// and added to the sums once (an odd last one on four lanes). A lane at a piston's very centre has 1 / r = 0 there and adds nothing.
QUORLIN_AVX512 void addPairs512(const PistonFieldSources &sources, const PistonLanes *lanes, const double *table,
                                std::size_t from, std::size_t count, double *re, double *im)
{
    const __m512d tableEnd = _mm512_set1_pd(double(PistonRadiator::DirectivityTableSize));
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        const double *wavenumbers = sources.wavenumbers + from + i;
        const __m512d k = pairOf(wavenumbers);
        __m512d accRe = _mm512_setzero_pd();
        __m512d accIm = _mm512_setzero_pd();
        for (std::size_t s = 0; s < sources.count; ++s) {
            const PistonLanes &l = lanes[s];
            const __m256d r4 = _mm256_load_pd(l.r);
            const __m256d uScale4 = _mm256_load_pd(l.uScale);
            const __m256d invR4 = _mm256_load_pd(l.invR);
            const __m512d r = _mm512_maskz_broadcast_f64x4(AllLanes, r4);
            const __m512d uScale = _mm512_maskz_broadcast_f64x4(AllLanes, uScale4);
            const __m512d invR = _mm512_maskz_broadcast_f64x4(AllLanes, invR4);
            __m512d sinPhase, cosPhase;
            sinCos512(_mm512_mul_pd(k, r), sinPhase, cosPhase);
            const __m512d u = _mm512_abs_pd(_mm512_mul_pd(k, uScale));
            const __mmask8 inTable = _mm512_cmp_pd_mask(u, tableEnd, _CMP_LT_OQ);
            const __m512d uSafe = _mm512_maskz_mov_pd(inTable, u);
            const __m256i lower = _mm512_maskz_cvttpd_epi32(AllLanes, uSafe);
            alignas(32) int index[8];
            _mm256_store_si256(reinterpret_cast<__m256i *>(index), lower);
            __m256d e0, o0, e1, o1;
            tablePairs(table, index, e0, o0);
            tablePairs(table, index + 4, e1, o1);
            const __m512d even = joined(e0, e1);
            const __m512d odd = joined(o0, o1);
            const __m512d below = _mm512_maskz_unpacklo_pd(AllLanes, even, odd);
            const __m512d above = _mm512_maskz_unpackhi_pd(AllLanes, even, odd);
            const __m512d f = _mm512_sub_pd(uSafe, _mm512_maskz_cvtepi32_pd(AllLanes, lower));
            __m512d a = _mm512_mul_pd(_mm512_fmadd_pd(f, _mm512_sub_pd(above, below), below), invR);
            if (inTable != 0xff) {
                alignas(64) double at[8];
                _mm512_store_pd(at, a);
                for (std::size_t lane = 0; lane < 8; ++lane) {
                    if (!(inTable & (1u << lane)))
                        at[lane] = sources.pistons[s]->directivity(wavenumbers[lane / 4], l.sinTheta[lane % 4])
                            * l.invR[lane % 4];
                }
                a = _mm512_load_pd(at);
            }
            const __m512d pRe = _mm512_mul_pd(a, sinPhase);
            const __m512d pIm = _mm512_mul_pd(a, cosPhase);
            const __m512d cRe = pairOf(sources.coefficientRe[s] + from + i);
            const __m512d cIm = pairOf(sources.coefficientIm[s] + from + i);
            accRe = _mm512_fmadd_pd(pRe, cRe, accRe);
            accRe = _mm512_fnmadd_pd(pIm, cIm, accRe);
            accIm = _mm512_fmadd_pd(pRe, cIm, accIm);
            accIm = _mm512_fmadd_pd(pIm, cRe, accIm);
        }
        double *sumReAt = re + i * PistonFieldLanes;
        double *sumImAt = im + i * PistonFieldLanes;
        _mm512_storeu_pd(sumReAt, _mm512_add_pd(_mm512_loadu_pd(sumReAt), accRe));
        _mm512_storeu_pd(sumImAt, _mm512_add_pd(_mm512_loadu_pd(sumImAt), accIm));
    }
    if (count % 2 != 0) {
        const std::size_t last = count - 1;
        addOneFrequency(sources, lanes, table, from + last, re + last * PistonFieldLanes, im + last * PistonFieldLanes);
    }
}

// One coordinate of the placed points: row . p + offset, summed in the order of placeScalar.
QUORLIN_AVX2 inline __m256d placedCoordinate(const double *row, double offset, __m256d x, __m256d y, __m256d z)
{
    __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(row[0]), x), _mm256_mul_pd(_mm256_set1_pd(row[1]), y));
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_set1_pd(row[2]), z));
    return _mm256_add_pd(v, _mm256_set1_pd(offset));
}

// The same sums and products as placeScalar, four lanes at once.
QUORLIN_AVX2 unsigned placeVector(const double *m, const double *o, double radius, const double *px,
                                  const double *py, const double *pz, PistonLanes &lanes)
{
    const __m256d x0 = _mm256_loadu_pd(px);
    const __m256d y0 = _mm256_loadu_pd(py);
    const __m256d z0 = _mm256_loadu_pd(pz);
    const __m256d x = placedCoordinate(m, o[0], x0, y0, z0);
    const __m256d y = placedCoordinate(m + 3, o[1], x0, y0, z0);
    const __m256d z = placedCoordinate(m + 6, o[2], x0, y0, z0);
    const __m256d yz = _mm256_add_pd(_mm256_mul_pd(y, y), _mm256_mul_pd(z, z));
    const __m256d r = _mm256_sqrt_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)),
                                                   _mm256_mul_pd(z, z)));
    const __m256d zero = _mm256_setzero_pd();
    const __m256d offAxis = _mm256_cmp_pd(r, _mm256_set1_pd(1e-7), _CMP_GT_OQ);
    // One division for both: sin(theta) takes 1 / r too.
    const __m256d reciprocal = _mm256_div_pd(_mm256_set1_pd(1.0), r);
    const __m256d sinTheta = _mm256_and_pd(_mm256_mul_pd(_mm256_sqrt_pd(yz), reciprocal), offAxis);
    const __m256d atCentre = _mm256_cmp_pd(r, zero, _CMP_EQ_OQ);
    const __m256d invR = _mm256_andnot_pd(atCentre, reciprocal);
    _mm256_store_pd(lanes.r, r);
    _mm256_store_pd(lanes.invR, invR);
    _mm256_store_pd(lanes.sinTheta, sinTheta);
    _mm256_store_pd(lanes.uScale, _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(radius), sinTheta),
                                                _mm256_set1_pd(TableScale)));
    const __m256d away = _mm256_cmp_pd(r, _mm256_set1_pd(1e-6), _CMP_GT_OQ);
    return unsigned(~_mm256_movemask_pd(away)) & 0xfu;
}

bool hasAvx2()
{
    static const bool present = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return present;
}

bool hasAvx512()
{
    static const bool present = hasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")
        && __builtin_cpu_supports("avx512vl");
    return present;
}

#endif

} // namespace

void setPistonLane(PistonLanes &lanes, std::size_t lane, double x, double y, double z, double radius)
{
    const double r = std::sqrt(x * x + y * y + z * z);
    lanes.r[lane] = r;
    const double reciprocal = 1.0 / r;
    lanes.invR[lane] = r == 0.0 ? 0.0 : reciprocal;
    lanes.sinTheta[lane] = r > 1e-7 ? std::sqrt(y * y + z * z) * reciprocal : 0.0;
    lanes.uScale[lane] = radius * lanes.sinTheta[lane] * TableScale;
}

bool hasVectorUnit(VectorUnit unit)
{
#ifdef QUORLIN_PISTON_AVX2
    switch (unit) {
    case VectorUnit::None:
        return true;
    case VectorUnit::Avx2:
        return hasAvx2();
    case VectorUnit::Avx512:
        return hasAvx512();
    }
    return false;
#else
    return unit == VectorUnit::None;
#endif
}

unsigned placePistonLanes(const double *matrix, const double *offset, double radius, const double *px,
                          const double *py, const double *pz, PistonLanes &lanes, VectorUnit unit)
{
#ifdef QUORLIN_PISTON_AVX2
    if (unit != VectorUnit::None && hasAvx2())
        return placeVector(matrix, offset, radius, px, py, pz, lanes);
#endif
    (void)unit;
    return placeScalar(matrix, offset, radius, px, py, pz, lanes);
}

void addPistonFields(const PistonFieldSources &sources, const PistonLanes *lanes, std::size_t first,
                     std::size_t count, double *re, double *im, VectorUnit unit)
{
#ifdef QUORLIN_PISTON_AVX2
    if (unit != VectorUnit::None && hasAvx2()) {
        static const double *const table = paddedDirectivityTable();
        // Rotation over evenly spaced wavenumbers beats evaluating sine and cosine on any unit.
        if (unit == VectorUnit::Avx512 && hasAvx512() && !(sources.wavenumberStep > 0.0))
            addPairs512(sources, lanes, table, first, count, re, im);
        else
            addVector(sources, lanes, table, first, count, re, im);
        return;
    }
#endif
    (void)unit;
    addScalar(sources, lanes, first, count, re, im);
}

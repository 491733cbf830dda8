// The row operations' computations by family, written once over the
// first kSpan places of the rows, for every runner and SIMD form (see
// rows.h): the data computations (a row of each operand into a row), the
// vector types of the forms, and the runners' dispatch.
#pragma once

#include <cstddef>
#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "machine/fast/control_steps.h"
#include "machine/fast/rows.h"

namespace pram::fast {

// Vectors of per words each that hold n places, rounded up to 1, 2, 4 or
// more (a row's).
constexpr std::size_t VectorsFor(int n, std::size_t per) {
  const std::size_t vectors = (static_cast<std::size_t>(n) + per - 1) / per;
  return vectors <= 1 ? 1 : vectors <= 2 ? 2 : vectors <= 4 ? 4 : 8;
}

// The computations over the first kSpan places of the rows, a whole number
// of vectors that holds every active place (the places past the active ones
// hold words nobody reads), each begun by H(kind) and ended by E().
#define PRAM_ROW_COMPUTATIONS(H, E)                                                               \
  H(Splat) for (int i = 0; i < kSpan; ++i) d[i] = v; E()                                          \
  H(Address) for (int i = 0; i < kSpan; ++i) d[i] = b[i] + v; E()                                 \
  H(AddImmediate) for (int i = 0; i < kSpan; ++i) d[i] = x[i] + v; E()                            \
  H(MultiplyImmediate) for (int i = 0; i < kSpan; ++i) d[i] = x[i] * v; E()                       \
  H(Add) for (int i = 0; i < kSpan; ++i) d[i] = x[i] + y[i]; E()                                  \
  H(Subtract) for (int i = 0; i < kSpan; ++i) d[i] = x[i] - y[i]; E()                             \
  H(Multiply) for (int i = 0; i < kSpan; ++i) d[i] = x[i] * y[i]; E()                             \
  H(Equal) for (int i = 0; i < kSpan; ++i) d[i] = x[i] == y[i] ? 1 : 0; E()                       \
  H(NotEqual) for (int i = 0; i < kSpan; ++i) d[i] = x[i] != y[i] ? 1 : 0; E()                    \
  H(Less) for (int i = 0; i < kSpan; ++i) d[i] = Signed(x[i]) < Signed(y[i]) ? 1 : 0; E()         \
  H(Greater) for (int i = 0; i < kSpan; ++i) d[i] = Signed(x[i]) > Signed(y[i]) ? 1 : 0; E()      \
  H(NotLess) for (int i = 0; i < kSpan; ++i) d[i] = Signed(x[i]) >= Signed(y[i]) ? 1 : 0; E()     \
  H(NotGreater) for (int i = 0; i < kSpan; ++i) d[i] = Signed(x[i]) <= Signed(y[i]) ? 1 : 0; E()  \
  H(And) for (int i = 0; i < kSpan; ++i) d[i] = x[i] & y[i]; E()                                  \
  H(Or) for (int i = 0; i < kSpan; ++i) d[i] = x[i] | y[i]; E()                                   \
  H(Xor) for (int i = 0; i < kSpan; ++i) d[i] = x[i] ^ y[i]; E()                                  \
  H(ShiftLeft) for (int i = 0; i < kSpan; ++i) d[i] = x[i] << (y[i] & 31); E()                    \
  H(ShiftRight) for (int i = 0; i < kSpan; ++i) d[i] = x[i] >> (y[i] & 31); E()                   \
  H(Minus) for (int i = 0; i < kSpan; ++i) d[i] = Word{0} - x[i]; E()                             \
  H(Not) for (int i = 0; i < kSpan; ++i) d[i] = x[i] == 0 ? 1 : 0; E()                            \
  H(Copy) for (int i = 0; i < kSpan; ++i) d[i] = x[i]; E()                                       \
  H(StackAddress) for (int i = 0; i < kSpan; ++i) d[i] = s[i] + v; E()

// The same over whole vectors (GCC's and clang's vector types: Vector and
// SignedVector, of four words for SSE2 and SIMD128, of eight for AVX2), a
// step reading every operand's vector before it writes its own, so that a
// row may be an operation's operand and its result.
typedef Word Vector4 __attribute__((vector_size(16), aligned(4), may_alias));
typedef int32_t SignedVector4 __attribute__((vector_size(16), aligned(4), may_alias));
typedef Word Vector8 __attribute__((vector_size(32), aligned(4), may_alias));
typedef int32_t SignedVector8 __attribute__((vector_size(32), aligned(4), may_alias));
#if defined(__GNUC__) && !defined(__clang__)
#define PRAM_ROWS_UNROLL _Pragma("GCC unroll 8")
#else
#define PRAM_ROWS_UNROLL
#endif
#define PRAM_ROW_VECTORS(expression)                                                \
  PRAM_ROWS_UNROLL                                                                  \
  for (std::size_t j = 0; j < kVectors; ++j) {                                     \
    [[maybe_unused]] const Vector xv = reinterpret_cast<const Vector*>(x)[j];       \
    [[maybe_unused]] const Vector yv = reinterpret_cast<const Vector*>(y)[j];       \
    reinterpret_cast<Vector*>(d)[j] = (expression);                                 \
  }
#define PRAM_ROW_TRUTH(relation) ((Vector)(relation) & 1)
#define PRAM_ROW_SIGNED(v) ((SignedVector)(v))
#define PRAM_ROW_VECTOR_COMPUTATIONS(H, E)                                                            \
  H(Splat) PRAM_ROW_VECTORS(Vector{} + v) E()                                                         \
  H(Address) PRAM_ROW_VECTORS(reinterpret_cast<const Vector*>(b)[j] + v) E()                          \
  H(AddImmediate) PRAM_ROW_VECTORS(xv + v) E()                                                        \
  H(MultiplyImmediate) PRAM_ROW_VECTORS(xv * v) E()                                                   \
  H(Add) PRAM_ROW_VECTORS(xv + yv) E()                                                                \
  H(Subtract) PRAM_ROW_VECTORS(xv - yv) E()                                                           \
  H(Multiply) PRAM_ROW_VECTORS(xv * yv) E()                                                           \
  H(Equal) PRAM_ROW_VECTORS(PRAM_ROW_TRUTH(xv == yv)) E()                                             \
  H(NotEqual) PRAM_ROW_VECTORS(PRAM_ROW_TRUTH(xv != yv)) E()                                          \
  H(Less) PRAM_ROW_VECTORS(PRAM_ROW_TRUTH(PRAM_ROW_SIGNED(xv) < PRAM_ROW_SIGNED(yv))) E()              \
  H(Greater) PRAM_ROW_VECTORS(PRAM_ROW_TRUTH(PRAM_ROW_SIGNED(xv) > PRAM_ROW_SIGNED(yv))) E()           \
  H(NotLess) PRAM_ROW_VECTORS(PRAM_ROW_TRUTH(PRAM_ROW_SIGNED(xv) >= PRAM_ROW_SIGNED(yv))) E()          \
  H(NotGreater) PRAM_ROW_VECTORS(PRAM_ROW_TRUTH(PRAM_ROW_SIGNED(xv) <= PRAM_ROW_SIGNED(yv))) E()       \
  H(And) PRAM_ROW_VECTORS(xv & yv) E()                                                                \
  H(Or) PRAM_ROW_VECTORS(xv | yv) E()                                                                 \
  H(Xor) PRAM_ROW_VECTORS(xv ^ yv) E()                                                                \
  H(ShiftLeft) PRAM_ROW_VECTORS(xv << (yv & 31)) E()                                                  \
  H(ShiftRight) PRAM_ROW_VECTORS(xv >> (yv & 31)) E()                                                 \
  H(Minus) PRAM_ROW_VECTORS(Vector{} - xv) E()                                                        \
  H(Not) PRAM_ROW_VECTORS(PRAM_ROW_TRUTH(xv == 0)) E()                                                \
  H(Copy) PRAM_ROW_VECTORS(xv) E()                                                                    \
  H(StackAddress) PRAM_ROW_VECTORS(reinterpret_cast<const Vector*>(s)[j] + v) E()

#define PRAM_ROW_CASE(kind) case RowKind::kind:
#define PRAM_ROW_BREAK() break;

// A runner in one copy for each number of vectors that the active places
// fill (1, 2, 4 or all of a row), chosen by the count of places at its
// entry, so that few processors cost few vectors.
#define PRAM_ROWS_BY_VECTORS(name, vector, arguments)                      \
  switch (VectorsFor(lanes.count, sizeof(vector) / sizeof(Word))) {       \
    case 1: return name<1> arguments;                                      \
    case 2: return name<2> arguments;                                      \
    case 4: return name<4> arguments;                                      \
    default: return name<sizeof(Row) / sizeof(vector)> arguments;          \
  }
#define PRAM_ROWS_SPAN(vector, signed_vector)                                           \
  typedef vector Vector __attribute__((unused));                                        \
  typedef signed_vector SignedVector __attribute__((unused));                           \
  typedef uint64_t Pairs __attribute__((vector_size(sizeof(vector)), aligned(4), may_alias, unused)); \
  [[maybe_unused]] constexpr int kSpan = static_cast<int>(kVectors * sizeof(Vector) / sizeof(Word));

// A region program's computations on addresses taken from memory, tests
// and masks, over the same places (see rows.h): live[i] is all ones where
// place i is active, set the mask of the active places, m the memory,
// window_from and window_width a range that holds every place's homes
// (which no gather or scatter may reach; an address inside it goes to
// outside_homes(a), which tells whether it lies outside every one of them
// all the same); a failing test does FAILED(), before anything is
// written, and a counted assignment RECORD(its P); the checks in force
// look at a gather's and a scatter's words by CHECKED_GATHER() and
// CHECKED_SCATTER(), before them. Written as loops over the places, which
// the compiler turns into vector operations where the form has them.
#define PRAM_REGION_OUTSIDE(a) (Word{0} - Word{(a) >= kMemoryWords || (a) - window_from <= window_width})
#define PRAM_REGION_COMPUTATIONS(H, E, FAILED, RECORD, GATHER, CHECKED_GATHER, CHECKED_SCATTER)  \
  H(Gather) {                                                                                     \
    Word bad = 0;                                                                                 \
    for (int i = 0; i < kSpan; ++i) bad |= PRAM_REGION_OUTSIDE(x[i]) & live[i];                   \
    if (bad != 0 && !outside_homes(x)) FAILED();                                                  \
    CHECKED_GATHER();                                                                             \
    /* The inactive places read word 0. */                                                       \
    alignas(32) Word at[kLanes];                                                                  \
    for (int i = 0; i < kSpan; ++i) at[i] = x[i] & live[i];                                       \
    GATHER(d, m, at, kSpan);                                                                      \
  }                                                                                               \
  E()                                                                                             \
  H(Scatter) {                                                                                    \
    Word bad = 0;                                                                                 \
    for (int i = 0; i < kSpan; ++i) bad |= PRAM_REGION_OUTSIDE(x[i]) & live[i];                   \
    if (bad != 0 && !outside_homes(x)) FAILED();                                                  \
    CHECKED_SCATTER();                                                                            \
    RECORD(v);                                                                                    \
    /* In the places' order: the highest active place's value stays. */                          \
    for (uint32_t bits = set; bits != 0; bits &= bits - 1) {                                      \
      const int i = __builtin_ctz(bits);                                                          \
      m[x[i]] = y[i];                                                                             \
    }                                                                                             \
  }                                                                                               \
  E()                                                                                             \
  H(IndexCheck) {                                                                                 \
    const Word range = op->imm2 - v;                                                              \
    Word bad = 0;                                                                                 \
    for (int i = 0; i < kSpan; ++i) bad |= (Word{0} - Word{x[i] - v > range}) & live[i];          \
    if (bad != 0) FAILED();                                                                       \
  }                                                                                               \
  E()                                                                                             \
  H(DivideChecked) {                                                                              \
    Word bad = 0;                                                                                 \
    for (int i = 0; i < kSpan; ++i) bad |= (Word{0} - Word{y[i] == 0}) & live[i];                 \
    if (bad != 0) FAILED();                                                                       \
    /* The inactive places divide by a word that is not 0. */                                    \
    for (int i = 0; i < kSpan; ++i) d[i] = Quotient(x[i], y[i] | (~live[i] & 1));                 \
  }                                                                                               \
  E()                                                                                             \
  H(ModuloChecked) {                                                                              \
    Word bad = 0;                                                                                 \
    for (int i = 0; i < kSpan; ++i) bad |= (Word{0} - Word{y[i] == 0}) & live[i];                 \
    if (bad != 0) FAILED();                                                                       \
    for (int i = 0; i < kSpan; ++i) d[i] = Remainder(x[i], y[i] | (~live[i] & 1));                \
  }                                                                                               \
  E()                                                                                             \
  /* By a constant: a power of two on magnitudes, with the signs as */                           \
  /* Quotient's and Remainder's. */                                                               \
  H(DivideImmediate) {                                                                            \
    const Word mb = Signed(v) < 0 ? Word{0} - v : v;                                              \
    if ((mb & (mb - 1)) == 0) {                                                                   \
      const int shift = __builtin_ctz(mb);                                                        \
      const Word sign = Signed(v) < 0 ? ~Word{0} : 0;                                             \
      for (int i = 0; i < kSpan; ++i) {                                                           \
        const Word a = x[i];                                                                      \
        const Word negative = Word{0} - (a >> 31);                                                \
        const Word q = ((a ^ negative) - negative) >> shift;                                      \
        const Word flip = negative ^ sign;                                                        \
        d[i] = (q ^ flip) - flip;                                                                 \
      }                                                                                           \
    } else {                                                                                      \
      for (int i = 0; i < kSpan; ++i) d[i] = Quotient(x[i], v);                                   \
    }                                                                                             \
  }                                                                                               \
  E()                                                                                             \
  H(ModuloImmediate) {                                                                            \
    const Word mb = Signed(v) < 0 ? Word{0} - v : v;                                              \
    if ((mb & (mb - 1)) == 0) {                                                                   \
      for (int i = 0; i < kSpan; ++i) {                                                           \
        const Word a = x[i];                                                                      \
        const Word negative = Word{0} - (a >> 31);                                                \
        const Word r = ((a ^ negative) - negative) & (mb - 1);                                    \
        d[i] = (r ^ negative) - negative;                                                         \
      }                                                                                           \
    } else {                                                                                      \
      for (int i = 0; i < kSpan; ++i) d[i] = Remainder(x[i], v);                                  \
    }                                                                                             \
  }                                                                                               \
  E()                                                                                             \
  H(BlendCopy) for (int i = 0; i < kSpan; ++i) d[i] = (x[i] & live[i]) | (d[i] & ~live[i]); E()  \
  H(BlendSplat) for (int i = 0; i < kSpan; ++i) d[i] = (v & live[i]) | (d[i] & ~live[i]); E()    \
  H(BlendAddress) for (int i = 0; i < kSpan; ++i) d[i] = ((b[i] + v) & live[i]) | (d[i] & ~live[i]); E() \
  H(BlendStackAddress) for (int i = 0; i < kSpan; ++i) d[i] = ((s[i] + v) & live[i]) | (d[i] & ~live[i]); E()

// Rows loaded from and stored into the memory: the words first + i *
// stride of the places i below n (a home's, the places' S or B lying
// stride apart), and a gather's words m[a[i]] for the first span places.
// In every form as loops; in the AVX2 form the loads as vector gathers.
// (Four places a turn, the pointer moved only onto places that exist.)
inline void LoadStrided(Word* to, const Word* m, int64_t first, int64_t stride, int n) {
  const Word* p = m + first;
  int i = 0;
  for (; i + 4 < n; i += 4, p += 4 * stride) {
    to[i] = p[0];
    to[i + 1] = p[stride];
    to[i + 2] = p[2 * stride];
    to[i + 3] = p[3 * stride];
  }
  for (; i + 1 < n; ++i, p += stride) to[i] = *p;
  to[i] = *p;
}
inline void StoreStrided(Word* m, int64_t first, int64_t stride, const Word* from, int n) {
  Word* p = m + first;
  int i = 0;
  for (; i + 4 < n; i += 4, p += 4 * stride) {
    p[0] = from[i];
    p[stride] = from[i + 1];
    p[2 * stride] = from[i + 2];
    p[3 * stride] = from[i + 3];
  }
  for (; i + 1 < n; ++i, p += stride) *p = from[i];
  *p = from[i];
}
inline void LoadIndexed(Word* to, const Word* m, const Word* s, Word offset, int n) {
  for (int i = 0; i < n; ++i) to[i] = m[s[i] + offset];
}
inline void StoreIndexed(Word* m, const Word* s, Word offset, const Word* from, int n) {
  for (int i = 0; i < n; ++i) m[s[i] + offset] = from[i];
}
inline void GatherWords(Word* d, const Word* m, const Word* a, int span) {
  for (int i = 0; i < span; ++i) d[i] = m[a[i]];
}
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// The places past n load the last place's word.
__attribute__((target("avx2"))) inline void LoadStridedAvx2(Word* to, const Word* m, int64_t first, int64_t stride,
                                                           int n) {
  const __m256i last = _mm256_set1_epi32(n - 1);
  const __m256i step = _mm256_set1_epi32(static_cast<int>(stride));
  const __m256i from = _mm256_set1_epi32(static_cast<int>(first));
  const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int j = 0; j < n; j += 8) {
    const __m256i place = _mm256_min_epi32(_mm256_add_epi32(iota, _mm256_set1_epi32(j)), last);
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(place, step), from);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + j),
                        _mm256_i32gather_epi32(reinterpret_cast<const int*>(m), at, 4));
  }
}
// The places past n load the last place's word.
__attribute__((target("avx2"))) inline void LoadIndexedAvx2(Word* to, const Word* m, const Word* s, Word offset,
                                                           int n) {
  const __m256i last = _mm256_set1_epi32(n - 1);
  const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i by = _mm256_set1_epi32(static_cast<int>(offset));
  for (int j = 0; j < n; j += 8) {
    const __m256i place = _mm256_min_epi32(_mm256_add_epi32(iota, _mm256_set1_epi32(j)), last);
    const __m256i at = _mm256_add_epi32(_mm256_i32gather_epi32(reinterpret_cast<const int*>(s), place, 4), by);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + j),
                        _mm256_i32gather_epi32(reinterpret_cast<const int*>(m), at, 4));
  }
}
// span: a whole number of vectors of eight.
__attribute__((target("avx2"))) inline void GatherWordsAvx2(Word* d, const Word* m, const Word* a, int span) {
  for (int j = 0; j < span; j += 8) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + j));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + j),
                        _mm256_i32gather_epi32(reinterpret_cast<const int*>(m), at, 4));
  }
}
#endif

// The loop runner's dispatch: threaded where the compiler takes the
// addresses of labels (each handler jumps to the next one's), else one
// switch (the browser build, and the tests' build of the portable dispatch).
#if (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__) && !defined(PRAM_PORTABLE_DISPATCH)
#define PRAM_LOOP_LABEL(kind) &&L_##kind,
#define PRAM_LOOP_TABLE static const void* const labels[] = {PRAM_ROW_KINDS(PRAM_LOOP_LABEL)};
#define PRAM_LOOP_JUMP() goto* labels[static_cast<int>(op->kind)]
#define PRAM_LOOP_SWITCH
#else
#define PRAM_LOOP_CASE_GOTO(kind) \
  case RowKind::kind:             \
    goto L_##kind;
#define PRAM_LOOP_TABLE
#define PRAM_LOOP_JUMP() goto dispatch
#define PRAM_LOOP_SWITCH                 \
  dispatch:                              \
  switch (op->kind) {                    \
    PRAM_ROW_KINDS(PRAM_LOOP_CASE_GOTO)  \
  }                                      \
  goto L_Copy;
#endif
// Each handler takes the operands it uses from its operation.
#define PRAM_LOOP_NEXT() \
  do {                   \
    ++op;                \
    PRAM_LOOP_JUMP();    \
  } while (false)
#define PRAM_LOOP_HANDLER(kind) \
  L_##kind:                     \
  d = op->d;                    \
  x = op->x;                    \
  y = op->y;                    \
  v = op->imm;
#define PRAM_LOOP_END() PRAM_LOOP_NEXT();
#define PRAM_LOOP_OUT(exit) \
  do {                      \
    out = (exit);           \
    goto leave;             \
  } while (false)
#if defined(__GNUC__) && !defined(__clang__)
#define PRAM_ROWS_SCALAR __attribute__((optimize("no-tree-vectorize")))
#else
#define PRAM_ROWS_SCALAR
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define PRAM_ROWS_X86 1
#else
#define PRAM_ROWS_X86 0
#endif

}  // namespace pram::fast

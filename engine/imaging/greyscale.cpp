#include "engine/imaging/greyscale.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The averaging runs twice as wide with AVX2, where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define KESTRIN_AVX2
#define KESTRIN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KESTRIN_VECTOR_CLONES
#endif

#include <algorithm>
#include <cstring>
#include <vector>

// The sampling tables and the four cases (up or down on each axis) follow Qt's own smooth scaler, which
// works in 16.16 fixed point: the source position of every destination pixel, and either a bilinear weight
// out of 256 (scaling up) or the weight of the first source pixel and of each further one out of 1 << 14
// (scaling down, area averaging). Every step is exact integer arithmetic per colour channel, so doing it on
// the one grey channel gives the same value Qt gives each of the three.

namespace {

struct ScaleTables
{
    std::vector<int> points;  // first source pixel of each destination pixel
    std::vector<int> weights; // up: weight of the next pixel out of 256; down: first weight | (step << 16)
    bool up = false;
};

ScaleTables scaleTables(int source, int destination)
{
    ScaleTables tables;
    tables.up = destination >= source;
    tables.points.resize(size_t(destination));
    tables.weights.resize(size_t(destination));
    const qint64 increment = (qint64(source) << 16) / destination;

    qint64 position = tables.up ? 0x8000LL * source / destination - 0x8000 : 0;
    for (int i = 0; i < destination; ++i) {
        tables.points[size_t(i)] = int(qMax<qint64>(0, position >> 16));
        position += increment;
    }

    if (tables.up) {
        qint64 value = 0x8000LL * source / destination - 0x8000;
        for (int i = 0; i < destination; ++i) {
            const qint64 pixel = value >> 16;
            tables.weights[size_t(i)] =
                (pixel < 0 || pixel >= source - 1) ? 0 : int((value >> 8) - ((value >> 8) & 0xffffff00));
            value += increment;
        }
    } else {
        const int step = int(((qint64(destination) << 14) + source - 1) / source);
        qint64 value = 0;
        for (int i = 0; i < destination; ++i) {
            const int first = int(((0x10000 - (value & 0xffff)) * step) >> 16);
            tables.weights[size_t(i)] = first | (step << 16);
            value += increment;
        }
    }
    return tables;
}

// Area average along one axis, in units of 1 << 14: the first pixel with its own weight, then whole steps,
// then the remainder.
inline int averaged(const uchar *pixel, int first, int step, qsizetype stride)
{
    int sum = *pixel * first;
    int rest = (1 << 14) - first;
    for (; rest > step; rest -= step) {
        pixel += stride;
        sum += *pixel * step;
    }
    pixel += stride;
    return sum + *pixel * rest;
}

inline int blend256(int a, int b, int weight)
{
    return (a * (256 - weight) + b * weight) >> 8;
}

inline QRgb grey(int level)
{
    return 0xff000000u | (uint(level) << 16) | (uint(level) << 8) | uint(level);
}

// The area-averaging weights of a downscaled axis spelt out: destination pixel i takes count source pixels
// from start[i] on, with weight[i * count + k]. Shorter lists are padded with weight 0, and the count may be
// rounded up to 4 or a multiple of 8 for the vector code. A weight is at most 1 << 14, so it fits 16 bits.
struct Taps
{
    int count = 0;
    std::vector<int> start;
    std::vector<qint16> weight;
};

Taps downscaleTaps(const ScaleTables &tables, bool roundForVectors)
{
    std::vector<std::vector<int>> lists(tables.points.size());
    int longest = 0;
    for (size_t i = 0; i < lists.size(); ++i) {
        const int first = tables.weights[i] & 0xffff;
        const int step = tables.weights[i] >> 16;
        lists[i].push_back(first);
        int rest = (1 << 14) - first;
        for (; rest > step; rest -= step)
            lists[i].push_back(step);
        lists[i].push_back(rest);
        longest = qMax(longest, int(lists[i].size()));
    }
    Taps taps;
    taps.count = !roundForVectors ? longest : longest <= 4 ? 4 : (longest + 7) / 8 * 8;
    taps.start = tables.points;
    taps.weight.assign(lists.size() * size_t(taps.count), 0);
    for (size_t i = 0; i < lists.size(); ++i)
        for (size_t k = 0; k < lists[i].size(); ++k)
            taps.weight[i * size_t(taps.count) + k] = qint16(lists[i][k]);
    return taps;
}

// One source row averaged horizontally, kept >> 4 as Qt keeps it. pixels has count readable bytes past the
// row's end (the padded taps read them with weight 0).
void averageRowScalar(const uchar *pixels, const Taps &taps, size_t from, int *out)
{
    for (size_t x = from; x < taps.start.size(); ++x) {
        const uchar *pixel = pixels + taps.start[x];
        const qint16 *weight = taps.weight.data() + x * size_t(taps.count);
        int sum = 0;
        for (int k = 0; k < taps.count; ++k)
            sum += pixel[k] * weight[k];
        out[x] = sum >> 4;
    }
}

#ifdef __SSE2__
// Pairwise sums of the 32-bit lanes of a and b: (a0 + a1, a2 + a3, b0 + b1, b2 + b3).
inline __m128i addPairs(__m128i a, __m128i b)
{
    const __m128 fa = _mm_castsi128_ps(a);
    const __m128 fb = _mm_castsi128_ps(b);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

inline __m128i load32(const uchar *bytes)
{
    int value;
    std::memcpy(&value, bytes, sizeof value);
    return _mm_cvtsi32_si128(value);
}

// Four destination pixels at a time, their taps widened to 16 bits and weighted with pmaddwd.
void averageRowVector(const uchar *pixels, const Taps &taps, size_t from, int *out)
{
    const __m128i zero = _mm_setzero_si128();
    const size_t width = taps.start.size();
    const int *start = taps.start.data();
    const qint16 *weight = taps.weight.data() + from * size_t(taps.count);
    size_t x = from;
    if (taps.count == 4) {
        for (; x + 4 <= width; x += 4, weight += 16) {
            const __m128i bytes = _mm_unpacklo_epi64(
                _mm_unpacklo_epi32(load32(pixels + start[x]), load32(pixels + start[x + 1])),
                _mm_unpacklo_epi32(load32(pixels + start[x + 2]), load32(pixels + start[x + 3])));
            const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i *>(weight)));
            const __m128i high =
                _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero),
                               _mm_loadu_si128(reinterpret_cast<const __m128i *>(weight + 8)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_srai_epi32(addPairs(low, high), 4));
        }
    } else if (taps.count % 8 == 0) {
        const int chunks = taps.count / 8;
        for (; x + 4 <= width; x += 4) {
            __m128i sums[4];
            for (int i = 0; i < 4; ++i, weight += taps.count) {
                sums[i] = zero;
                for (int c = 0; c < chunks; ++c) {
                    const __m128i bytes =
                        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(pixels + start[x + i] + 8 * c));
                    sums[i] = _mm_add_epi32(
                        sums[i],
                        _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(weight + 8 * c))));
                }
            }
            const __m128i total = addPairs(addPairs(sums[0], sums[1]), addPairs(sums[2], sums[3]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_srai_epi32(total, 4));
        }
    }
    averageRowScalar(pixels, taps, x, out);
}
#endif

#ifdef KESTRIN_AVX2
// Eight destination pixels at a time for four taps: each 128-bit lane does what averageRowVector does for
// four. Returns where it stopped.
__attribute__((target("avx2"))) size_t averageRowAvx2(const uchar *pixels, const Taps &taps, int *out)
{
    if (taps.count != 4)
        return 0;
    const __m256i zero = _mm256_setzero_si256();
    const size_t width = taps.start.size();
    const int *start = taps.start.data();
    const qint16 *weight = taps.weight.data();
    auto bytesAt = [pixels](int offset) {
        int value;
        std::memcpy(&value, pixels + offset, sizeof value);
        return value;
    };
    size_t x = 0;
    for (; x + 8 <= width; x += 8, weight += 32) {
        // Four bytes from each of the eight starts.
        const __m256i bytes = _mm256_setr_epi32(
            bytesAt(start[x]), bytesAt(start[x + 1]), bytesAt(start[x + 2]), bytesAt(start[x + 3]),
            bytesAt(start[x + 4]), bytesAt(start[x + 5]), bytesAt(start[x + 6]), bytesAt(start[x + 7]));
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(weight));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(weight + 16));
        // The in-lane unpacking pairs pixels 0, 1 with 4, 5 and 2, 3 with 6, 7; the weights follow.
        const __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi8(bytes, zero),
                                              _mm256_permute2x128_si256(first, second, 0x20));
        const __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi8(bytes, zero),
                                               _mm256_permute2x128_si256(first, second, 0x31));
        const __m256 fl = _mm256_castsi256_ps(low);
        const __m256 fh = _mm256_castsi256_ps(high);
        const __m256i sums =
            _mm256_add_epi32(_mm256_castps_si256(_mm256_shuffle_ps(fl, fh, _MM_SHUFFLE(2, 0, 2, 0))),
                             _mm256_castps_si256(_mm256_shuffle_ps(fl, fh, _MM_SHUFFLE(3, 1, 3, 1))));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), _mm256_srai_epi32(sums, 4));
    }
    return x;
}
#endif

void averageRow(const uchar *pixels, const Taps &taps, int *out)
{
#ifdef KESTRIN_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    averageRowVector(pixels, taps, avx2 ? averageRowAvx2(pixels, taps, out) : 0, out);
#elif defined(__SSE2__)
    averageRowVector(pixels, taps, 0, out);
#else
    averageRowScalar(pixels, taps, 0, out);
#endif
}

// One destination row from the horizontal averages of its source rows. The sum reaches 255 << 24, so it is
// unsigned. A fixed count lets the compiler run the row through vector registers.
template <int Count> void weighRows(const int *const *rows, const qint16 *weights, size_t width, QRgb *out)
{
    uint weight[Count];
    for (int k = 0; k < Count; ++k)
        weight[k] = uint(weights[k]);
    for (size_t x = 0; x < width; ++x) {
        uint sum = 0;
        for (int k = 0; k < Count; ++k)
            sum += uint(rows[k][x]) * weight[k];
        out[x] = grey(int(sum >> 24));
    }
}

KESTRIN_VECTOR_CLONES
void weighRows(const int *const *rows, const qint16 *weights, int count, size_t width, QRgb *out)
{
    switch (count) {
    case 2:
        return weighRows<2>(rows, weights, width, out);
    case 3:
        return weighRows<3>(rows, weights, width, out);
    case 4:
        return weighRows<4>(rows, weights, width, out);
    case 8:
        return weighRows<8>(rows, weights, width, out);
    default:
        break;
    }
    // Many rows: one pass along the row for each of them.
    std::vector<uint> sums(width, 0u);
    for (int k = 0; k < count; ++k) {
        const uint weight = uint(weights[k]);
        const int *row = rows[k];
        for (size_t x = 0; x < width; ++x)
            sums[x] += uint(row[x]) * weight;
    }
    for (size_t x = 0; x < width; ++x)
        out[x] = grey(int(sums[x] >> 24));
}

// Downscaling on both axes, done in two passes: each source row is averaged horizontally once (Qt does it
// again for every destination row that uses it), then the rows are averaged vertically, which runs along
// whole rows. Same sums in the same order, so the same pixels.
void downscaleBoth(const QImage &source, const ScaleTables &xs, const ScaleTables &ys, QImage &result)
{
    const size_t width = size_t(result.width());
    const Taps columns = downscaleTaps(xs, true);
    const Taps rows = downscaleTaps(ys, false);

    // Horizontal averages of the few source rows in use at a time, in a ring keyed by source row.
    const int ringSize = rows.count;
    std::vector<int> averages(size_t(ringSize) * width);
    std::vector<int> rowInSlot(size_t(ringSize), -1);
    std::vector<uchar> padded(size_t(source.width() + columns.count), 0);
    auto averagedRow = [&](int sourceRow) -> const int * {
        const size_t slot = size_t(sourceRow % ringSize);
        int *out = averages.data() + slot * width;
        if (rowInSlot[slot] != sourceRow) {
            rowInSlot[slot] = sourceRow;
            std::copy_n(source.constScanLine(sourceRow), source.width(), padded.begin());
            averageRow(padded.data(), columns, out);
        }
        return out;
    };

    std::vector<const int *> rowAverages(size_t(rows.count));
    for (int y = 0; y < result.height(); ++y) {
        const qint16 *weight = rows.weight.data() + size_t(y) * size_t(rows.count);
        for (int k = 0; k < rows.count; ++k) {
            // A padded tap past the last row has weight 0; any row will do for it.
            const int sourceRow = qMin(rows.start[size_t(y)] + k, source.height() - 1);
            rowAverages[size_t(k)] = weight[k] == 0 && k > 0 ? rowAverages[0] : averagedRow(sourceRow);
        }
        weighRows(rowAverages.data(), weight, rows.count, width,
                  reinterpret_cast<QRgb *>(result.scanLine(y)));
    }
}

// One destination row of an upscale: the source row blended with the next one, then each destination pixel
// blended from its two neighbours in that blend (Qt blends vertically first, too). A weight of 0 takes the
// first pixel unchanged, which (a * 256 + b * 0) >> 8 also gives, so the neighbour may be any readable pixel.
KESTRIN_VECTOR_CLONES
void upscaleRow(const uchar *row, const uchar *below, int rowWeight, int sourceWidth, const int *points,
                const int *weights, int width, int *blended, QRgb *out)
{
    for (int x = 0; x < sourceWidth; ++x)
        blended[x] = blend256(row[x], below[x], rowWeight);
    blended[sourceWidth] = blended[sourceWidth - 1];
    for (int x = 0; x < width; ++x) {
        const int *pair = blended + points[x];
        out[x] = grey(blend256(pair[0], pair[1], weights[x]));
    }
}

void upscaleBoth(const QImage &source, const ScaleTables &xs, const ScaleTables &ys, QImage &result)
{
    std::vector<int> blended(size_t(source.width()) + 1);
    for (int y = 0; y < result.height(); ++y) {
        const int sourceRow = ys.points[size_t(y)];
        const int rowWeight = ys.weights[size_t(y)];
        const uchar *row = source.constScanLine(sourceRow);
        const uchar *below = rowWeight > 0 ? source.constScanLine(sourceRow + 1) : row;
        upscaleRow(row, below, rowWeight, source.width(), xs.points.data(), xs.weights.data(), result.width(),
                   blended.data(), reinterpret_cast<QRgb *>(result.scanLine(y)));
    }
}

} // namespace

QImage smoothScaledGrey(const QImage &source, int width, int height)
{
    if (source.isNull() || width <= 0 || height <= 0)
        return QImage();
    QImage result(width, height, QImage::Format_RGB32);
    if (result.isNull())
        return result;

    const ScaleTables xs = scaleTables(source.width(), width);
    const ScaleTables ys = scaleTables(source.height(), height);
    if (!xs.up && !ys.up) {
        downscaleBoth(source, xs, ys, result);
        return result;
    }
    if (xs.up && ys.up) {
        upscaleBoth(source, xs, ys, result);
        return result;
    }

    // One axis up, the other down (a picture about the size of the pane): pixel by pixel, as Qt does it.
    const qsizetype stride = source.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        const uchar *row = source.constScanLine(ys.points[size_t(y)]);
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        const int yWeight = ys.weights[size_t(y)];
        const int yFirst = yWeight & 0xffff;
        const int yStep = yWeight >> 16;

        for (int x = 0; x < width; ++x) {
            const uchar *pixel = row + xs.points[size_t(x)];
            const int xWeight = xs.weights[size_t(x)];
            int level;
            if (xs.up) {
                // Down vertically, up horizontally.
                int value = averaged(pixel, yFirst, yStep, stride);
                if (xWeight > 0)
                    value = blend256(value, averaged(pixel + 1, yFirst, yStep, stride), xWeight);
                level = value >> 14;
            } else {
                // Down horizontally, up vertically.
                const int xFirst = xWeight & 0xffff;
                const int xStep = xWeight >> 16;
                int value = averaged(pixel, xFirst, xStep, 1);
                if (yWeight > 0)
                    value = blend256(value, averaged(pixel + stride, xFirst, xStep, 1), yWeight);
                level = value >> 14;
            }
            out[x] = grey(level);
        }
    }
    return result;
}

// Building, hashing and looking up tree item addresses, against the same work keyed by the address text.

#include "preset/treeitemaddress.h"
#include "preset/tuvtags.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QRegularExpression>
#include <QVector>

namespace {
namespace QUORLIN_BENCH_FILE {

// Calls per timed iteration, and also the number of addresses makeAddresses() builds (100 x 100 x
// 10). The loop bounds there are written out, so a change here alters the call counts and the
// reserve, not the number of keys.
constexpr int kCalls = 100000;

// The position in this list fixes the place of a leaf among the keys: Gain comes first, so it
// takes offset 0 within its EQ.
const QVector<QLatin1String> kLeaves {TuvTags::Gain,    TuvTags::Frequency, TuvTags::Quality, TuvTags::Active,
                                      TuvTags::Eqtype,  TuvTags::Mute,      TuvTags::Delay,   TuvTags::Threshold,
                                      TuvTags::Release, TuvTags::Attack};

// 100 outputs x 100 EQs x 10 leaves: 100k distinct addresses.
QVector<TreeItemAddress> makeAddresses()
{
    QVector<TreeItemAddress> addresses;
    addresses.reserve(kCalls);
    const TreeItemAddress device {TuvTags::Device};
    for (int o = 0; o < 100; ++o) {
        // Each parent is built once and passed down, so the addresses come out ordered by output,
        // then EQ, then leaf. Output o, EQ e and leaf l land at position o * 1000 + e * 10 + l.
        const TreeItemAddress output {device, TuvTags::Output, o};
        for (int e = 0; e < 100; ++e) {
            const TreeItemAddress eq {output, TuvTags::Eq, e};
            for (QLatin1String leaf : kLeaves)
                addresses.append(eq.child(leaf));
        }
    }
    return addresses;
}

// Keeps the order of the addresses, so key i stands for the same item in both hash benchmarks.
QVector<QString> makeTexts(const QVector<TreeItemAddress> &addresses)
{
    QVector<QString> texts;
    texts.reserve(addresses.size());
    for (const TreeItemAddress &a : addresses)
        texts.append(a.toString());
    return texts;
}

// The plain way to parse: split and match each part with the regular expression.
QVector<TreeItemAddress::Level> childLevelsWithRegex(const QRegularExpression &re, const QString &path, int index)
{
    QVector<TreeItemAddress::Level> levels;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        const QRegularExpressionMatch m = re.match(part);
        // A part without a bracketed index does not match and becomes a level with its whole text
        // as name and index 0: "eq[2]/gain" gives {eq, 2} and {gain, 0}.
        levels.append(m.hasMatch() ? TreeItemAddress::Level {m.captured(1), m.captured(2).toInt()}
                                   : TreeItemAddress::Level {part, 0});
    }
    // The argument replaces whatever index the last part had. The list is never empty here,
    // because split() gives one part even for an empty path.
    levels.last().index = index;
    return levels;
}

void BM_ChildFromLiteral(benchmark::State &state)
{
    const TreeItemAddress base {"device", "output", 1};
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(base.child("eq[2]/gain"));
    }
    // Counts single calls, not iterations, so the items per second of these benchmarks can be
    // compared directly.
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_ChildFromLiteral)->Unit(benchmark::kMillisecond);

void BM_ChildFromQString(benchmark::State &state)
{
    const TreeItemAddress base {"device", "output", 1};
    // Made before the timed loop, so that only child() is measured and not the making of the
    // string.
    const QString path = QStringLiteral("eq[2]/gain");
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(base.child(path));
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_ChildFromQString)->Unit(benchmark::kMillisecond);

// Group 1 takes the name (word characters and hyphens), group 2 the digits between the brackets;
// the brackets are required, so "gain" alone does not match.
const QString kPattern = QStringLiteral("([\\w-]+)\\[(\\d+)\\]");

// Baseline: what child() would cost with the regular expression compiled on every call.
void BM_ChildBaselineRegexPerCall(benchmark::State &state)
{
    const QString path = QStringLiteral("eq[2]/gain");
    for (auto _ : state) {
        // The temporary expression is new in every call, and Qt compiles a pattern at the latest
        // when it is first matched, so each call pays for a compilation.
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(childLevelsWithRegex(QRegularExpression(kPattern), path, 0));
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_ChildBaselineRegexPerCall)->Unit(benchmark::kMillisecond);

// Baseline: the regular expression compiled once.
void BM_ChildBaselineRegexOnce(benchmark::State &state)
{
    const QRegularExpression re(kPattern);
    // Compiles the pattern now; otherwise the first match inside the timed loop would do it.
    re.optimize();
    const QString path = QStringLiteral("eq[2]/gain");
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(childLevelsWithRegex(re, path, 0));
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_ChildBaselineRegexOnce)->Unit(benchmark::kMillisecond);

// Baseline for building: the address text of the same item.
void BM_BuildBaselineText(benchmark::State &state)
{
    const QString base = QStringLiteral("/device[0]/output[1]");
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(base + QLatin1String("/eq[2]/gain[0]"));
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_BuildBaselineText)->Unit(benchmark::kMillisecond);

// Times filling a fresh hash and then finding every key in it, for either key type. Nothing is
// reserved, so the growth and rehashing of the table are part of the figure, as is its destruction
// at the end of each iteration.
template<typename Key> void hashInsertLookup(benchmark::State &state, const QVector<Key> &keys)
{
    for (auto _ : state) {
        QHash<Key, int> hash;
        for (int i = 0; i < keys.size(); ++i)
            hash.insert(keys.at(i), i);
        // The sum uses every looked-up value, which keeps the compiler from dropping the lookups.
        long sum = 0;
        for (const Key &key : keys)
            sum += hash.value(key);
        benchmark::DoNotOptimize(sum);
    }
    // One item is one key, inserted once and looked up once.
    state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_HashInsertLookupAddress(benchmark::State &state)
{
    // The keys are built before hashInsertLookup() starts its loop, so their making is not timed.
    hashInsertLookup(state, makeAddresses());
}
BENCHMARK(BM_HashInsertLookupAddress)->Unit(benchmark::kMillisecond);

// Baseline: the same hash keyed by the address text.
void BM_HashInsertLookupBaselineText(benchmark::State &state)
{
    hashInsertLookup(state, makeTexts(makeAddresses()));
}
BENCHMARK(BM_HashInsertLookupBaselineText)->Unit(benchmark::kMillisecond);

// Lookups with keys built on the spot, as an editor or a mapper does.
template<typename Key, typename MakeKey>
void buildAndLookup(benchmark::State &state, const QVector<Key> &keys, MakeKey makeKey)
{
    // Filled once outside the timed loop; the loop then measures only makeKey() and the lookup.
    QHash<Key, int> hash;
    for (int i = 0; i < keys.size(); ++i)
        hash.insert(keys.at(i), i);
    for (auto _ : state) {
        long sum = 0;
        for (int i = 0; i < kCalls; ++i)
            sum += hash.value(makeKey());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_BuildAndLookupAddress(benchmark::State &state)
{
    const TreeItemAddress output {"device", "output", 42};
    // The key is output 42, EQ 2, first leaf, stored with the value 42 * 1000 + 2 * 10 + 0 =
    // 42020.
    buildAndLookup(state, makeAddresses(), [&] { return output.child("eq[2]/gain"); });
}
BENCHMARK(BM_BuildAndLookupAddress)->Unit(benchmark::kMillisecond);

void BM_BuildAndLookupBaselineText(benchmark::State &state)
{
    // Both halves of the text must be spelled exactly as toString() writes the address, index 0
    // included; with any other spelling value() would return 0 and the loop would time misses.
    const QString output = QStringLiteral("/device[0]/output[42]");
    buildAndLookup(state, makeTexts(makeAddresses()), [&] { return output + QLatin1String("/eq[2]/gain[0]"); });
}
BENCHMARK(BM_BuildAndLookupBaselineText)->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace

// bench_codec: the cost of reading a lookup reply, per byte, at three reply
// sizes. A cost per byte that stays the same from 1 KB to 1 MB is linear
// growth; a quadratic step shows as a ratio far above 1.
//
// Google Benchmark options are accepted (--benchmark_filter, --benchmark_min_time...).
// After the usual table it prints, per operation, the cost per byte at each
// size and the ratio of the 1 MB cost per byte to the 1 KB one.
#include "account/Cryptage.h"
#include "results/Records.h"
#include "shell/Cp1252.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <cstdio>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int64_t kSizes[] = {1 << 10, 100 << 10, 1 << 20};

// A record block as the service sends it: restricted and full records with
// accents, two-line addresses and former holders, every line ended by CR LF,
// cut at whole lines to about `bytes` bytes.
QString RecordBlock(int64_t bytes)
{
    QRandomGenerator random(20240611);
    QString block;
    block.reserve(bytes + 512);
    int n = 0;
    while (block.size() < bytes) {
        ++n;
        const QString num = QStringLiteral("01 %1 %2 %3 %4")
                                .arg(random.bounded(100), 2, 10, QLatin1Char('0'))
                                .arg(random.bounded(100), 2, 10, QLatin1Char('0'))
                                .arg(random.bounded(100), 2, 10, QLatin1Char('0'))
                                .arg(random.bounded(100), 2, 10, QLatin1Char('0'));
        QString line;
        if (n % 3 == 0)
            line = QStringLiteral("TROUVE;Pâtisserie Lefèvre %1;12 rue de l'Église<br />Bât. B;75011;PARIS;%2;01 43 00 00 %3;"
                                  "Pâtissier;contact@lefevre.fr;73282932000074;1071C;Orange;12/03/2023;Salon de thé;"
                                  "Professionnel;42;3;0;Dupont Société;8 rue Basse\r\n75011 PARIS")
                       .arg(n)
                       .arg(num)
                       .arg(n % 100, 2, 10, QLatin1Char('0'));
        else
            line = QStringLiteral("TROUVE;Ricard & Fils %1;Zone Artisanale & Commerciale<br />3 bis #2 avenue des Paluds;"
                                  "13400;AUBAGNE;%2;;Négoce de vins;1;0;1;1;0;1;1;0;1;2;0")
                       .arg(n)
                       .arg(num);
        block += line + QStringLiteral("\r\n");
    }
    return block;
}

// The scrambled reply whose length is about `bytes` (3 digits per character).
QByteArray ScrambledReply(int64_t bytes)
{
    return CrypteXorBytes(ToCp1252(RecordBlock(bytes / 3)), 57);
}

// A detail reply: one record followed by former-holder lines.
QString DetailReply(int64_t bytes)
{
    QString reply = RecordBlock(200).section(QStringLiteral("\r\n"), 0, 0) + QStringLiteral("\r\n");
    int n = 0;
    while (reply.size() < bytes)
        reply += QStringLiteral("ANCIEN;Ancien titulaire %1;3 place du Marché<br />Esc. A;69002;LYON\r\n").arg(++n);
    return reply;
}

void SetBytes(benchmark::State &state, int64_t bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["bytes"] = double(bytes);
}

void BM_DecrypteXor(benchmark::State &state)
{
    const QString reply = QString::fromLatin1(ScrambledReply(state.range(0)));
    for (auto _ : state) {
        QString plain = DecrypteXor(reply);
        benchmark::DoNotOptimize(plain);
    }
    SetBytes(state, reply.size());
}

void BM_DecrypteXorBytes(benchmark::State &state)
{
    const QByteArray reply = ScrambledReply(state.range(0));
    for (auto _ : state) {
        QByteArray plain;
        benchmark::DoNotOptimize(DecrypteXorBytes(reply, &plain));
        benchmark::DoNotOptimize(plain);
    }
    SetBytes(state, reply.size());
}

void BM_BuildResultList(benchmark::State &state)
{
    const QString block = RecordBlock(state.range(0));
    for (auto _ : state) {
        QStringList list = BuildResultList(block);
        benchmark::DoNotOptimize(list);
    }
    SetBytes(state, block.size());
}

// The list, then every record read, as the result panels and the batch rows
// read them.
void BM_ReadRecord(benchmark::State &state)
{
    const QStringList list = BuildResultList(RecordBlock(state.range(0)));
    int64_t bytes = 0;
    for (const QString &line : list)
        bytes += line.size() + 2;
    for (auto _ : state) {
        int64_t fields = 0;
        for (const QString &line : list)
            fields += ReadRecord(line).name.size();
        benchmark::DoNotOptimize(fields);
    }
    SetBytes(state, bytes);
}

void BM_MergeDetail(benchmark::State &state)
{
    const QString entry = RecordBlock(200).section(QStringLiteral("\r\n"), 0, 0);
    const QString reply = DetailReply(state.range(0));
    for (auto _ : state) {
        QString merged = MergeDetail(entry, reply);
        benchmark::DoNotOptimize(merged);
    }
    SetBytes(state, reply.size());
}

void Sizes(benchmark::internal::Benchmark *b)
{
    for (int64_t size : kSizes)
        b->Arg(size);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_DecrypteXor)->Apply(Sizes);
BENCHMARK(BM_DecrypteXorBytes)->Apply(Sizes);
BENCHMARK(BM_BuildResultList)->Apply(Sizes);
BENCHMARK(BM_ReadRecord)->Apply(Sizes);
BENCHMARK(BM_MergeDetail)->Apply(Sizes);

// Keeps the cost per byte of every run for the summary.
class PerByteReporter : public benchmark::ConsoleReporter {
public:
    struct Cost {
        int64_t size = 0;
        double nsPerByte = 0;
    };
    std::map<std::string, std::vector<Cost>> costs;
    std::vector<std::string> order;

    // Colours only on a terminal: scripts/bench keeps the output in a file.
    PerByteReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto bytes = run.counters.find("bytes");
            if (bytes == run.counters.end() || bytes->second.value <= 0)
                continue;
            const std::string full = run.benchmark_name();
            const std::string name = full.substr(0, full.find('/'));
            const int64_t size = std::stoll(full.substr(full.find('/') + 1));
            // Processor time of one iteration, in nanoseconds: steadier than
            // the wall clock on a machine that is busy with other work.
            const double ns = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            if (!costs.count(name))
                order.push_back(name);
            costs[name].push_back({size, ns / bytes->second.value});
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PerByteReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nCost per byte (ns/B) by reply size; linear growth keeps the last ratio near 1\n");
    std::printf("%-22s %10s %10s %10s %14s\n", "operation", "1 KB", "100 KB", "1 MB", "1 MB / 1 KB");
    for (const std::string &name : reporter.order) {
        std::map<int64_t, double> bySize;
        for (const auto &c : reporter.costs[name])
            bySize[c.size] = c.nsPerByte;
        auto at = [&bySize](int64_t s) { return bySize.count(s) ? bySize[s] : 0.0; };
        const double small = at(kSizes[0]), large = at(kSizes[2]);
        std::printf("%-22s %10.3f %10.3f %10.3f %14.2f\n", name.substr(3).c_str(), small, at(kSizes[1]), large,
                    small > 0 ? large / small : 0.0);
    }
    return 0;
}

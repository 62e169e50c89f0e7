/*
 * Times `qv::FrameReader` splitting a byte stream back into frames: the stream is built and cut up
 * once, untimed, then each iteration feeds the same chunks to a new reader, draining it after
 * every append.
 */
#include <benchmark/benchmark.h>

#include "protocol/frame_codec.h"
#include "protocol/frame_reader.h"

namespace {

// 1100-byte frames (the size of a media piece) arriving in 1500-byte chunks, so
// most frames lie inside one chunk and some span two.
void BM_FrameReader1100In1500(benchmark::State& state) {
    const qv::Bytes frame = qv::encodeFrame(qv::Bytes(1100, 0x5A));
    qv::Bytes stream;
    for (int i = 0; i < 1500; ++i)
        stream.insert(stream.end(), frame.begin(), frame.end());
    std::vector<qv::SharedBytes> chunks;
    for (std::size_t off = 0; off < stream.size(); off += 1500) {
        // With 1500 frame copies the stream divides evenly into 1500-byte chunks, so this minimum
        // shortens the last one only if either number changes.
        const std::size_t n = std::min<std::size_t>(1500, stream.size() - off);
        chunks.emplace_back(qv::Bytes(stream.begin() + off, stream.begin() + off + n));
    }
    std::size_t frames = 0;
    for (auto _ : state) {
        qv::FrameReader reader(qv::kEstablishedFrameMax);
        for (const qv::SharedBytes& chunk : chunks) {
            reader.append(chunk);
            while (auto f = reader.next()) {
                benchmark::DoNotOptimize(f->data());
                ++frames;
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    // `frames` sums over all iterations; `kIsRate` divides it by elapsed time, giving frames per
    // second.
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameReader1100In1500);

}  // namespace

BENCHMARK_MAIN();

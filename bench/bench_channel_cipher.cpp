#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include "protocol/aead.h"
#include "protocol/channel_cipher.h"
#include "protocol/openssl_ptr.h"

namespace {

const qv::Bytes kKey(32, 0x5a);

// Sealing allocates the output as a real send would.
void BM_ChannelCipherSeal(benchmark::State& state) {
    const qv::Bytes plaintext(static_cast<std::size_t>(state.range(0)), 0x42);
    qv::ChannelCipher cipher(kKey);
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher.seal(plaintext));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Sealing behind an already reserved frame header, as a sender that writes
// header and payload into one buffer does.
void BM_ChannelCipherSealInto(benchmark::State& state) {
    const qv::Bytes plaintext(static_cast<std::size_t>(state.range(0)), 0x42);
    qv::Bytes out(plaintext.size() + qv::kAeadTagSize);
    qv::ChannelCipher cipher(kKey);
    for (auto _ : state) {
        cipher.sealInto(plaintext, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Opening needs a fresh sealed message per counter value; seal a window of
// them ahead and open them in order outside the timed region's setup.
void BM_ChannelCipherOpen(benchmark::State& state) {
    const qv::Bytes plaintext(static_cast<std::size_t>(state.range(0)), 0x42);
    constexpr std::size_t kWindow = 256;
    qv::ChannelCipher sender(kKey), receiver(kKey);
    std::vector<qv::Bytes> sealed(kWindow);
    std::size_t next = kWindow;
    for (auto _ : state) {
        if (next == kWindow) {
            state.PauseTiming();
            for (auto& s : sealed)
                s = sender.seal(plaintext);
            next = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(receiver.open(sealed[next++]));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Reference: the least any per-message ChaCha20-Poly1305 seal through EVP
// costs (pre-keyed context, new nonce, update, final, tag), without our
// nonce building, checks or allocation. `openssl speed -evp` streams one long
// message instead, so it carries no per-message cost at all.
void BM_EvpPerMessageSeal(benchmark::State& state) {
    const qv::Bytes plaintext(static_cast<std::size_t>(state.range(0)), 0x42);
    qv::Bytes out(plaintext.size() + qv::kAeadTagSize);
    qv::ossl::CipherPtr cipher(EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr));
    qv::ossl::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx ||
        EVP_EncryptInit_ex2(ctx.get(), cipher.get(), kKey.data(), nullptr, nullptr) != 1) {
        state.SkipWithError("EVP setup failed");
        return;
    }
    std::uint64_t counter = 0;
    for (auto _ : state) {
        const auto nonce = qv::makeNonce(0, counter++);
        int len = 0;
        EVP_EncryptInit_ex2(ctx.get(), nullptr, nullptr, nonce.data(), nullptr);
        EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.data(),
                          static_cast<int>(plaintext.size()));
        EVP_EncryptFinal_ex(ctx.get(), out.data() + plaintext.size(), &len);
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, out.data() + plaintext.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ChannelCipherSeal)->Arg(64)->Arg(1100)->Arg(65536);
BENCHMARK(BM_ChannelCipherSealInto)->Arg(64)->Arg(1100)->Arg(65536);
BENCHMARK(BM_ChannelCipherOpen)->Arg(64)->Arg(1100)->Arg(65536);
BENCHMARK(BM_EvpPerMessageSeal)->Arg(64)->Arg(1100)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();

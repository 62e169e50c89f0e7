#include "protocol/p256.h"

#include <stdexcept>
#include <utility>

#include <openssl/core_names.h>
#include <openssl/obj_mac.h>

namespace qv {
namespace {

constexpr char kGroupName[] = "prime256v1";

// Curve constants taken from OpenSSL's own group definition rather than typed
// in, so the point check and the range checks use exactly the curve that the
// key operations use.
struct Curve {
    ossl::EcGroupPtr group;
    // The curve as a key without key material: new keys and imported public
    // keys copy it instead of building the group from its name each time.
    ossl::PkeyPtr parameters;
    ossl::BignumPtr p = ossl::BignumPtr(BN_new());
    ossl::BignumPtr a = ossl::BignumPtr(BN_new());
    ossl::BignumPtr b = ossl::BignumPtr(BN_new());
    const BIGNUM* n = nullptr;

    Curve() : group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1)) {
        ossl::BnCtxPtr ctx(BN_CTX_new());
        ossl::BignumPtr three(BN_new());
        ossl::BignumPtr pMinus3(BN_new());
        if (!group || !p || !a || !b || !ctx || !three || !pMinus3 ||
            EC_GROUP_get_curve(group.get(), p.get(), a.get(), b.get(), ctx.get()) != 1 ||
            BN_set_word(three.get(), 3) != 1 || BN_sub(pMinus3.get(), p.get(), three.get()) != 1 ||
            BN_cmp(a.get(), pMinus3.get()) != 0)
            throw std::runtime_error("P-256 is not available");
        n = EC_GROUP_get0_order(group.get());
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME,
                                             const_cast<char*>(kGroupName), 0),
            OSSL_PARAM_construct_end(),
        };
        ossl::PkeyCtxPtr keyCtx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
        EVP_PKEY* raw = nullptr;
        if (!keyCtx || EVP_PKEY_fromdata_init(keyCtx.get()) != 1 ||
            EVP_PKEY_fromdata(keyCtx.get(), &raw, EVP_PKEY_KEY_PARAMETERS,
                              const_cast<OSSL_PARAM*>(params)) != 1)
            throw std::runtime_error("P-256 is not available");
        parameters.reset(raw);
    }
};

const Curve& curve() {
    static const Curve c;
    return c;
}

ossl::BignumPtr toBignum(ByteSpan bytes) {
    ossl::BignumPtr bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
    if (!bn)
        throw std::runtime_error("bignum allocation failed");
    return bn;
}

bool isScalarInRange(const BIGNUM* v) {
    return !BN_is_zero(v) && !BN_is_negative(v) && BN_cmp(v, curve().n) < 0;
}

ossl::PkeyPtr pkeyFromParams(const OSSL_PARAM* params, int selection) {
    ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &raw, selection, const_cast<OSSL_PARAM*>(params)) != 1)
        throw std::runtime_error("cannot load P-256 key");
    return ossl::PkeyPtr(raw);
}

// Only for points that already passed isValidP256PublicKey.
ossl::PkeyPtr publicPkey(ByteSpan point) {
    ossl::PkeyPtr key(EVP_PKEY_new());
    if (!key || EVP_PKEY_copy_parameters(key.get(), curve().parameters.get()) != 1 ||
        EVP_PKEY_set1_encoded_public_key(key.get(), point.data(), point.size()) != 1)
        throw std::runtime_error("cannot load P-256 key");
    return key;
}

using Point = std::array<std::uint8_t, kP256PublicKeySize>;

std::optional<std::pair<ByteSpan, ByteSpan>> parseStrictSignature(ByteSpan sig) {
    const std::size_t total = sig.size();
    if (total < 8 || total > 72 || sig[0] != 0x30 || sig[1] != total - 2)
        return std::nullopt;
    std::size_t pos = 2;
    ByteSpan ints[2];
    for (ByteSpan& value : ints) {
        if (total - pos < 2 || sig[pos] != 0x02)
            return std::nullopt;
        const std::size_t len = sig[pos + 1];
        if (len < 1 || len > 33 || total - pos - 2 < len)
            return std::nullopt;
        value = sig.subspan(pos + 2, len);
        pos += 2 + len;
    }
    if (pos != total)
        return std::nullopt;
    return std::pair{ints[0], ints[1]};
}

bool verifyOrThrow(ByteSpan publicKey, ByteSpan message, ByteSpan derSignature) {
    if (!isValidP256PublicKey(publicKey))
        return false;
    const auto parts = parseStrictSignature(derSignature);
    if (!parts)
        return false;
    ossl::BignumPtr r = toBignum(parts->first);
    ossl::BignumPtr s = toBignum(parts->second);
    if (!isScalarInRange(r.get()) || !isScalarInRange(s.get()))
        return false;

    // OpenSSL's verifier wants canonical DER, so re-encode the accepted values.
    ossl::EcdsaSigPtr sig(ECDSA_SIG_new());
    if (!sig || ECDSA_SIG_set0(sig.get(), r.get(), s.get()) != 1)
        return false;
    r.release();
    s.release();
    std::array<std::uint8_t, 80> der;
    if (i2d_ECDSA_SIG(sig.get(), nullptr) > static_cast<int>(der.size()))
        return false;
    unsigned char* cursor = der.data();
    const int derLen = i2d_ECDSA_SIG(sig.get(), &cursor);
    if (derLen <= 0)
        return false;

    ossl::PkeyPtr key = publicPkey(publicKey);
    ossl::MdCtxPtr md(EVP_MD_CTX_new());
    return md &&
           EVP_DigestVerifyInit_ex(md.get(), nullptr, "SHA256", nullptr, nullptr, key.get(),
                                   nullptr) == 1 &&
           EVP_DigestVerify(md.get(), der.data(), static_cast<std::size_t>(derLen), message.data(),
                            message.size()) == 1;
}

}  // namespace

bool isValidP256PublicKey(ByteSpan publicKey) {
    if (publicKey.size() != kP256PublicKeySize || publicKey[0] != 0x04)
        return false;
    try {
        const Curve& c = curve();
        ossl::BnCtxPtr ctx(BN_CTX_new());
        ossl::BignumPtr x = toBignum(publicKey.subspan(1, 32));
        ossl::BignumPtr y = toBignum(publicKey.subspan(33, 32));
        if (!ctx || BN_cmp(x.get(), c.p.get()) >= 0 || BN_cmp(y.get(), c.p.get()) >= 0)
            return false;
        ossl::BignumPtr lhs(BN_new()), rhs(BN_new()), ax(BN_new());
        // y² against x³ + a·x + b with a = p − 3, i.e. x³ − 3x + b.
        return lhs && rhs && ax && BN_mod_sqr(lhs.get(), y.get(), c.p.get(), ctx.get()) == 1 &&
               BN_mod_sqr(rhs.get(), x.get(), c.p.get(), ctx.get()) == 1 &&
               BN_mod_mul(rhs.get(), rhs.get(), x.get(), c.p.get(), ctx.get()) == 1 &&
               BN_mod_mul(ax.get(), c.a.get(), x.get(), c.p.get(), ctx.get()) == 1 &&
               BN_mod_add(rhs.get(), rhs.get(), ax.get(), c.p.get(), ctx.get()) == 1 &&
               BN_mod_add(rhs.get(), rhs.get(), c.b.get(), c.p.get(), ctx.get()) == 1 &&
               BN_cmp(lhs.get(), rhs.get()) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

P256KeyPair P256KeyPair::generate() {
    // OpenSSL's EC key generation draws the private scalar uniformly from 1..n-1.
    ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, curve().parameters.get(), nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_generate(ctx.get(), &raw) != 1)
        throw std::runtime_error("P-256 key generation failed");
    ossl::PkeyPtr key(raw);
    Point pub{};
    std::size_t len = 0;
    if (!key ||
        EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size(),
                                        &len) != 1 ||
        len != pub.size() || pub[0] != 0x04)
        throw std::runtime_error("P-256 key generation failed");
    return P256KeyPair(std::move(key), pub);
}

P256KeyPair P256KeyPair::fromPrivateKey(ByteSpan privateKey) {
    if (privateKey.size() != kP256PrivateKeySize)
        throw std::invalid_argument("bad private key");
    const Curve& c = curve();
    ossl::SecretBignumPtr d(
        BN_bin2bn(privateKey.data(), static_cast<int>(privateKey.size()), nullptr));
    if (!d)
        throw std::runtime_error("bignum allocation failed");
    if (!isScalarInRange(d.get()))
        throw std::invalid_argument("bad private key");

    ossl::BnCtxPtr ctx(BN_CTX_new());
    ossl::EcPointPtr q(EC_POINT_new(c.group.get()));
    Point pub{};
    if (!ctx || !q ||
        EC_POINT_mul(c.group.get(), q.get(), d.get(), nullptr, nullptr, ctx.get()) != 1 ||
        EC_POINT_point2oct(c.group.get(), q.get(), POINT_CONVERSION_UNCOMPRESSED, pub.data(),
                           pub.size(), ctx.get()) != pub.size())
        throw std::runtime_error("P-256 public key derivation failed");

    ossl::ParamBldPtr bld(OSSL_PARAM_BLD_new());
    if (!bld ||
        OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, kGroupName, 0) !=
            1 ||
        OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pub.data(),
                                         pub.size()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) != 1)
        throw std::runtime_error("cannot load P-256 key");
    ossl::ParamPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
    if (!params)
        throw std::runtime_error("cannot load P-256 key");
    ossl::PkeyPtr key = pkeyFromParams(params.get(), EVP_PKEY_KEYPAIR);
    return P256KeyPair(std::move(key), pub);
}

Bytes P256KeyPair::privateKey() const {
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key_.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1)
        throw std::runtime_error("private key unavailable");
    ossl::SecretBignumPtr d(raw);
    Bytes out(kP256PrivateKeySize);
    if (BN_bn2binpad(d.get(), out.data(), static_cast<int>(out.size())) !=
        static_cast<int>(out.size()))
        throw std::runtime_error("private key unavailable");
    return out;
}

std::optional<std::array<std::uint8_t, 32>> P256KeyPair::ecdh(ByteSpan peerPublic) const {
    if (!isValidP256PublicKey(peerPublic))
        return std::nullopt;
    ossl::PkeyPtr peer = publicPkey(peerPublic);
    ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
    std::array<std::uint8_t, 32> shared{};
    std::size_t len = shared.size();
    // The derived secret is the X coordinate padded to the field size. The
    // point was checked above (P-256 has cofactor 1, so on the curve is
    // enough); OpenSSL's own peer check would add a full scalar multiplication.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer_ex(ctx.get(), peer.get(), 0) != 1 ||
        EVP_PKEY_derive(ctx.get(), shared.data(), &len) != 1 || len != shared.size())
        throw std::runtime_error("ECDH failed");
    return shared;
}

Bytes P256KeyPair::sign(ByteSpan message) const {
    ossl::MdCtxPtr md(EVP_MD_CTX_new());
    const int maxSize = EVP_PKEY_get_size(key_.get());
    if (!md || maxSize <= 0 ||
        EVP_DigestSignInit_ex(md.get(), nullptr, "SHA256", nullptr, nullptr, key_.get(), nullptr) !=
            1)
        throw std::runtime_error("signing failed");
    Bytes sig(static_cast<std::size_t>(maxSize));
    std::size_t len = sig.size();
    if (EVP_DigestSign(md.get(), sig.data(), &len, message.data(), message.size()) != 1)
        throw std::runtime_error("signing failed");
    sig.resize(len);
    return sig;
}

bool ecdsaP256Verify(ByteSpan publicKey, ByteSpan message, ByteSpan derSignature) {
    try {
        return verifyOrThrow(publicKey, message, derSignature);
    } catch (...) {
        return false;
    }
}

}  // namespace qv

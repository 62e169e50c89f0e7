#!/usr/bin/python3
"""Known-answer values for the pairing and reconnect handshakes.

Computed with Python's `cryptography` package from fixed inputs, independently
of the C++ code, so that host and device cannot agree on a shared mistake.

    handshake_vectors.py                  print the inputs and expected values as JSON
    handshake_vectors.py --verify PUB MSG SIG
                                          check an ECDSA-P256-SHA-256 DER signature
                                          (all hex); exit 0 when valid, 1 when not
"""

import hashlib
import json
import sys

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

# Protocol constants: the labels both ends must use byte for byte.
LABEL_DEVICE_TO_HOST = b"quorlaven-d2h"
LABEL_HOST_TO_DEVICE = b"quorlaven-h2d"
LABEL_PAIR_TRANSCRIPT = b"quorlaven-pair-v3"
LABEL_PAIR_PROOF = b"quorlaven-pair-proof"
LABEL_PAIRING_CODE = b"quorlaven-code"
LABEL_PAIRED_SECRET = b"quorlaven-paired-secret"
LABEL_SESSION_PROOF = b"quorlaven-session-proof"

# Fixed inputs. The scalars are arbitrary values in 1..n-1.
INPUTS = {
    "device_signing_private": "1c3f6a2b9d8e7f60514233241506f7e8d9cab0a1928374655647382910aabbcc",
    "pair_device_ephemeral_private": "00a1b2c3d4e5f60718293a4b5c6d7e8f90112233445566778899aabbccddeeff",
    "pair_host_ephemeral_private": "7e57ab1e0123456789abcdef0123456789abcdef0123456789abcdef01234567",
    "session_device_ephemeral_private": "5e5510ddeeadbeef00112233445566778899aabbccddeeff0011223344556677",
    # Chosen so that the session's shared value begins with a zero byte, which
    # must be kept (the value is always 32 bytes).
    "session_host_ephemeral_private": "%064x" % 547,
    # A non-ASCII device id shows that ids enter the transcript as UTF-8.
    "device_id": "pixel-\u00e9t\u00e9-42",
    "host_id": "3f2a9c1b7d6e4f5a8b9c0d1e2f3a4b5c",
    # The device nonce may have any length; the host's is always 16 bytes.
    "session_device_nonce": "000102030405060708090a0b0c0d0e0f1011121314151617",
    "session_host_nonce": "f0e1d2c3b4a5968778695a4b3c2d1e0f",
}


def private_key(hex_scalar):
    return ec.derive_private_key(int(hex_scalar, 16), ec.SECP256R1())


def public_bytes(key):
    return key.public_key().public_bytes(
        serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint
    )


def hkdf(ikm, salt, info, length):
    return HKDF(algorithm=hashes.SHA256(), length=length, salt=salt, info=info).derive(ikm)


def sha256(*parts):
    h = hashlib.sha256()
    for part in parts:
        h.update(part)
    return h.digest()


def direction_keys(paired_secret, shared, transcript):
    ikm = paired_secret + shared
    return (
        hkdf(ikm, transcript, LABEL_DEVICE_TO_HOST, 32),
        hkdf(ikm, transcript, LABEL_HOST_TO_DEVICE, 32),
    )


def vectors():
    device_signing = private_key(INPUTS["device_signing_private"])
    device_eph = private_key(INPUTS["pair_device_ephemeral_private"])
    host_eph = private_key(INPUTS["pair_host_ephemeral_private"])
    dkey = public_bytes(device_signing)
    device_epub = public_bytes(device_eph)
    host_epub = public_bytes(host_eph)

    shared = host_eph.exchange(ec.ECDH(), device_eph.public_key())
    assert shared == device_eph.exchange(ec.ECDH(), host_eph.public_key())
    transcript = sha256(
        LABEL_PAIR_TRANSCRIPT,
        device_epub,
        host_epub,
        INPUTS["device_id"].encode("utf-8"),
        b"\x00",
        INPUTS["host_id"].encode("utf-8"),
        b"\x00",
        dkey,
    )
    proof = sha256(LABEL_PAIR_PROOF, transcript)
    code_bytes = hkdf(shared, transcript, LABEL_PAIRING_CODE, 4)
    code = "%06d" % ((int.from_bytes(code_bytes, "big") & 0x7FFFFFFF) % 1000000)
    paired_secret = hkdf(shared, transcript, LABEL_PAIRED_SECRET, 32)
    d2h, h2d = direction_keys(paired_secret, shared, transcript)

    s_device_eph = private_key(INPUTS["session_device_ephemeral_private"])
    s_host_eph = private_key(INPUTS["session_host_ephemeral_private"])
    s_device_epub = public_bytes(s_device_eph)
    s_host_epub = public_bytes(s_host_eph)
    s_shared = s_host_eph.exchange(ec.ECDH(), s_device_eph.public_key())
    assert len(s_shared) == 32 and s_shared[0] == 0
    s_transcript = sha256(
        bytes.fromhex(INPUTS["session_device_nonce"]),
        bytes.fromhex(INPUTS["session_host_nonce"]),
        s_device_epub,
        s_host_epub,
    )
    s_proof = sha256(LABEL_SESSION_PROOF, s_transcript)
    s_d2h, s_h2d = direction_keys(paired_secret, s_shared, s_transcript)

    return {
        "inputs": INPUTS,
        "pair": {
            "device_signing_public": dkey.hex(),
            "device_ephemeral_public": device_epub.hex(),
            "host_ephemeral_public": host_epub.hex(),
            "shared": shared.hex(),
            "transcript": transcript.hex(),
            "proof": proof.hex(),
            "code_bytes": code_bytes.hex(),
            "code": code,
            "paired_secret": paired_secret.hex(),
            "device_to_host": d2h.hex(),
            "host_to_device": h2d.hex(),
        },
        "session": {
            "device_ephemeral_public": s_device_epub.hex(),
            "host_ephemeral_public": s_host_epub.hex(),
            "shared": s_shared.hex(),
            "transcript": s_transcript.hex(),
            "proof": s_proof.hex(),
            "device_to_host": s_d2h.hex(),
            "host_to_device": s_h2d.hex(),
        },
    }


def verify(public_hex, message_hex, signature_hex):
    key = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), bytes.fromhex(public_hex))
    try:
        key.verify(bytes.fromhex(signature_hex), bytes.fromhex(message_hex), ec.ECDSA(hashes.SHA256()))
    except InvalidSignature:
        return False
    return True


def main(argv):
    if len(argv) == 5 and argv[1] == "--verify":
        valid = verify(argv[2], argv[3], argv[4])
        print(json.dumps({"valid": valid}))
        return 0 if valid else 1
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    print(json.dumps(vectors(), indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

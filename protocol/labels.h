/*
 * Defines the label strings that keep hashes and derived keys for different purposes apart, and
 * pins their lengths at compile time.
 */
#pragma once

#include <string_view>

// Fixed ASCII labels that host and device must agree on byte for byte.
namespace qv::labels {

inline constexpr std::string_view kDeviceToHost = "quorlaven-d2h";
inline constexpr std::string_view kHostToDevice = "quorlaven-h2d";
inline constexpr std::string_view kPairTranscript = "quorlaven-pair-v3";
inline constexpr std::string_view kPairProof = "quorlaven-pair-proof";
inline constexpr std::string_view kPairingCode = "quorlaven-code";
inline constexpr std::string_view kPairedSecret = "quorlaven-paired-secret";
inline constexpr std::string_view kSessionProof = "quorlaven-session-proof";
// The newline is part of the label and counts towards its 23 bytes.
inline constexpr std::string_view kUpdateDomain = "quorlaven-host-updates\n";

// These catch a dropped or added character, but not one replaced by another.
static_assert(kDeviceToHost.size() == 13 && kHostToDevice.size() == 13);
static_assert(kPairTranscript.size() == 17 && kPairProof.size() == 20);
static_assert(kPairingCode.size() == 14 && kPairedSecret.size() == 23);
static_assert(kSessionProof.size() == 23 && kUpdateDomain.size() == 23);

}  // namespace qv::labels

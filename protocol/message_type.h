#pragma once

#include <cstdint>

// Type bytes of the encrypted control messages.
namespace qv::msg {

// Device to host.
inline constexpr std::uint8_t kDeviceInfo = 2;
inline constexpr std::uint8_t kAudioStart = 2;  // after the information exchange
inline constexpr std::uint8_t kAudioStop = 3;
inline constexpr std::uint8_t kPing = 6;
inline constexpr std::uint8_t kStreamStart = 8;
inline constexpr std::uint8_t kStreamStop = 9;
inline constexpr std::uint8_t kKeyframeRequest = 12;
inline constexpr std::uint8_t kPointerEvent = 13;
inline constexpr std::uint8_t kScrollEvent = 14;
inline constexpr std::uint8_t kKeyEvent = 15;
inline constexpr std::uint8_t kPenEvent = 17;
inline constexpr std::uint8_t kClockProbe = 18;
inline constexpr std::uint8_t kUnlockRequest = 22;
inline constexpr std::uint8_t kIgnoredViewerMessage = 23;
inline constexpr std::uint8_t kBitrateRequest = 24;
inline constexpr std::uint8_t kUdpReady = 27;
inline constexpr std::uint8_t kStatsSubscribe = 31;
inline constexpr std::uint8_t kAppsSubscribe = 34;
inline constexpr std::uint8_t kAppLaunch = 36;
inline constexpr std::uint8_t kGesture = 37;
inline constexpr std::uint8_t kTouchEvent = 38;
inline constexpr std::uint8_t kTextEdit = 40;
inline constexpr std::uint8_t kMenuRequest = 41;
inline constexpr std::uint8_t kMenuPick = 43;

// Host to device.
inline constexpr std::uint8_t kHostInfo = 1;
inline constexpr std::uint8_t kAudioFormat = 4;
inline constexpr std::uint8_t kAudioData = 5;
inline constexpr std::uint8_t kPong = 7;
inline constexpr std::uint8_t kStreamStarted = 10;
inline constexpr std::uint8_t kVideoPacket = 11;
inline constexpr std::uint8_t kCursorImage = 16;
inline constexpr std::uint8_t kClockReply = 19;
inline constexpr std::uint8_t kLockState = 21;
inline constexpr std::uint8_t kUdpOffer = 26;
inline constexpr std::uint8_t kHostDisconnect = 28;
inline constexpr std::uint8_t kDisplayList = 29;
inline constexpr std::uint8_t kCursorPosition = 30;
inline constexpr std::uint8_t kMachineStats = 32;
inline constexpr std::uint8_t kWindowList = 33;
inline constexpr std::uint8_t kAppList = 35;
inline constexpr std::uint8_t kTextState = 39;
inline constexpr std::uint8_t kMenuContent = 42;

}  // namespace qv::msg

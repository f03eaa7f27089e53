#pragma once

// The X11 key symbols the bridge itself reacts to or sends to librime.
namespace quillix::bridge::keys {

constexpr int space = 0x20;
constexpr int digitOne = 0x31;
constexpr int digitNine = 0x39;
constexpr int lastPrintable = 0x7E;
constexpr int backSpace = 0xFF08;
constexpr int end = 0xFF57;
constexpr int deleteForward = 0xFFFF;

}  // namespace quillix::bridge::keys

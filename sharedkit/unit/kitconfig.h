#pragma once

// Settings of the utility unit that callers rely on staying the same between releases: a text
// scrambled or a number encoded by one build must be read back by the next. They are not secrets
// (the scrambler only keeps casual eyes off a value).
namespace sharedkit::config {

// StrToEncrypt rotates letters and digits by these amounts (forwards in mode 1).
inline constexpr int kLowerShift = 7;  // a..z
inline constexpr int kUpperShift = 11; // A..Z
inline constexpr int kDigitShift = 3;  // 0..9

// EncodeInt combines every byte of its hexadecimal text with this byte by exclusive or.
inline constexpr unsigned char kEncodeIntXor = 0x5A;

// SpliteString gives up after this many parts.
inline constexpr int kSplitRounds = 200;

// GetChinaPY of the exported library returns at most this many initials.
inline constexpr int kExportPinyinMax = 255;

} // namespace sharedkit::config

// The one shape of the DOS view's internal answers: a DOS code, and the value
// that goes with success.
#pragma once

#include <cstdint>
#include <utility>

#include <pickfile/platform/dos/dos_fs.h>

namespace pickfile {

// Reported inside the view only: DOS answers a drive-space call on an invalid
// drive with FFFFh, not with a code.
constexpr std::uint16_t kDosInvalidDrive = 15;

template <typename T>
struct FsOutcome {
  std::uint16_t code = kDosOk;
  T value{};

  bool ok() const { return code == kDosOk; }
  static FsOutcome Fail(std::uint16_t c) { return {c, T{}}; }
  static FsOutcome Ok(T v) { return {kDosOk, std::move(v)}; }
};

}  // namespace pickfile

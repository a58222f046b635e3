// What the address sanitizer adds to a process's resident size: freed blocks
// wait in its quarantine (256 MB by default) before their pages are used
// again, and its shadow memory takes an eighth of what is in use. A bound on
// a peak resident size adds this slack when the measured program runs under
// it, and still catches a growth without limit (gigabytes).
#pragma once

namespace vv::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr long kSanitizerResidentSlackKb = 320L << 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr long kSanitizerResidentSlackKb = 320L << 10;
#else
inline constexpr long kSanitizerResidentSlackKb = 0;
#endif
#else
inline constexpr long kSanitizerResidentSlackKb = 0;
#endif

}  // namespace vv::test

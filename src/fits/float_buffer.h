// A vector of floats whose new elements are left unset rather than zeroed:
// for a large buffer a threaded pass fills at once, so that its pages are
// first touched (and mapped) by the threads that write them, not zeroed on
// one thread beforehand. Elements a value is given (push_back, assignment,
// resize with a value) are set as in any vector.
#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace vv {

template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;  // default-initialised: no value written
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using FloatBuffer = std::vector<float, UnsetAllocator<float>>;

}  // namespace vv

#pragma once
// Runs a closing step when the scope ends, on success and on error alike.
// A step that throws while another error is already on its way is dropped:
// the first error is the one the user needs to read.
#include <exception>
#include <utility>

template <class F>
class TScopeGuard {
 public:
  explicit TScopeGuard(F f) : f_(std::move(f)), pending_(std::uncaught_exceptions()) {}
  TScopeGuard(const TScopeGuard&) = delete;
  TScopeGuard& operator=(const TScopeGuard&) = delete;
  ~TScopeGuard() noexcept(false) {
    if (std::uncaught_exceptions() > pending_) {
      try {
        f_();
      } catch (...) {
      }
    } else {
      f_();
    }
  }

 private:
  F f_;
  int pending_;
};

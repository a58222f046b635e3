#include "viewer/request_queue.h"

#include <utility>

namespace vv {

std::string failureOf(std::exception_ptr failure) {
  if (!failure) return "Unknown error";
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unknown error";
}

namespace {

// Sets flag for its lifetime.
class Raised {
 public:
  explicit Raised(bool& flag) : flag_(flag) { flag_ = true; }
  ~Raised() { flag_ = false; }
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;

 private:
  bool& flag_;
};

}  // namespace

RequestQueue::RequestQueue(Hooks hooks) : hooks_(std::move(hooks)) {}

RequestQueue::Online::Online(RequestQueue& queue, AfterOnline after)
    : queue_(queue), after_(after) {
  ++queue_.online_;
}

RequestQueue::Online::~Online() {
  --queue_.online_;
  if (after_ == AfterOnline::drainSoon && !queue_.running() && !queue_.waiting_.empty())
    queue_.hooks_.post([q = &queue_] { q->drain(); });
}

void RequestQueue::report(const std::string& message) noexcept {
  try {
    hooks_.showError(message);
  } catch (...) {
    // The box itself failed (out of memory): nothing more can be shown.
  }
}

bool RequestQueue::waits() const { return running() || (!waiting_.empty() && !draining_); }

bool RequestQueue::deferIfWaiting(Handler handler) {
  if (!waits()) return false;
  waiting_.push_back(std::move(handler));
  return true;
}

void RequestQueue::submit(Handler handler) {
  if (deferIfWaiting(handler)) return;
  try {
    handler();
  } catch (...) {
    report(failureOf());
  }
}

void RequestQueue::drain() {
  if (draining_) return;
  const Raised draining(draining_);
  while (!running() && !waiting_.empty()) {
    Handler handler = std::move(waiting_.front());
    waiting_.pop_front();
    try {
      handler();
    } catch (...) {
      report(failureOf());
    }
  }
}

void RequestQueue::offerLatest(Handler handler) {
  latest_ = std::move(handler);
  if (!latestRunning_) hooks_.post([this] { runLatest(); });
}

void RequestQueue::runLatest() {
  if (deferIfWaiting([this] { runLatest(); })) return;
  if (latestRunning_ || !latest_) return;
  Handler handler = std::move(*latest_);
  latest_.reset();
  {
    const Raised running(latestRunning_);
    try {
      handler();
    } catch (...) {
      tellOnce(failureOf());
    }
  }
  if (latest_) hooks_.post([this] { runLatest(); });
}

void RequestQueue::tellOnce(const std::string& message) {
  if (errorBoxUp_) {
    nextError_ = message;
    return;
  }
  const Raised up(errorBoxUp_);
  std::optional<std::string> next = message;
  while (next) {
    const std::string shown = std::move(*next);
    nextError_.reset();
    report(shown);
    next = std::move(nextError_);
    nextError_.reset();
  }
}

}  // namespace vv

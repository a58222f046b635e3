// One request at a time: the order in which the main window's requests run.
//
// An online request (a survey cut, a name looked up) runs while the GUI keeps
// serving its events, so pokes, partners' positions and the followed target
// arrive in the middle of it. They wait (in order of arrival) until it has
// ended, and run once the event that ran it is done. Errors that come from
// outside (a poke, a partner's position) are shown in one box at a time; one
// that comes while the box is up waits, and only the latest waits.
//
// Nothing here knows a window: the queue reaches the event loop and the error
// box through the two hooks it is made with.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace vv {

// The message shown or answered for an exception: what() of any
// std::exception (the text errors of sky/angle_text.h among them), "Unknown
// error" for anything else and for a null pointer.
std::string failureOf(std::exception_ptr failure = std::current_exception());

class RequestQueue {
 public:
  using Handler = std::function<void()>;
  struct Hooks {
    // Runs f once the event being handled is done (a zero timer).
    std::function<void(Handler f)> post;
    // The modal error box; further events (and so further errors) may be
    // served while it is up.
    std::function<void(const std::string& message)> showError;
  };

  explicit RequestQueue(Hooks hooks);
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  // What happens after an online request: the waiting handlers run once the
  // current event is done (drainSoon), or the caller drains them itself
  // after its own follow-up (callerDrains, as "Find object" does).
  enum class AfterOnline { drainSoon, callerDrains };

  // Marks an online request as running for its lifetime, also when it ends
  // by an exception.
  class Online {
   public:
    explicit Online(RequestQueue& queue, AfterOnline after = AfterOnline::drainSoon);
    ~Online();
    Online(const Online&) = delete;
    Online& operator=(const Online&) = delete;

   private:
    RequestQueue& queue_;
    AfterOnline after_;
  };

  // An online request runs.
  bool running() const { return online_ > 0; }
  // What arrives now waits: an online request runs, or handlers wait already
  // and are not being run by drain() (a handler that drain() runs is not put
  // behind the ones after it).
  bool waits() const;
  // When waits(), keeps handler to run in its turn and returns true;
  // otherwise returns false and the caller runs it now.
  bool deferIfWaiting(Handler handler);
  // Runs handler now (a failure goes to the error box) or, when waits(), in
  // its turn.
  void submit(Handler handler);
  // Runs the waiting handlers in order of arrival until none is left or one
  // of them starts an online request; a failure of one goes to the error box
  // and the next runs. Does nothing when called from a handler it runs.
  void drain();
  // The number of handlers waiting.
  std::size_t waiting() const { return waiting_.size(); }

  // Of the handlers offered while one of them runs, only the last one offered
  // runs after it; the first runs once the current event is done, in its turn
  // behind the waiting ones. A failure goes to tellOnce().
  void offerLatest(Handler handler);

  // The error box for errors from outside: shown now, or, while a box of
  // tellOnce() is up, after it (only the latest such message).
  void tellOnce(const std::string& message);
  bool errorBoxUp() const { return errorBoxUp_; }

 private:
  void runLatest();
  void report(const std::string& message) noexcept;

  Hooks hooks_;
  int online_ = 0;
  bool draining_ = false;
  std::deque<Handler> waiting_;
  std::optional<Handler> latest_;
  bool latestRunning_ = false;
  bool errorBoxUp_ = false;
  std::optional<std::string> nextError_;
};

}  // namespace vv

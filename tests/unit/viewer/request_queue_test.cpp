#include "viewer/request_queue.h"

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "sky/angle_text.h"

namespace vv {
namespace {

// A stand-in for the event loop and the error box: posted work runs when the
// test runs events, and the box runs whatever the case queued for "while the
// box is up" (a modal box serves events).
struct Loop {
  std::deque<std::function<void()>> posted;
  std::deque<std::function<void()>> duringBox;
  std::string log;
  RequestQueue queue{{[this](RequestQueue::Handler f) { posted.push_back(std::move(f)); },
                      [this](const std::string& m) {
                        log += "[box " + m + "]";
                        while (!duringBox.empty()) {
                          auto f = std::move(duringBox.front());
                          duringBox.pop_front();
                          f();
                        }
                        log += "[ok]";
                      }}};

  void runEvents() {
    while (!posted.empty()) {
      auto f = std::move(posted.front());
      posted.pop_front();
      f();
    }
  }
  // A handler that logs its name.
  RequestQueue::Handler note(const std::string& name) {
    return [this, name] { log += name + " "; };
  }
  // An online request that, while it runs, lets arrive what comes.
  void online(const std::string& name, const std::function<void()>& meanwhile,
              RequestQueue::AfterOnline after = RequestQueue::AfterOnline::drainSoon) {
    log += name + "( ";
    const RequestQueue::Online running(queue, after);
    meanwhile();
    log += ")" + name + " ";
  }
};

TEST(RequestQueue, OrdersOfArrival) {
  struct Case {
    const char* name;
    std::function<void(Loop&)> run;
    const char* expected;
  } cases[] = {
      {"nothing running: a poke runs at once", [](Loop& l) { l.queue.submit(l.note("poke")); },
       "poke "},
      {"pokes during an online request run after it, in order, once its event is done",
       [](Loop& l) {
         l.online("get", [&] {
           l.queue.submit(l.note("poke1"));
           l.queue.submit(l.note("poke2"));
         });
         l.log += "| ";
         l.runEvents();
       },
       "get( )get | poke1 poke2 "},
      {"a handler arriving after the request but before the queue ran goes behind the waiting",
       [](Loop& l) {
         l.online("get", [&] { l.queue.submit(l.note("poke1")); });
         l.queue.submit(l.note("poke2"));
         l.runEvents();
       },
       "get( )get poke1 poke2 "},
      {"a waiting handler that starts an online request stops the queue until that one ends",
       [](Loop& l) {
         l.online("get1", [&] {
           l.queue.submit([&] { l.online("get2", [&] { l.queue.submit(l.note("poke3")); }); });
           l.queue.submit(l.note("poke2"));
         });
         l.runEvents();
       },
       "get1( )get1 get2( )get2 poke2 poke3 "},
      {"a link position during a poke's request: only the latest position runs, after it",
       [](Loop& l) {
         l.queue.submit([&] {
           l.online("poke", [&] {
             l.queue.offerLatest(l.note("position1"));
             l.queue.offerLatest(l.note("position2"));
           });
         });
         l.runEvents();
       },
       "poke( )poke position2 "},
      {"positions offered while one runs: the last runs after it",
       [](Loop& l) {
         l.queue.offerLatest([&] {
           l.online("position1", [&] {
             l.queue.offerLatest(l.note("position2"));
             l.queue.offerLatest(l.note("position3"));
           });
         });
         l.runEvents();
       },
       "position1( )position1 position3 "},
      {"Find drains itself after its follow-up",
       [](Loop& l) {
         l.online(
             "lookup", [&] { l.queue.submit(l.note("poke")); },
             RequestQueue::AfterOnline::callerDrains);
         l.log += "get ";
         l.runEvents();
         l.log += "| ";
         l.queue.drain();
       },
       "lookup( )lookup get | poke "},
      {"an error box up while the next request waits: it runs once the box is closed",
       [](Loop& l) {
         l.online("get", [&] {
           l.queue.submit([] { throw IllegalTextError("23:77 contains illegal character(s)!"); });
           l.queue.submit(l.note("poke2"));
         });
         l.runEvents();
       },
       "get( )get [box 23:77 contains illegal character(s)!][ok]poke2 "},
      {"errors from outside while the box is up: one box after it, with the latest",
       [](Loop& l) {
         l.duringBox.push_back([&] { l.queue.tellOnce("second"); });
         l.duringBox.push_back([&] { l.queue.tellOnce("third"); });
         l.queue.tellOnce("first");
       },
       "[box first][ok][box third][ok]"},
      {"a failing position goes to the one box; the next position still runs",
       [](Loop& l) {
         l.queue.offerLatest([&] {
           l.duringBox.push_back([&] { l.queue.offerLatest(l.note("position2")); });
           throw std::runtime_error("Division by zero");
         });
         l.runEvents();
       },
       "[box Division by zero][ok]position2 "},
  };
  for (const Case& c : cases) {
    Loop l;
    c.run(l);
    EXPECT_EQ(l.log, c.expected) << c.name;
    EXPECT_FALSE(l.queue.running()) << c.name;
    EXPECT_EQ(l.queue.waiting(), 0u) << c.name;
  }
}

TEST(RequestQueue, OnlineMarkEndsWithAnException) {
  Loop l;
  try {
    const RequestQueue::Online running(l.queue);
    l.queue.submit(l.note("poke"));
    throw std::runtime_error("network gone");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(l.queue.running());
  EXPECT_EQ(l.log, "");
  l.runEvents();
  EXPECT_EQ(l.log, "poke ");
}

TEST(FailureOf, NamesAnyException) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    const char* expected;
  } cases[] = {
      {"illegal text", [] { throw IllegalTextError("x contains illegal character(s)!"); },
       "x contains illegal character(s)!"},
      {"integer text", [] { throw IntegerTextError("'1.5' is not a valid integer value"); },
       "'1.5' is not a valid integer value"},
      {"standard", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
      {"not a std::exception", [] { throw 42; }, "Unknown error"},
  };
  for (const Case& c : cases) {
    try {
      c.thrower();
      ADD_FAILURE() << c.name;
    } catch (...) {
      EXPECT_EQ(failureOf(), c.expected) << c.name;
    }
  }
  EXPECT_EQ(failureOf(nullptr), "Unknown error");
}

}  // namespace
}  // namespace vv

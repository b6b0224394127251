#include "main/query_worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "document/parse.hpp"

namespace cli {
namespace {

using Answer = QueryWorker::Answer;

// What a worker handed on, with a way to wait for an answer.
class Answers {
 public:
  void add(Answer a) {
    {
      std::lock_guard lock(mutex_);
      got_.push_back(std::move(a));
    }
    changed_.notify_all();
  }
  // Waits (a long time at most, so that a broken run cannot hang) until the
  // answer of `request` is complete; returns whether it came.
  bool waitComplete(uint64_t request) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      for (const Answer& a : got_) {
        if (a.request == request && a.complete) return true;
      }
      return false;
    });
  }
  std::vector<Answer> all() {
    std::lock_guard lock(mutex_);
    return got_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> got_;
};

// Holds the worker's thread at a step until the test lets it go on.
class Gate {
 public:
  // On the worker's thread: says it has come, then waits to be let go.
  void hold() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  // On the test's thread: waits until the worker has come.
  void waitReached() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return reached_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool reached_ = false;
  bool open_ = false;
};

// A document of `n` paragraphs, each with a link.
std::string paragraphs(int n) {
  std::string html;
  for (int i = 0; i < n; ++i) html += "<p>text " + std::to_string(i) + " <a href=x>link</a></p>";
  return html;
}

// An answer comes in steps, each with at least the entries of the one
// before, the last complete and with every entry of the whole answer.
TEST(QueryWorker, AnswersGrowAndEndComplete) {
  auto doc = document::parseDocument(paragraphs(20000));
  ASSERT_TRUE(doc);
  Answers answers;
  auto worker = QueryWorker::start([&](Answer a) { answers.add(std::move(a)); });
  ASSERT_TRUE(worker);
  const uint64_t n = worker.value()->request("p, a", doc.value()->root, nullptr, 10);
  ASSERT_TRUE(answers.waitComplete(n));
  size_t last = 0;
  for (const Answer& a : answers.all()) {
    EXPECT_EQ(a.request, n);
    EXPECT_GE(a.count, last);
    last = a.count;
  }
  const std::vector<Answer> all = answers.all();
  EXPECT_TRUE(all.back().complete);
  EXPECT_EQ(all.back().count, 40000u);
  EXPECT_EQ((*all.back().entries)[1].node->tag(), document::TagId::A);
}

// A newer request stops the search of an older one: the older one, held
// after its first step until the newer one is made, is never complete and
// never answered after the newer one's first answer; the newer one's
// answer is complete and right.
TEST(QueryWorker, NewerRequestStopsTheOlderSearch) {
  auto doc = document::parseDocument(paragraphs(20000));
  ASSERT_TRUE(doc);
  Gate gate;
  Answers answers;
  auto worker = QueryWorker::start([&](Answer a) { answers.add(std::move(a)); },
                                   [&](uint64_t request, size_t) {
                                     if (request == 1) gate.hold();
                                   });
  ASSERT_TRUE(worker);
  const uint64_t slow = worker.value()->request("p", doc.value()->root, nullptr, SIZE_MAX);
  ASSERT_EQ(slow, 1u);
  gate.waitReached();
  const uint64_t fast = worker.value()->request("a", doc.value()->root, nullptr, SIZE_MAX);
  gate.open();
  ASSERT_TRUE(answers.waitComplete(fast));
  bool newerSeen = false;
  for (const Answer& a : answers.all()) {
    if (a.request == fast) newerSeen = true;
    if (a.request == slow) {
      EXPECT_FALSE(newerSeen) << "the older search answered after the newer one";
      EXPECT_FALSE(a.complete);
    }
  }
  EXPECT_EQ(answers.all().back().count, 20000u);
}

// Cancelling stops the search under way with no answer after it.
TEST(QueryWorker, CancelStopsTheSearch) {
  auto doc = document::parseDocument(paragraphs(20000));
  ASSERT_TRUE(doc);
  Gate gate;
  Answers answers;
  auto worker =
      QueryWorker::start([&](Answer a) { answers.add(std::move(a)); }, [&](uint64_t, size_t) { gate.hold(); });
  ASSERT_TRUE(worker);
  worker.value()->request("p", doc.value()->root, nullptr, SIZE_MAX);
  gate.waitReached();
  worker.value()->cancel();
  gate.open();
  worker.value().reset();  // joins: the search ended without finishing
  for (const Answer& a : answers.all()) EXPECT_FALSE(a.complete);
}

}  // namespace
}  // namespace cli

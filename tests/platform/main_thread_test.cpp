// Work handed to the main thread: on which thread it runs, and when.
#include "platform/gtk/start/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bus_test_support.h"

namespace brenvale::platform::gtk {
namespace {

using testing_support::settle;
using testing_support::spin_until;

TEST(MainThread, WorkFromAnotherThreadRunsOnTheMainThread) {
  mark_main_thread();
  std::atomic<bool> ran{false};
  bool ran_on_main = false;
  std::thread([&] {
    run_on_main([&] {
      ran_on_main = on_main_thread();
      ran = true;
    });
  }).join();
  ASSERT_TRUE(spin_until([&] { return ran.load(); }));
  EXPECT_TRUE(ran_on_main);
}

// On the main thread run_on_main runs the work before it returns; run_on_main_later leaves it
// to the loop, so a caller that holds a lock the work takes again is never entered.
TEST(MainThread, LaterWaitsForTheLoopEvenOnTheMainThread) {
  mark_main_thread();
  std::vector<std::string> order;
  run_on_main([&] { order.push_back("at once"); });
  run_on_main_later([&] { order.push_back("later"); });
  order.push_back("returned");
  settle();
  EXPECT_EQ(order, (std::vector<std::string>{"at once", "returned", "later"}));
}

}  // namespace
}  // namespace brenvale::platform::gtk

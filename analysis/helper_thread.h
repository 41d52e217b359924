// A thread that takes a share of the caller's work, started on a core the
// caller is not running on.
//
//   HelperThread helper([&] { TakeChunks(); });  // throws std::system_error, as std::thread
//   TakeChunks();
//   helper.join();                              // the destructor joins too
//
// A new thread is queued on its creator's core, where it waits for the
// creator's time slice (milliseconds) while the other core sleeps, and then
// takes the creator's turn in its stead: measured on a two-core virtual
// machine, one start in ten ran the two in turn instead of side by side.
// The helper is therefore created allowed only on the caller's other
// cores, and allowed everywhere again as soon as it runs, so the system may
// still move it later. Where the caller has no other core it starts as
// std::thread would.
#pragma once

#include <functional>
#include <pthread.h>

namespace kiv {

class HelperThread {
 public:
  explicit HelperThread(std::function<void()> work);
  ~HelperThread();
  HelperThread(HelperThread&& other) noexcept;
  HelperThread& operator=(HelperThread&&) = delete;
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  bool joinable() const { return started_; }
  void join();

 private:
  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace kiv

// Threads kept for a sweep that share each frequency's dense block
// (dense_tail.h) instead of taking frequencies of their own: the sweep of a
// few frequencies whose cost is one large block.
//
//   BlockTeam team(1);                                   // the caller and one helper
//   team.Run([&](int member) { ... member 0 is the caller ... });
//
// Run returns once every member that joined has returned, and rethrows the
// first exception a member threw. A helper that wakes after the caller has
// finished its share stays out, so work must be handed out as it is taken
// (a shared counter), never fixed per member: the caller alone may do it all.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "analysis/helper_thread.h"

namespace kiv {

class BlockTeam {
 public:
  // Starts up to helpers threads; fewer when the system refuses more.
  explicit BlockTeam(int helpers);
  ~BlockTeam();
  BlockTeam(const BlockTeam&) = delete;
  BlockTeam& operator=(const BlockTeam&) = delete;

  // Members, the caller included: 1 + the helpers that started.
  int size() const { return static_cast<int>(helpers_.size()) + 1; }

  // work(0) on the calling thread, work(i) on helper i if it wakes in time.
  void Run(const std::function<void(int member)>& work);

 private:
  void Serve(int member);

  std::vector<HelperThread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;                    // a new job, or the end
  std::condition_variable left_;                    // a helper left the job
  const std::function<void(int)>* work_ = nullptr;  // the open job; nullptr: none
  unsigned long long job_ = 0;                      // number of the latest job
  int inside_ = 0;                                  // helpers working on it
  bool stopping_ = false;
  std::exception_ptr failure_;  // the first exception of the job
};

}  // namespace kiv

// Threads that help the calling thread with its work, kept from one job to
// the next. A new thread can take milliseconds to be scheduled on a virtual
// machine whose other core is idle; these are started once (ahead of time,
// with Prestart) and wait a few milliseconds between jobs before they sleep.
//
//   HelperThreads::Prestart(1);          // early: ready by the first job
//   {
//     HelperJob job(2, [&] { Help(); }); // Help() on up to 2 helpers
//     ...                                // the caller works too
//   }                                    // waits for the helpers' Help()
//
// One job at a time: a job made while another runs (say, two windows
// sweeping at once) gets no kept helper, and its Offered() is 0; the caller
// then starts threads of its own. fn must not throw. After fork() the child
// starts with no helpers.
#pragma once

#include <functional>

namespace kiv {

namespace HelperThreads {

// Starts `count` helpers now, if they do not run yet, and keeps them
// spinning for a while so that the first job finds them awake. A failure to
// start one is not an error: the jobs then get fewer.
void Prestart(int count);

}  // namespace HelperThreads

class HelperJob {
 public:
  HelperJob(int count, std::function<void()> fn);
  ~HelperJob();  // Wait()
  HelperJob(const HelperJob&) = delete;
  HelperJob& operator=(const HelperJob&) = delete;

  // Helpers the job was offered to (0..count). A helper that has not begun
  // fn by Wait() never does.
  int Offered() const { return offered_; }

  // Returns once every helper that began fn has finished it.
  void Wait();

 private:
  std::function<void()> fn_;
  int offered_ = 0;
  bool waited_ = false;
};

}  // namespace kiv

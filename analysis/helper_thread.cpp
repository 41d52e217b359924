#include "analysis/helper_thread.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <sched.h>
#include <system_error>
#include <utility>

namespace kiv {
namespace {

struct Start {
  std::function<void()> work;
  cpu_set_t allowed;       // the caller's cores, given back to the helper at once
  bool restore = false;
};

void* RunHelper(void* argument) {
  const std::unique_ptr<Start> start(static_cast<Start*>(argument));
  if (start->restore) sched_setaffinity(0, sizeof start->allowed, &start->allowed);
  try {
    start->work();
  } catch (...) {
    std::terminate();  // as std::thread: the work catches what it can report
  }
  return nullptr;
}

}  // namespace

HelperThread::HelperThread(std::function<void()> work) {
  auto start = std::make_unique<Start>();
  start->work = std::move(work);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) throw std::system_error(EAGAIN, std::generic_category());
  // More than CPU_SETSIZE cores, or a core number unknown: start as is.
  const int here = sched_getcpu();
  if (here >= 0 && here < CPU_SETSIZE &&
      sched_getaffinity(0, sizeof start->allowed, &start->allowed) == 0) {
    cpu_set_t elsewhere = start->allowed;
    CPU_CLR(here, &elsewhere);
    if (CPU_COUNT(&elsewhere) > 0 &&
        pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere) == 0) {
      start->restore = true;
    }
  }
  int error = pthread_create(&thread_, &attributes, RunHelper, start.get());
  pthread_attr_destroy(&attributes);
  if (error == EINVAL && start->restore) {  // the cores were taken away meanwhile
    start->restore = false;
    error = pthread_create(&thread_, nullptr, RunHelper, start.get());
  }
  if (error != 0) throw std::system_error(error, std::generic_category(), "a helper thread");
  start.release();  // the helper owns it now
  started_ = true;
}

HelperThread::HelperThread(HelperThread&& other) noexcept
    : thread_(other.thread_), started_(std::exchange(other.started_, false)) {}

HelperThread::~HelperThread() { join(); }

void HelperThread::join() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  started_ = false;
}

}  // namespace kiv

#include "analysis/block_team.h"

#include <system_error>
#include <utility>

namespace kiv {

BlockTeam::BlockTeam(int helpers) {
  for (int i = 0; i < helpers; ++i) {
    try {
      helpers_.emplace_back([this, member = i + 1] { Serve(member); });
    } catch (const std::system_error&) {
      break;  // the members that started share the work
    }
  }
}

BlockTeam::~BlockTeam() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (HelperThread& helper : helpers_) helper.join();
}

void BlockTeam::Run(const std::function<void(int)>& work) {
  if (helpers_.empty()) {
    work(0);
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
    ++job_;
    failure_ = nullptr;
  }
  wake_.notify_all();
  std::exception_ptr own;
  try {
    work(0);
  } catch (...) {
    own = std::current_exception();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  work_ = nullptr;  // a helper not yet inside stays out
  left_.wait(lock, [this] { return inside_ == 0; });
  if (own) std::rethrow_exception(own);
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void BlockTeam::Serve(int member) {
  unsigned long long seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || (work_ != nullptr && job_ != seen); });
    if (stopping_) return;
    seen = job_;
    const std::function<void(int)>& work = *work_;
    ++inside_;
    lock.unlock();
    std::exception_ptr failure;
    try {
      work(member);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    if (--inside_ == 0) left_.notify_all();
  }
}

}  // namespace kiv

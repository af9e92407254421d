// The CPU time a picture reader may spend on one picture, the same for every picture: a timer on
// the process's CPU clock, armed when the picture arrives for exactly the budget, sends the
// signal when the budget is spent, whatever the reader spent before. RLIMIT_CPU counts the
// process's whole life in whole seconds, so it only backs the timer up, a little above it.
// Header only: the reader program and the tests share it. Only timer_create, timer_settime,
// timer_delete, clock_gettime and the resource-limit calls are used, all on the process itself.
#pragma once

#include <sys/resource.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace korvImageCpp {

class PictureCpuTimer {
 public:
  PictureCpuTimer() = default;
  PictureCpuTimer(const PictureCpuTimer&) = delete;
  PictureCpuTimer& operator=(const PictureCpuTimer&) = delete;
  ~PictureCpuTimer() {
    if (created_) timer_delete(timer_);
  }

  // The timer, sending signal when it runs out. False when the system gives no CPU-time timer.
  bool create(int signal) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = signal;
    created_ = timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer_) == 0;
    return created_;
  }

  // Starts the budget of one picture from the CPU time used now, and moves the backstop to whole
  // seconds above its end.
  bool arm(std::chrono::nanoseconds budget) {
    timespec used{};
    if (!created_ || budget.count() <= 0 || clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return false;
    itimerspec once{};
    once.it_value.tv_sec = static_cast<time_t>(budget.count() / 1'000'000'000);
    once.it_value.tv_nsec = static_cast<long>(budget.count() % 1'000'000'000);
    if (timer_settime(timer_, 0, &once, nullptr) != 0) return false;
    rlimit cpu{};
    if (getrlimit(RLIMIT_CPU, &cpu) != 0) return false;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(budget + std::chrono::seconds(1) -
                                                                          std::chrono::nanoseconds(1));
    const rlim_t backstop = static_cast<rlim_t>(used.tv_sec) + static_cast<rlim_t>(seconds.count()) + kBackstopSeconds;
    cpu.rlim_cur = cpu.rlim_max == RLIM_INFINITY ? backstop : std::min(cpu.rlim_max, backstop);
    return setrlimit(RLIMIT_CPU, &cpu) == 0;
  }

  // Makes the backstop the hard limit too, a second above it: a reader that ignores the signal and
  // lifts its soft limit is killed there (SIGKILL). For a process that reads no further picture.
  bool holdToBackstop() {
    rlimit cpu{};
    if (getrlimit(RLIMIT_CPU, &cpu) != 0 || cpu.rlim_cur == RLIM_INFINITY) return false;
    if (cpu.rlim_max == RLIM_INFINITY || cpu.rlim_max > cpu.rlim_cur + 1) cpu.rlim_max = cpu.rlim_cur + 1;
    return setrlimit(RLIMIT_CPU, &cpu) == 0;
  }

  // Stops the count between pictures.
  void disarm() {
    if (!created_) return;
    const itimerspec stopped{};
    timer_settime(timer_, 0, &stopped, nullptr);
  }

 private:
  // RLIMIT_CPU's soft limit lies this many whole seconds past the budget's end (rounded up), so
  // that only a reader whose timer failed meets it.
  static constexpr rlim_t kBackstopSeconds = 2;

  timer_t timer_{};
  bool created_ = false;
};

}  // namespace korvImageCpp

#include "image/reader/PictureCpuTimer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

namespace {

using std::chrono::milliseconds;

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void spin(double seconds) {
  const double until = cpuSeconds() + seconds;
  volatile unsigned long sink = 0;
  while (cpuSeconds() < until)
    for (int i = 0; i < 10000; ++i) sink = sink + static_cast<unsigned long>(i);
}

}  // namespace

// A picture gets the same CPU time whatever the reader spent before it: a child spends some
// CPU time (an earlier picture, read within an armed budget and disarmed, or without one), arms
// the budget and spins. It must die of SIGXCPU once the budget from its arming is spent, within a
// few scheduler ticks, and RLIMIT_CPU must lie above that end.
TEST(PictureCpuTimerTest, EveryPictureGetsExactlyItsBudget) {
  struct Case {
    const char* name;
    double before;        // CPU seconds spent before the picture
    bool earlierPicture;  // spent under an armed budget, disarmed at its end
  };
  const Case cases[] = {
      {"a fresh reader", 0, false},
      {"after 1.3 s of its own", 1.3, false},
      {"after an earlier picture that used most of its budget", 0.35, true},
  };
  const auto budget = milliseconds(400);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeEnds[0]);
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      signal(SIGXCPU, SIG_DFL);
      korvImageCpp::PictureCpuTimer timer;
      if (!timer.create(SIGXCPU)) _exit(2);
      if (c.earlierPicture && !timer.arm(budget)) _exit(3);
      spin(c.before);
      timer.disarm();
      // Past the earlier budget: a timer left running would have fired here.
      if (c.earlierPicture) spin(0.2);
      const double armed = cpuSeconds();
      if (!timer.arm(budget)) _exit(4);
      rlimit cpu{};
      getrlimit(RLIMIT_CPU, &cpu);
      if (cpu.rlim_cur != RLIM_INFINITY && static_cast<double>(cpu.rlim_cur) < armed + 0.4 + 1) _exit(5);
      if (write(pipeEnds[1], &armed, sizeof armed) != static_cast<ssize_t>(sizeof armed)) _exit(6);
      spin(10);
      _exit(7);
    }
    close(pipeEnds[1]);
    double armed = -1;
    const bool told = read(pipeEnds[0], &armed, sizeof armed) == static_cast<ssize_t>(sizeof armed);
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGXCPU);
    ASSERT_TRUE(told);
    const double total = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const double spent = total - armed;
    EXPECT_GE(spent, 0.4 - 0.005);
    EXPECT_LE(spent, 0.4 + 0.05);
  }
}

// Stand-in reader: ignores SIGXCPU, lifts its soft CPU limit to the hard one and spins. The hard
// limit must end it.
korvImageCpp::BarcodeReading readPicture(const unsigned char*, int) {
  signal(SIGXCPU, SIG_IGN);
  rlimit cpu{};
  getrlimit(RLIMIT_CPU, &cpu);
  cpu.rlim_cur = cpu.rlim_max;
  setrlimit(RLIMIT_CPU, &cpu);
  for (volatile unsigned long spin = 0;; spin = spin + 1) {
  }
}

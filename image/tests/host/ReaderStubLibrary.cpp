// Returns 42, the value the reader needing this library checks before running the real one.
int korvReaderStubMark() { return 42; }

// Needs the leaf.
extern "C" void steps_fixture_record(const char* name);

extern "C" int steps_fixture_middle() { return 2; }

__attribute__((constructor)) static void recordMiddle() { steps_fixture_record("middle"); }

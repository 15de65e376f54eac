// Needs the middle and the leaf.
extern "C" void steps_fixture_record(const char* name);
extern "C" int steps_fixture_middle();

extern "C" int steps_fixture_top() { return steps_fixture_middle() + 1; }

__attribute__((constructor)) static void recordTop() { steps_fixture_record("top"); }

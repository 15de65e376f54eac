// The deepest library of the test tree: it keeps the order in which the tree's constructors ran.
#include <string>

namespace {
std::string& order() {
  static std::string text;
  return text;
}
}  // namespace

extern "C" void steps_fixture_record(const char* name) {
  if (!order().empty()) order() += ' ';
  order() += name;
}

extern "C" const char* steps_fixture_order() { return order().c_str(); }

__attribute__((constructor)) static void recordLeaf() { steps_fixture_record("leaf"); }

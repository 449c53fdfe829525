// The merge-sending tests' shared set-up (data sources, accounts,
// templates), compiled into this program too.
#include "sending/fixture.cpp"  // NOLINT(bugprone-suspicious-include)

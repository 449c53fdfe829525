// The merge-sending tests' shared set-up (data sources, accounts,
// templates) and openpyxl as the workbooks' independent reader and writer,
// compiled into this program too.
#include "platform/workbook/openpyxl_peer.cpp"  // NOLINT(bugprone-suspicious-include)
#include "sending/fixture.cpp"                  // NOLINT(bugprone-suspicious-include)

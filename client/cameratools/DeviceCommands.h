// Window-free parts of the camera tools' single-device commands and of the batch configuration: the web address of
// a camera and the check of the checked rows before one camera's configuration window is shown for all of them.
#pragma once

#include <string>
#include <vector>

#include "platform/win/cstring.h"

// "http://a.b.c.d", with ":port" unless the web port is 80; empty when the address text is no IPv4 address or the
// port is outside 1..65535 (then nothing is opened).
CString DeviceWebAddress(const std::string& address, int webPort);

// One checked row of the list, in row order: its camera's serial (empty for a row the page did not make) and the
// firmware version it shows.
struct CheckedRow {
  std::string serial;
  CString version;
};

enum class BatchConfigCheck {
  kOk,
  kVersionUnknown,  // a version shorter than 5 characters ("---"), or a model row without camera
  kVersionsDiffer,  // the versions differ (exact comparison)
  kNothingChecked,
};

// Checks the rows as the batch configuration needs them: every one with the model's version. The model is the
// first row; its serial is written to *modelSerial when the check passes.
BatchConfigCheck CheckBatchConfigRows(const std::vector<CheckedRow>& rows, std::string* modelSerial);

#include "client/video/RecordSystemThread.h"

namespace {

constexpr int kPassWaitMs = 10000;
constexpr int kPassWaitStepMs = 1000;

}  // namespace

CRecordSystemThread::CRecordSystemThread(CWnd* owner) : m_pOwner(owner) {}

CRecordSystemThread::~CRecordSystemThread() { Kill(-1); }

int CRecordSystemThread::Thread() {
  while (m_bStop.load() == 0) {
    ++m_nPasses;
    if (Wait(kPassWaitMs, kPassWaitStepMs) == 0) break;
  }
  return 0;
}

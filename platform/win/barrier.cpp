#include "platform/win/barrier.h"

#include <linux/membarrier.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

void FlushProcessWriteBuffers() {
  // The kernel's expedited barrier interrupts every CPU that runs a thread of the process; the process registers
  // for it once. Where it is refused, changing the protection of a touched page makes the kernel flush the
  // address space on every CPU that uses it, which serialises those CPUs the same way.
  static const bool expedited = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  if (expedited && syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) return;
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  static void* const page = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  static std::mutex pageLock;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (page == MAP_FAILED) return;
  std::lock_guard<std::mutex> lock(pageLock);
  mprotect(page, size, PROT_READ | PROT_WRITE);
  *static_cast<volatile char*>(page) = 1;
  mprotect(page, size, PROT_READ);
}

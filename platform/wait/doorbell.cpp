#include "platform/wait/doorbell.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace waiting {

std::unique_ptr<Doorbell> Doorbell::Make(std::function<void()> on_ring) {
  const int descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (descriptor < 0) return nullptr;
  return std::unique_ptr<Doorbell>(new Doorbell(descriptor, std::move(on_ring)));
}

Doorbell::Doorbell(int descriptor, std::function<void()> on_ring)
    : descriptor_(descriptor), on_ring_(std::move(on_ring)) {}

Doorbell::~Doorbell() { close(descriptor_); }

void Doorbell::Ring() const {
  const std::uint64_t one = 1;
  // The counter holds rings up to 2^64 - 2: a write can fail only when a ring is waiting already.
  [[maybe_unused]] const ssize_t written = write(descriptor_, &one, sizeof one);
}

short Doorbell::WaitEvents() const { return POLLIN; }

void Doorbell::Attend(short /*revents*/, TimePoint /*now*/) {
  std::uint64_t rings = 0;
  // A wait may look at what it watches without an event: only a ring taken runs the answer.
  if (read(descriptor_, &rings, sizeof rings) != sizeof rings) return;
  if (on_ring_) on_ring_();
}

}  // namespace waiting

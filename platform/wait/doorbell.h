#pragma once
// A way into a wait from another thread: one thread rings, and the wait that watches the bell
// wakes and runs what the bell was made to do, on its own thread. A thread that runs lines of its
// own in a wait of its own is asked to end this way, and tells the thread that started it that it
// is done; nothing else passes between their waits.

#include <functional>
#include <memory>
#include <optional>

#include "platform/wait/clock.h"
#include "platform/wait/watched.h"

namespace waiting {

class Doorbell final : public Watched {
 public:
  // `on_ring` runs in the watching wait, once for any number of rings since it last ran. nullptr
  // when the process can make no more descriptors; errno says why.
  static std::unique_ptr<Doorbell> Make(std::function<void()> on_ring = {});
  ~Doorbell() override;
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

  // From any thread, and from a signal handler: the watching wait wakes, now or at its next
  // sleep.
  void Ring() const;

  int WaitDescriptor() const override { return descriptor_; }
  short WaitEvents() const override;
  std::optional<TimePoint> NextWakeTime() const override { return std::nullopt; }
  void Attend(short revents, TimePoint now) override;

 private:
  Doorbell(int descriptor, std::function<void()> on_ring);

  int descriptor_;
  std::function<void()> on_ring_;
};

}  // namespace waiting

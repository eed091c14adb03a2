#pragma once
// A window's message queue: calls sent from another thread run on the thread
// that owns the window, one at a time, while the sender waits for the result.
// Once the window is gone a send returns its fallback at once, so a worker
// never blocks on a dialog that has closed.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ui {

class MessageQueue {
 public:
  // The calling thread becomes the owner.
  MessageQueue();
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // Runs call on the owner thread and returns its result; called on the
  // owner thread it runs at once. After Close, returns fallback unrun.
  intptr_t Send(std::function<intptr_t()> call, intptr_t fallback = 0);

  // Runs every waiting call; waits up to timeout_ms for the first one.
  // Returns the number of calls run. Owner thread only.
  int Pump(int timeout_ms);

  // Wakes the owner's Pump without a call (for example when a worker ends).
  void Wake();

  // Refuses every later send and releases every waiting sender with its
  // fallback. Idempotent.
  void Close();
  bool IsClosed() const;
  bool IsOwnerThread() const;

 private:
  struct Pending {
    std::function<intptr_t()> call;
    intptr_t result = 0;
    bool done = false;
  };
  mutable std::mutex mutex_;
  std::condition_variable owner_cv_;
  std::condition_variable sender_cv_;
  std::deque<std::shared_ptr<Pending>> queue_;
  bool closed_ = false;
  bool woken_ = false;
  std::thread::id owner_;
};

}  // namespace ui

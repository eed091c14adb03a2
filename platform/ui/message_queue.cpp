/*
 * Hands calls from other threads to the owner thread and carries their results back. Send queues
 * an entry and sleeps until Pump, run by the owner, has marked it done or Close has released it.
 * One mutex guards the queue and its flags.
 */
#include "platform/ui/message_queue.h"

#include <chrono>

namespace ui {

MessageQueue::MessageQueue() : owner_(std::this_thread::get_id()) {}

MessageQueue::~MessageQueue() { Close(); }

bool MessageQueue::IsOwnerThread() const { return std::this_thread::get_id() == owner_; }

intptr_t MessageQueue::Send(std::function<intptr_t()> call, intptr_t fallback) {
  if (IsOwnerThread()) {
    if (IsClosed()) return fallback;
    return call();
  }
  // Shared ownership keeps the entry alive for Pump if Close releases the sender while the call is
  // running.
  auto pending = std::make_shared<Pending>();
  pending->call = std::move(call);
  std::unique_lock lock(mutex_);
  if (closed_) return fallback;
  queue_.push_back(pending);
  owner_cv_.notify_all();
  sender_cv_.wait(lock, [&] { return pending->done || closed_; });
  return pending->done ? pending->result : fallback;
}

int MessageQueue::Pump(int timeout_ms) {
  int ran = 0;
  std::unique_lock lock(mutex_);
  if (queue_.empty() && !woken_ && timeout_ms > 0) {
    owner_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                       [&] { return !queue_.empty() || woken_ || closed_; });
  }
  woken_ = false;
  while (!queue_.empty() && !closed_) {
    auto pending = queue_.front();
    queue_.pop_front();
    // The call runs unlocked, since it may itself use Send or Close, which take this same
    // non-recursive mutex.
    lock.unlock();
    intptr_t result = pending->call();
    lock.lock();
    pending->result = result;
    pending->done = true;
    sender_cv_.notify_all();
    ++ran;
  }
  return ran;
}

void MessageQueue::Wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  owner_cv_.notify_all();
}

void MessageQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  queue_.clear();
  sender_cv_.notify_all();
  owner_cv_.notify_all();
}

bool MessageQueue::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace ui

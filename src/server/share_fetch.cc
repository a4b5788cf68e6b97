/*
 * Turns a download that the fetch pushes into a body that the reader pulls. A jthread runs the
 * fetch, and its receiver stores the head and queues body pieces under one mutex, while Read takes
 * pieces off the queue on the reader's thread. One condition variable wakes both sides on any
 * change: a head, a piece added or taken, the end, or a stop. The receiver blocks once kAhead
 * bytes are queued, so the queue can exceed that by at most one piece.
 */
#include "server/share_fetch.h"

#include <algorithm>
#include <cstring>

#include "server/share_out_host.h"

namespace server {
namespace {

// The most the relay may run ahead of the host.
constexpr size_t kAhead = 1 << 20;

const base::Error kClosed("the share was closed");

}  // namespace

class ShareFetch::Receiver : public ostrel::AnswerReceiver {
 public:
  explicit Receiver(ShareFetch& f) : f_(f) {}
  base::Error Head(const ostrel::AnswerHead& head) override {
    std::lock_guard lock(f_.mu_);
    f_.head_ = head;
    f_.changed_.notify_all();
    return {};
  }
  base::Error Body(std::string_view piece) override {
    std::unique_lock lock(f_.mu_);
    // A piece is accepted whenever less than kAhead is queued. On a stop, returning kClosed lets
    // the fetch end instead of waiting forever for room.
    f_.changed_.wait(lock, [&] { return f_.buffered_ < kAhead || f_.stop_.stop_requested(); });
    if (f_.stop_.stop_requested()) return kClosed;
    f_.pieces_.emplace_back(piece);
    f_.buffered_ += piece.size();
    f_.changed_.notify_all();
    return {};
  }

 private:
  ShareFetch& f_;
};

ShareFetch::ShareFetch(std::stop_token stop, Fetch fetch)
    : linked_(std::move(stop), [this] {
        stop_.request_stop();
        std::lock_guard lock(mu_);
        changed_.notify_all();
      }),
      receiver_(std::make_unique<Receiver>(*this)),
      task_([this, fetch = std::move(fetch)] {
        // stop_ and receiver_ are declared before task_, so both exist when this thread starts.
        // The fetch's error, or none, becomes the end that Head and Read see.
        finish(fetch(base::Context(stop_.get_token()), *receiver_));
      }) {}

ShareFetch::~ShareFetch() {
  // The stop is requested before the join so that a Body waiting for room wakes and returns, and
  // the join then waits only for the fetch to return.
  stop_.request_stop();
  {
    std::lock_guard lock(mu_);
    changed_.notify_all();
  }
  task_.join();
}

void ShareFetch::finish(base::Error e) {
  std::lock_guard lock(mu_);
  done_ = true;
  result_ = std::move(e);
  changed_.notify_all();
}

base::Result<ostrel::AnswerHead> ShareFetch::Head() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return head_.has_value() || done_; });
  if (head_) return *head_;
  // A fetch that ended with neither a head nor an error still fails Head, with a message of its
  // own.
  return base::Fail(result_ ? result_ : base::Error("the answer had no head"));
}

base::Result<size_t> ShareFetch::Read(char* out, size_t n) {
  // The lock is taken only once the current piece is used up. current_ and at_ are touched only on
  // the reading side.
  if (at_ == current_.size()) {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return !pieces_.empty() || done_; });
    if (pieces_.empty()) {
      // Pieces queued before the end are read out first. Only after them does a failed fetch show
      // as kStreamBroke with its cause, and a clean end as 0.
      if (result_) return base::Fail(base::Error::Annotate(kStreamBroke, result_.Text()));
      return 0;
    }
    current_ = std::move(pieces_.front());
    pieces_.pop_front();
    buffered_ -= current_.size();
    at_ = 0;
    // This wakes a receiver waiting for room now that buffered_ has shrunk.
    changed_.notify_all();
  }
  size_t k = std::min(n, current_.size() - at_);
  std::memcpy(out, current_.data() + at_, k);
  at_ += k;
  return k;
}

std::string ShareFetch::ReadUpTo(size_t limit) {
  std::string out(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    auto k = Read(out.data() + got, limit - got);
    // An error and the end both stop the loop, so what came before a break is kept. With limit 100
    // and two 60-byte pieces, the reads give 60 and then 40.
    if (!k || *k == 0) break;
    got += *k;
  }
  out.resize(got);
  return out;
}

}  // namespace server

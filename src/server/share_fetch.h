// A download from the Ostrel server turned into a body that the share-out host reads at its
// own pace: the relay pushes the answer from a task of its own into a small buffer, and the
// host pulls from it. A read error other than the end is the stream error kStreamBroke with
// the cause attached ("the appliance's stream broke: <cause>"), so that a broken download
// is told apart from a failure of the host. Closing (destroying) the body stops the
// download and waits for its task.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "base/context.h"
#include "base/error.h"
#include "ostrel/transport.h"
#include "share/body.h"

namespace server {

class ShareFetch : public share::Body {
 public:
  // Runs fetch(ctx, receiver) in a task of its own; ctx stops with stop or with the body.
  using Fetch = std::function<base::Error(const base::Context&, ostrel::AnswerReceiver&)>;
  ShareFetch(std::stop_token stop, Fetch fetch);
  ~ShareFetch() override;
  ShareFetch(const ShareFetch&) = delete;
  ShareFetch& operator=(const ShareFetch&) = delete;

  // The answer's head once it has come, or the error that ended the fetch before it.
  base::Result<ostrel::AnswerHead> Head();
  base::Result<size_t> Read(char* out, size_t n) override;
  // At most limit bytes of the body, for a refusal's words.
  std::string ReadUpTo(size_t limit);

 private:
  class Receiver;
  void finish(base::Error e);

  std::mutex mu_;
  std::condition_variable changed_;
  std::optional<ostrel::AnswerHead> head_;
  std::deque<std::string> pieces_;
  size_t buffered_ = 0;
  bool done_ = false;
  base::Error result_;
  std::string current_;
  size_t at_ = 0;

  std::stop_source stop_;
  std::stop_callback<std::function<void()>> linked_;
  std::unique_ptr<Receiver> receiver_;
  std::jthread task_;
};

}  // namespace server

/*
 * Runs one libcurl transfer against the local server, and both callbacks share a State kept on the
 * stack for the length of the call. The write callback counts and hashes every byte of the answer
 * and keeps only its opening bytes. The read callback produces the upload from the fake's pattern
 * at the current offset, so no upload is held in memory.
 */
#include "server/stream_test_client.h"

#include <algorithm>

#include <curl/curl.h>

#include "tests/fakes/ostrel/file_pattern.h"

namespace server::testing {

Transfer stream(uint16_t port, const std::string& token, const Send& send) {
  struct State {
    Transfer out;
    fakes::Sha256 hash;
    uint64_t sent = 0;
    const Send* send = nullptr;
  } s;
  s.send = &send;
  CURL* c = curl_easy_init();
  std::string url = "http://127.0.0.1:" + std::to_string(port) + send.target;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
  headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
  if (!send.host.empty()) headers = curl_slist_append(headers, ("Host: " + send.host).c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &s);
  curl_easy_setopt(
      c, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* arg) -> size_t {
        auto* st = static_cast<State*>(arg);
        st->out.size += n;
        st->hash.add({data, n});
        if (st->out.body.size() < 4096) st->out.body.append(data, std::min<size_t>(n, 4096));
        // A write callback returning less than it was given makes curl abort: with stopAfter 1000
        // and a 16384-byte chunk, size reaches 16384 ≥ 1000 on the first chunk and the transfer
        // ends.
        return st->send->stopAfter > 0 && st->out.size >= st->send->stopAfter ? 0 : n;
      });
  if (send.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                     send.declared ? static_cast<curl_off_t>(send.upload) : curl_off_t{-1});
    curl_easy_setopt(c, CURLOPT_READDATA, &s);
    curl_easy_setopt(
        c, CURLOPT_READFUNCTION, +[](char* out, size_t, size_t n, void* arg) -> size_t {
          auto* st = static_cast<State*>(arg);
          // k is the smaller of the buffer's room and the bytes still due; once all are sent it is
          // 0, which ends the upload.
          auto k = static_cast<size_t>(std::min<uint64_t>(n, st->send->upload - st->sent));
          fakes::fillPattern(out, k, st->sent);
          st->sent += k;
          return k;
        });
  }
  curl_easy_perform(c);
  // The result of perform is not checked; with no answer at all the status stays 0.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &s.out.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  s.out.hash = s.hash.hex();
  return s.out;
}

}  // namespace server::testing

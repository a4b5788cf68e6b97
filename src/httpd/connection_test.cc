/*
 * Drives a real server over loopback sockets with raw HTTP bytes and checks the replies byte for
 * byte: keep-alive and pipelining, chunked and cut-short replies, 100-continue, the 400, 431, 414
 * and 501 refusals, handler exceptions and client hang-ups. RawExchange writes the given bytes on
 * a fresh connection and returns what comes back, and BodyOf takes the body out of a reply.
 * TestServer takes the handler and, in some tests, a per-request choice and limits. As
 * HeadKeepsTheHandlersFieldsInOrder uses it, that choice returns false to run the handler on the
 * loop and true to run it on the pool.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "base/file.h"

#include "httpd/listener.h"
#include "httpd/mux.h"
#include "httpd/test_client.h"

namespace httpd {
namespace {

using testing::BodyOf;
using testing::RawExchange;
using testing::TestServer;

// Echoes the method, path, query and body, reading the body in small pieces.
void Echo(ResponseWriter& w, Request& r) {
  std::string body;
  // Seven bytes per read makes bodies arrive in pieces: "hello world" (11 bytes) comes as 7 then
  // 4, and the chunked "abcde" crosses chunk boundaries.
  char buf[7];
  for (;;) {
    auto n = r.ReadBody(buf, sizeof buf);
    // No value means the read failed and 0 means the body has ended; either ends the copy.
    if (!n || *n == 0) break;
    body.append(buf, *n);
  }
  w.Header().set("Content-Type", "text/plain");
  w.Write(r.Method() + " " + r.Path() + " " + r.Query("q").value_or("-") + " " + body);
  // Only /local appends the address; other paths write an empty string, so their bodies keep the
  // four-field form.
  w.Write(r.Path() == "/local" ? " " + r.LocalAddr() : "");
}

TEST(Connection, KeepAliveCarriesSeveralRequests) {
  TestServer server(Echo);
  std::string reply = RawExchange(server.Port(),
                                  "GET /a%20b?q=x+y HTTP/1.1\r\nHost: h\r\n\r\n"
                                  "POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 11\r\n\r\nhello world"
                                  "POST /c HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n"
                                  "Connection: close\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
  // The first body is "GET /a b x y " with a trailing space for the empty body: 3+1+4+1+3+1 = 13
  // bytes. Both %20 in the path and '+' in the query decode to spaces.
  EXPECT_NE(reply.find("Content-Length: 13\r\n"), std::string::npos) << reply;
  // The next status line follows the 13-byte body directly, so the keep-alive reply carries no
  // stray bytes.
  EXPECT_NE(reply.find("\r\n\r\nGET /a b x y HTTP/1.1 200 OK"), std::string::npos) << reply;
  EXPECT_NE(reply.find("\r\n\r\nPOST /p - hello world"), std::string::npos) << reply;
  EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos) << reply;
  // The chunked pieces "abc" and "de" are joined, and this reply, asked to close, is the last
  // thing on the stream.
  EXPECT_TRUE(reply.ends_with("\r\n\r\nPOST /c - abcde")) << reply;
}

TEST(Connection, RequestKnowsItsLocalAddress) {
  TestServer server(Echo);
  std::string reply = RawExchange(server.Port(), "GET /local HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  // The local address is the loopback address the test dialed, joined to the server's own port.
  EXPECT_TRUE(reply.ends_with(" 127.0.0.1:" + std::to_string(server.Port()))) << reply;
}

TEST(Connection, LargeOrFlushedRepliesAreChunked) {
  TestServer server([](ResponseWriter& w, Request&) {
    w.Write("first");
    w.Flush();
    w.Write(std::string(100000, 'x'));
  });
  std::string reply = RawExchange(server.Port(), "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_NE(reply.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  // The flushed "first" goes out as its own 5-byte chunk, and the next write goes as one chunk of
  // 0x186a0 = 100000 bytes.
  EXPECT_NE(reply.find("\r\n\r\n5\r\nfirst\r\n186a0\r\nxxx"), std::string::npos);
  // The zero-length last chunk marks this body as whole.
  EXPECT_TRUE(reply.ends_with("xxx\r\n0\r\n\r\n"));
}

// A reply cut short never looks whole, whether or not part of it had gone out: its body
// lacks the last chunk, and the connection closes before the next request.
TEST(Connection, AnAbortedReplyNeverLooksWhole) {
  TestServer server([](ResponseWriter& w, Request& r) {
    w.Write(r.Path() == "/large" ? std::string(100000, 'x') : std::string("part"));
    w.Abort();
  });
  for (const std::string path : {"/small", "/large"}) {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: h\r\n\r\n";
    // The same request is sent twice on one connection, so a second status line would show that
    // the connection went on after the abort.
    std::string reply = RawExchange(server.Port(), request + request);
    EXPECT_NE(reply.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << path;
    // Searching from offset 1 skips the first status line.
    EXPECT_EQ(reply.find("HTTP/1.1", 1), std::string::npos) << "one reply only: " << path;
    // Each reply ends with chunk data and its CRLF but no "0" chunk. For /large the whole
    // 100000-byte chunk had gone out before the cut.
    EXPECT_TRUE(reply.ends_with(path == "/large" ? "xxx\r\n" : "part\r\n")) << path;
  }
}

TEST(Connection, ExpectContinueIsAnsweredOnFirstRead) {
  TestServer server(Echo);
  std::string reply = RawExchange(server.Port(),
                                  "PUT /e HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n"
                                  "Content-Length: 2\r\nConnection: close\r\n\r\nok");
  // The interim 100 Continue goes out before the body is read, and the final reply follows it
  // directly.
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n")) << reply;
  // The offset 25 is the length of "HTTP/1.1 100 Continue\r\n\r\n" (9 + 4 + 8 + 4).
  EXPECT_EQ(BodyOf(reply.substr(25)), "PUT /e - ok");
}

TEST(Connection, UnreadLargeBodyClosesConnection) {
  TestServer server([](ResponseWriter& w, Request&) { w.Write("ignored body"); });
  // A 300 KiB (307200-byte) body that the handler never reads.
  std::string big(size_t{300} * 1024, 'b');
  std::string reply = RawExchange(server.Port(), "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                                                     std::to_string(big.size()) + "\r\n\r\n" + big +
                                                     "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_NE(reply.find("Connection: close"), std::string::npos);
  // The server closes rather than reading past the unread body, so the pipelined GET after it gets
  // no reply.
  EXPECT_EQ(reply.find("HTTP/1.1", 1), std::string::npos) << "the second request is not served";
}

TEST(Connection, MalformedRequestsGet400) {
  TestServer server(Echo);
  // The cases are: no request line, the bad escape %zz, HTTP/1.1 without Host, and a target not
  // starting with '/'.
  for (const char* bad : {"GARBAGE\r\n\r\n", "GET /%zz HTTP/1.1\r\nHost: h\r\n\r\n",
                          "GET / HTTP/1.1\r\n\r\n", "GET nopath HTTP/1.1\r\nHost: h\r\n\r\n"}) {
    std::string reply = RawExchange(server.Port(), bad);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 400 Bad Request\r\n")) << bad << "\n" << reply;
  }
}

TEST(Connection, HandlerLearnsThatThePeerHungUp) {
  std::promise<bool> stopped;
  TestServer server([&](ResponseWriter&, Request& r) {
    // Waits for the stop request, with a deadline so a fault fails instead of hanging.
    for (int i = 0; i < 500 && !r.StopToken().stop_requested(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stopped.set_value(r.StopToken().stop_requested());
  });
  int fd = testing::Dial(server.Port());
  ASSERT_GE(fd, 0);
  std::string request = "GET /slow HTTP/1.1\r\nHost: h\r\n\r\n";
  ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  // The client closes right after the head without reading; the server has to turn this into a
  // stop request for the running handler.
  close(fd);
  // Blocks until the handler reports whether it saw the stop.
  EXPECT_TRUE(stopped.get_future().get());
}

TEST(Connection, PipelinedRequestIsNoHangUp) {
  std::vector<bool> seen;
  TestServer server([&](ResponseWriter& w, Request& r) {
    // While the first handler sleeps, the second pipelined request is already waiting on the
    // socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen.push_back(r.StopToken().stop_requested());
    w.Write("ok");
  });
  RawExchange(server.Port(), "GET /a HTTP/1.1\r\nHost: h\r\n\r\nGET /b HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  // Bytes of a pipelined request waiting on the socket must not be taken for a hang-up, so neither
  // handler sees a stop.
  EXPECT_EQ(seen, (std::vector<bool>{false, false}));
}

// Heads and targets that once ended the whole process. Each is answered, and the server
// goes on serving.
TEST(Connection, OversizeInputIsRefusedAndServingGoesOn) {
  Mux mux;
  mux.Handle("/", [](ResponseWriter& w, Request& r) {
    // Replying 401 without reading leaves the chunked body, and with it the trailer, on the
    // socket.
    if (r.Method() == "POST") return Error(w, "unauthorized", 401);  // leaves the body unread
    w.Write("ok");
  });
  TestServer server([&](ResponseWriter& w, Request& r) { mux.Serve(w, r); });
  std::string big(70000, 'a');
  std::string ranges = "bytes=0-0";
  while (ranges.size() < 70000) ranges += ",1-1";
  // Header values, header names and Range lists of 70000 bytes each draw 431. The oversized
  // trailer of the chunked POST lies in the body the handler never reads, so its 401 comes back. A
  // long query on /x is served, while on //x it draws 414.
  struct Case {
    std::string request;
    std::string statusLine;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + big + "\r\n\r\n", "HTTP/1.1 431 "},
      {"GET / HTTP/1.1\r\nHost: h\r\nX-" + big + ": v\r\n\r\n", "HTTP/1.1 431 "},
      {"GET / HTTP/1.1\r\nHost: h\r\nRange: " + ranges + "\r\n\r\n", "HTTP/1.1 431 "},
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\nX-T: " + big +
           "\r\n\r\n",
       "HTTP/1.1 401 "},
      {"GET /x?" + big + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 "},
      // The clean-up redirect would copy the whole query into Location.
      {"GET //x?" + big + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", "HTTP/1.1 414 "},
  };
  for (const auto& c : cases) {
    std::string reply = RawExchange(server.Port(), c.request);
    EXPECT_TRUE(reply.starts_with(c.statusLine)) << c.request.substr(0, 40) << "\n" << reply.substr(0, 200);
    // After each case a fresh connection must still get "ok", which shows the server goes on
    // serving.
    EXPECT_EQ(BodyOf(RawExchange(server.Port(), "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n")), "ok");
  }
}

TEST(Connection, HostAndTransferCodingAreCheckedAsGoDoes) {
  TestServer server(Echo);
  struct Case {
    std::string headers;
    std::string reply;
  } cases[] = {
      {"Host: h\r\nHost: h\r\n",
       "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
       "400 Bad Request: too many Host headers"},
      {"Host: h\r\nTransfer-Encoding: gzip, chunked\r\n",
       "HTTP/1.1 501 Not Implemented\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
       "unsupported transfer encoding: \"gzip, chunked\""},
      {"Host: h\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
       "HTTP/1.1 501 Not Implemented\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
       "too many transfer encodings: [\"gzip\" \"chunked\"]"},
  };
  for (const auto& c : cases) {
    // Each request ends with "0\r\n\r\n", an empty chunked body. Comparing the whole reply pins
    // down the status, the field order and the text.
    EXPECT_EQ(RawExchange(server.Port(), "POST / HTTP/1.1\r\n" + c.headers + "\r\n0\r\n\r\n"), c.reply);
  }
}

TEST(Connection, AHandlerThatThrowsEndsOnlyItsRequest) {
  TestServer server([](ResponseWriter& w, Request& r) {
    if (r.Path() == "/late") {
      w.Write("partial");
      w.Flush();
    }
    if (r.Path() != "/fine") throw std::runtime_error("boom");
    w.Write("fine");
  });
  // A throw before any output gives a whole 500 reply that closes the connection.
  EXPECT_EQ(RawExchange(server.Port(), "GET /early HTTP/1.1\r\nHost: h\r\n\r\n"),
            "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Connection: close\r\n\r\n500 Internal Server Error");
  std::string late = RawExchange(server.Port(), "GET /late HTTP/1.1\r\nHost: h\r\n\r\n");
  // Once the flush has sent the head, a throw can only cut the chunked body; 7 is the length of
  // "partial".
  EXPECT_TRUE(late.ends_with("\r\n\r\n7\r\npartial\r\n")) << late;  // cut short: no last chunk
  // A later connection is still served normally.
  EXPECT_EQ(BodyOf(RawExchange(server.Port(), "GET /fine HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n")),
            "fine");
}

// The head is the handler's fields in their order, then the length, then "Connection:
// close" in place of the handler's own Connection field; on the loop as on the pool.
TEST(Connection, HeadKeepsTheHandlersFieldsInOrder) {
  // The same handler runs once on the loop and once on the pool, and both must give identical
  // bytes.
  for (bool onLoop : {true, false}) {
    TestServer server(
        [](ResponseWriter& w, Request&) {
          w.Header().set("X-A", "1");
          w.Header().set("Date", "Thu, 01 Jan 2026 00:00:00 GMT");
          w.Header().set("Connection", "keep-alive");
          w.Write("hi");
        },
        [onLoop](const Request&) { return !onLoop; });
    // The handler's "Connection: keep-alive" gives way to "Connection: close", and
    // "Content-Length: 2" comes after the handler's two fields.
    EXPECT_EQ(RawExchange(server.Port(), "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"),
              "HTTP/1.1 200 OK\r\nX-A: 1\r\nDate: Thu, 01 Jan 2026 00:00:00 GMT\r\nContent-Length: 2\r\n"
              "Connection: close\r\n\r\nhi")
        << "on the loop: " << onLoop;
  }
}

// On one loop: a reply far larger than the socket takes at once goes out whole to a client
// that reads late, pipelined requests are answered in order, and a connection that sent
// half a head meanwhile keeps it until the rest comes.
TEST(Connection, LoopRepliesOfAnySizeAndInterleavedHeads) {
  ServerLimits limits;
  // With one loop, all three connections share a single thread, so a blocked write or a half head
  // could stall the others.
  limits.loops = 1;
  // 8 << 20 = 8388608 bytes, which is 0x800000, the chunk size the test looks for below.
  std::string big(size_t{8} << 20, 'x');
  // Every 4096th byte becomes a letter, so a piece sent twice, dropped or out of order changes the
  // body being compared.
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + (i / 4096) % 26);
  TestServer server([&](ResponseWriter& w, Request& r) { w.Write(r.Path() == "/big" ? big : "small"); },
                    [](const Request&) { return false; }, limits);
  int half = testing::Dial(server.Port());
  ASSERT_GE(half, 0);
  // This half head waits on the same loop while the other connection is served.
  base::WriteAll(half, "GET /small HTTP/1.1\r\nHo");
  int fd = testing::Dial(server.Port());
  ASSERT_GE(fd, 0);
  base::WriteAll(fd, "GET /small HTTP/1.1\r\nHost: h\r\n\r\nGET /big HTTP/1.1\r\nHost: h\r\n\r\n"
                     "GET /small HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  // The pause lets the big reply fill the socket buffer before the client reads anything.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the big reply fills the socket
  std::string reply;
  char buf[65536];
  // Reads to end of stream, which comes after the last reply asks to close.
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) reply.append(buf, static_cast<size_t>(n));
  close(fd);
  size_t first = reply.find("\r\n\r\nsmall");
  EXPECT_NE(first, std::string::npos);
  // The big body is streamed as one chunk, and the last reply follows it.
  EXPECT_NE(reply.find("\r\n\r\n800000\r\n" + big + "\r\n0\r\n\r\nHTTP/1.1 200 OK", first), std::string::npos);
  EXPECT_TRUE(reply.ends_with("Connection: close\r\n\r\nsmall"));
  // Sending the rest of the head now shows that the half head was kept.
  base::WriteAll(half, "st: h\r\nConnection: close\r\n\r\n");
  std::string rest;
  for (ssize_t n; (n = read(half, buf, sizeof buf)) > 0;) rest.append(buf, static_cast<size_t>(n));
  close(half);
  EXPECT_EQ(BodyOf(rest), "small");
}

TEST(Listener, FixedPortTakenFailsAndSystemPortWorks) {
  auto first = Listener::Listen("127.0.0.1", 0);
  ASSERT_TRUE(first);
  // Binding again to the port the first listener took must fail.
  auto again = Listener::Listen("127.0.0.1", (*first)->Port());
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().Text().find("address already in use"), std::string::npos) << again.error().Text();
}

}  // namespace
}  // namespace httpd

/*
 * Opens an rtnetlink socket subscribed to link and IPv4 address groups, together with an eventfd
 * used as a stop flag, and starts a thread that polls both. Each time the socket wakes the thread,
 * it drains every pending datagram, checks each message's interface name against iface_, and calls
 * changed_ at most once for the whole batch. The destructor writes the eventfd, joins the thread
 * and only then closes both descriptors, so the thread is never left polling a closed descriptor.
 */
#include "vpn/link_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace vpn {
namespace {

// The text of a string attribute, without its terminating zero.
std::string_view attrText(const rtattr* a) {
  // RTA_PAYLOAD counts the terminating zero; cutting at the first zero drops it, and a payload
  // with no zero is kept whole.
  std::string_view text(static_cast<const char*>(RTA_DATA(a)), RTA_PAYLOAD(a));
  return text.substr(0, text.find('\0'));
}

// The named string attribute of a message whose fixed header is headerLen bytes.
std::string_view findName(const nlmsghdr* h, size_t headerLen, unsigned short type) {
  // Attributes begin after the header, padded to NLMSG_ALIGN. left is the message length minus
  // that header, so RTA_OK stops at the end of the message. When the attribute is missing the name
  // is empty, which never equals the interface name.
  const auto* a = reinterpret_cast<const rtattr*>(static_cast<const char*>(NLMSG_DATA(h)) +
                                                  NLMSG_ALIGN(headerLen));
  int left = static_cast<int>(h->nlmsg_len) - static_cast<int>(NLMSG_LENGTH(headerLen));
  for (; RTA_OK(a, left); a = RTA_NEXT(a, left)) {
    if (a->rta_type == type) return attrText(a);
  }
  return {};
}

// NLMSG_OK, with the comparison of the header's unsigned length and the signed rest made
// explicit (the rest goes negative after a last, unaligned message).
bool wholeMessage(const nlmsghdr* h, int left) {
  // For example, with left 20 and a header that claims 32 bytes, the message is incomplete, so the
  // result is false.
  return left >= static_cast<int>(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) &&
         h->nlmsg_len <= static_cast<unsigned>(left);
}

}  // namespace

base::Result<std::unique_ptr<LinkWatch>> LinkWatch::Open(const std::string& iface,
                                                         std::function<void()> changed) {
  // SOCK_NONBLOCK lets the drain loop in run end when the socket has nothing more to read.
  int sock = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (sock < 0) return base::Fail(base::SystemError("netlink socket", errno));
  sockaddr_nl addr{};
  addr.nl_family = AF_NETLINK;
  // Only link changes and IPv4 address changes are subscribed to; IPv6 address events never
  // arrive.
  addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
  if (bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // errno is saved before close, because close could overwrite it.
    const int err = errno;
    close(sock);
    return base::Fail(base::SystemError("netlink bind", err));
  }
  // The counter starts at 0, so poll sees the descriptor as readable only after the destructor
  // writes to it.
  int stop = eventfd(0, EFD_CLOEXEC);
  if (stop < 0) {
    const int err = errno;
    close(sock);
    return base::Fail(base::SystemError("eventfd", err));
  }
  return std::unique_ptr<LinkWatch>(new LinkWatch(sock, stop, iface, std::move(changed)));
}

LinkWatch::LinkWatch(int sock, int stop, std::string iface, std::function<void()> changed)
    : sock_(sock), stop_(stop), iface_(std::move(iface)), changed_(std::move(changed)),
      thread_([this] { run(); }) {}

LinkWatch::~LinkWatch() {
  const uint64_t one = 1;
  (void)!write(stop_, &one, sizeof one);
  thread_.join();
  close(sock_);
  close(stop_);
}

void LinkWatch::run() {
  pollfd fds[2] = {{sock_, POLLIN, 0}, {stop_, POLLIN, 0}};
  // The alignment lets the first header be read in place by the cast in concernsIface.
  alignas(nlmsghdr) char buf[16384];
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      // Any poll error other than EINTR ends the thread quietly, and changed_ is not called again
      // after that.
      return;
    }
    // The stop request is checked before draining, so events still pending at shutdown are never
    // reported.
    if (fds[1].revents != 0) return;
    bool changed = false;
    for (;;) {
      const ssize_t n = recv(sock_, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      // ENOBUFS means the kernel dropped messages, so a change is assumed and reading continues.
      if (n < 0 && errno == ENOBUFS) {
        changed = true;
        continue;
      }
      // A return of 0, or a failure such as EAGAIN on the now empty socket, ends the drain.
      if (n <= 0) break;
      // Once a change has been seen, short-circuiting skips parsing the remaining datagrams.
      changed = changed || concernsIface(buf, static_cast<size_t>(n));
    }
    if (changed) changed_();
  }
}

bool LinkWatch::concernsIface(const char* data, size_t len) const {
  int left = static_cast<int>(len);
  for (const auto* h = reinterpret_cast<const nlmsghdr*>(data); wholeMessage(h, left);
       h = NLMSG_NEXT(h, left)) {
    std::string_view name;
    switch (h->nlmsg_type) {
      case RTM_NEWLINK:
      case RTM_DELLINK:
        name = findName(h, sizeof(ifinfomsg), IFLA_IFNAME);
        break;
      case RTM_NEWADDR:
      case RTM_DELADDR:
        // An IPv4 address is labelled with its interface's name, or "name:alias".
        name = findName(h, sizeof(ifaddrmsg), IFA_LABEL);
        // A label such as "eth0:1" becomes "eth0".
        name = name.substr(0, name.find(':'));
        break;
      default:
        // Inside the switch, continue moves on to the next message through NLMSG_NEXT.
        continue;
    }
    if (name == iface_) return true;
  }
  return false;
}

}  // namespace vpn

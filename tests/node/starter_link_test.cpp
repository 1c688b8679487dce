// The listener's asks of its node starter and the starter's answers, over a real socket
// pair: the descriptors a node is handed arrive whole, and anything else is refused without
// keeping one.
#include "node/starter_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "node/node_handover.h"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

// Tests the messages between the listener and its node starter over a socket pair that keeps
// message boundaries, so one send is one request or one answer. Requests carry words and open
// descriptors, each with the number it is meant for; answers carry a process id as decimal text.
// Pipes serve as the descriptors handed over, because writing to one shows whether a copy of its
// read end is still open somewhere. Malformed messages are sent by hand, since the sending
// function refuses some of them itself.
struct Link {
  Link() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0); }
  ~Link() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  int listener() const { return fds[0]; }
  int starter() const { return fds[1]; }
  int fds[2] = {-1, -1};
};

/// A pipe whose read end is handed over; written through its write end.
struct HandedPipe {
  HandedPipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
  ~HandedPipe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  /// Whether anything still holds the read end, once the sender's is closed.
  bool readEndHeld() {
    // The sender's own copy has to go first, or the write below would succeed because of it.
    if (fds[0] >= 0) close(fds[0]);
    fds[0] = -1;
    // Writing to a pipe with no reader raises SIGPIPE, which would end the test program; ignored,
    // it lets write fail instead. It stays ignored for the rest of the process.
    signal(SIGPIPE, SIG_IGN);
    return write(fds[1], "x", 1) == 1;
  }
  int fds[2] = {-1, -1};
};

TEST(StarterLink, ARequestCarriesItsWordsAndEachDescriptorToItsNumber) {
  Link link;
  HandedPipe connection, early;
  // The empty last word must arrive as a word of its own, not vanish at the end of the message.
  StartRequest sent{{"12", "2001:db8::5", ""},
                    {{connection.fds[0], handed::kConnection}, {early.fds[0], handed::kEarly}}};
  ASSERT_TRUE(sendStartRequest(link.listener(), sent));
  std::optional<StartRequest> got = receiveStartRequest(link.starter());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->words, sent.words);
  ASSERT_EQ(got->descriptors.size(), 2u);
  EXPECT_EQ(got->descriptors[0].second, handed::kConnection);
  EXPECT_EQ(got->descriptors[1].second, handed::kEarly);
  // Each received descriptor is the same pipe as the one sent, and closed at exec.
  ASSERT_EQ(write(connection.fds[1], "c", 1), 1);
  // The two pipes get different bytes, so descriptors paired with the wrong numbers would show up
  // in the reads.
  ASSERT_EQ(write(early.fds[1], "e", 1), 1);
  char byte = 0;
  EXPECT_EQ(read(got->descriptors[0].first, &byte, 1), 1);
  EXPECT_EQ(byte, 'c');
  EXPECT_EQ(read(got->descriptors[1].first, &byte, 1), 1);
  EXPECT_EQ(byte, 'e');
  // Received descriptors belong to the receiver, so the test closes them itself.
  for (const auto& [fd, number] : got->descriptors) {
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    close(fd);
  }
}

TEST(StarterLink, WhatIsNoRequestIsRefusedAndItsDescriptorsAreNotKept) {
  // A message is a count byte, one byte for each descriptor's number, then words each ended by a
  // NUL. The first case thus names numbers 3 and 9 but brings one descriptor. Its "1" is appended
  // separately because \x091 would be read as a single hex escape.
  struct Case {
    const char* name;
    std::string message;  // sent as it is, with the pipe's read end
    bool withDescriptor;
  } cases[] = {
      {"more descriptors named than sent", std::string("\x02\x03\x09", 3) + "1" + '\0', true},
      {"fewer named than sent", std::string("\x00", 1), true},
      {"a last word without its end", std::string("\x01\x03", 2) + "12", true},
      {"no descriptor at all", std::string("\x01\x03", 2) + "12" + '\0', false},
      {"nothing but the count", std::string("\x01", 1), true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Link link;
    HandedPipe handed;
    // The buffer is used as a cmsghdr, so it needs that type's alignment, and CMSG_SPACE allows
    // for the padding around the descriptor.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part{c.message.data(), c.message.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    if (c.withDescriptor) {
      header.msg_control = control;
      header.msg_controllen = sizeof(control);
      cmsghdr* rights = CMSG_FIRSTHDR(&header);
      rights->cmsg_level = SOL_SOCKET;
      rights->cmsg_type = SCM_RIGHTS;
      rights->cmsg_len = CMSG_LEN(sizeof(int));
      // Copied bytewise, as the data area need not be aligned for an int.
      std::memcpy(CMSG_DATA(rights), &handed.fds[0], sizeof(int));
    }
    ASSERT_EQ(sendmsg(link.listener(), &header, 0), static_cast<ssize_t>(c.message.size()));
    EXPECT_FALSE(receiveStartRequest(link.starter()));
    // Receiving the message opened a second copy of the read end in this process. Refusing the
    // request must close it, or the write inside readEndHeld still finds a reader.
    EXPECT_FALSE(handed.readEndHeld()) << "the starter kept a descriptor of a broken request";
  }
}

TEST(StarterLink, ARequestTheStarterCannotTakeIsNotSent) {
  Link link;
  HandedPipe handed;
  EXPECT_FALSE(sendStartRequest(link.listener(), {{"1"}, {}})) << "no descriptor";
  // The length 3 keeps the NUL in the string. Sent as it is, the word would arrive as two, "a" and
  // "b".
  EXPECT_FALSE(sendStartRequest(link.listener(), {{std::string("a\0b", 3)}, {{handed.fds[0], 3}}}))
      << "a NUL inside a word";
  EXPECT_FALSE(sendStartRequest(link.listener(), {{std::string(5000, 'a')}, {{handed.fds[0], 3}}}))
      << "longer than a request may be";
}

TEST(StarterLink, TheAnswerIsAProcessIdOrMinusOneAndAnythingElseIsNone) {
  // An answer of -1 is a real one, that the fork failed; an empty result means that no usable
  // answer came.
  struct Case {
    const char* name;
    std::optional<std::string> answer;  // none: the starter says nothing
    bool starterGone;
    std::optional<pid_t> read;
  } cases[] = {
      {"a node", "4242", false, 4242},
      {"no node could be forked", "-1", false, -1},
      {"words", "started", false, std::nullopt},
      {"a number and more", "12x", false, std::nullopt},
      {"zero", "0", false, std::nullopt},
      {"silence", std::nullopt, false, std::nullopt},
      {"the starter gone", std::nullopt, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Link link;
    if (c.answer) {
      ASSERT_EQ(send(link.starter(), c.answer->data(), c.answer->size(), 0),
                static_cast<ssize_t>(c.answer->size()));
    }
    if (c.starterGone) {
      close(link.fds[1]);
      link.fds[1] = -1;
    }
    // An answer sent above is already queued, so of these cases only silence uses up the 50 ms.
    EXPECT_EQ(awaitStarted(link.listener(), Clock::now() + 50ms), c.read);
  }
  Link link;
  // Goes through sendStarted, where the cases above wrote the bytes by hand, so that both sides
  // are shown to agree on the form.
  ASSERT_TRUE(sendStarted(link.starter(), 777));
  EXPECT_EQ(awaitStarted(link.listener(), Clock::now() + 10s), 777);
}

}  // namespace
}  // namespace quorvex

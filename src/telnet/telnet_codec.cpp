#include "telnet/telnet_codec.h"

#include <cstring>

#include "telnet/libtelnet_library.h"

namespace quorvex {
namespace {

// What we agree to when the client asks first; the offers below are sent regardless.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},  {-1, 0, 0},
};

// libtelnet 0.21 fills no error code in its warnings; the text is all there is to go by.
constexpr const char* kOverflowWarning = "subnegotiation buffer size limit reached";

}  // namespace

void TelnetCodec::Free::operator()(telnet_t* telnet) const {
  libtelnet()->telnet_free(telnet);
}

TelnetCodec::TelnetCodec(TelnetMode mode) : mode_(mode) {
  // Without the library nothing below is reached: the codec is faulty from the start.
  if (libtelnet(&failure_) == nullptr) return;
  bool proxy = mode_ == TelnetMode::Inherited;  // proxy: parse and frame, never answer
  telnet_.reset(libtelnet()->telnet_init(kOptions, &TelnetCodec::onEvent,
                                         proxy ? TELNET_FLAG_PROXY : 0, this));
  if (!proxy) {
    observer_.reset(
        libtelnet()->telnet_init(kOptions, &TelnetCodec::onObserved, TELNET_FLAG_PROXY, this));
  }
  if (!telnet_ || (!proxy && !observer_)) failure_ = "out of memory for the telnet state";
}

TelnetCodec::~TelnetCodec() = default;

void TelnetCodec::offer() {
  if (mode_ == TelnetMode::Inherited || !telnet_) return;
  const Libtelnet& library = *libtelnet();
  library.telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_ECHO);
  library.telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_SGA);
  library.telnet_negotiate(telnet_.get(), TELNET_DO, TELNET_TELOPT_SGA);
  library.telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_BINARY);
  library.telnet_negotiate(telnet_.get(), TELNET_DO, TELNET_TELOPT_BINARY);
  library.telnet_negotiate(telnet_.get(), TELNET_DO, TELNET_TELOPT_NAWS);
  library.telnet_negotiate(telnet_.get(), TELNET_DO, TELNET_TELOPT_TTYPE);
}

std::string TelnetCodec::decode(std::string_view wire) {
  std::string data;
  if (!failure_.empty()) return data;
  decoded_ = &data;
  if (observer_) libtelnet()->telnet_recv(observer_.get(), wire.data(), wire.size());
  libtelnet()->telnet_recv(telnet_.get(), wire.data(), wire.size());
  decoded_ = nullptr;
  if (!failure_.empty()) data.clear();
  return data;
}

std::string TelnetCodec::encode(std::string_view data) {
  if (!failure_.empty()) return takeQueued();
  bool nvt = mode_ == TelnetMode::Negotiate && !binaryOut_;
  size_t start = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    // NVT: a CR means CR NUL unless an LF follows; one at the very end is bare too, so the
    // client never waits for a byte that may not come.
    if (!nvt || data[i] != '\r' || (i + 1 < data.size() && data[i + 1] == '\n')) continue;
    libtelnet()->telnet_send(telnet_.get(), data.data() + start, i + 1 - start);
    libtelnet()->telnet_send(telnet_.get(), "", 1);
    start = i + 1;
  }
  libtelnet()->telnet_send(telnet_.get(), data.data() + start, data.size() - start);
  return takeQueued();
}

std::string TelnetCodec::takeQueued() {
  std::string out;
  out.swap(queued_);
  return out;
}

WindowSize TelnetCodec::windowSize() const {
  if (columns_ <= 1 || rows_ <= 1) return {};
  return {columns_, rows_};
}

bool TelnetCodec::settled() const {
  if (mode_ == TelnetMode::Inherited) return true;
  const Answers& a = answered_;
  bool all = a.echo && a.sgaOut && a.sgaIn && a.binaryOut && a.binaryIn && a.naws && a.ttype;
  return all && (!nawsAgreed_ || nawsSeen_) && (!ttypeAgreed_ || ttypeSeen_);
}

void TelnetCodec::onEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetCodec*>(self)->handle(*event);
}

void TelnetCodec::onObserved(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetCodec*>(self)->observe(*event);
}

void TelnetCodec::handle(telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      if (!skippingOverflow_) takeData({event.data.buffer, event.data.size});
      break;
    case TELNET_EV_SEND:
      queued_.append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_IAC:
      if (event.iac.cmd == TELNET_SE) skippingOverflow_ = false;
      // A client that sends Ctrl-C as Interrupt Process or Break means what Ctrl-C means.
      if (event.iac.cmd == TELNET_IP || event.iac.cmd == TELNET_BREAK) takeData("\x03");
      break;
    case TELNET_EV_DO:
    case TELNET_EV_DONT: {
      bool on = event.type == TELNET_EV_DO;
      if (event.neg.telopt == TELNET_TELOPT_ECHO) echoing_ = on;
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binaryOut_ = on;
      break;
    }
    case TELNET_EV_WILL:
    case TELNET_EV_WONT: {
      bool on = event.type == TELNET_EV_WILL;
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binaryIn_ = on;
      if (event.neg.telopt == TELNET_TELOPT_NAWS) nawsAgreed_ = on;
      if (event.neg.telopt == TELNET_TELOPT_TTYPE) {
        ttypeAgreed_ = on;
        // Once: a client that answers SEND with its next type would otherwise be asked again.
        if (on && !ttypeAsked_ && mode_ == TelnetMode::Negotiate) {
          ttypeAsked_ = true;
          libtelnet()->telnet_ttype_send(telnet_.get());
        }
      }
      break;
    }
    case TELNET_EV_SUBNEGOTIATION:
      skippingOverflow_ = false;
      if (event.sub.telopt == TELNET_TELOPT_NAWS && event.sub.size == 4) {
        auto byte = [&](int i) { return static_cast<unsigned char>(event.sub.buffer[i]); };
        columns_ = byte(0) << 8 | byte(1);
        rows_ = byte(2) << 8 | byte(3);
        nawsSeen_ = true;
      }
      break;
    case TELNET_EV_TTYPE:
      if (event.ttype.cmd == TELNET_TTYPE_IS) takeTerminalType(event.ttype.name);
      break;
    case TELNET_EV_WARNING:
      // libtelnet gives up on an overlong subnegotiation and passes the rest of it on as
      // data; it is not the caller's typing, so it goes until the subnegotiation's end.
      if (event.error.msg && std::strstr(event.error.msg, kOverflowWarning)) {
        skippingOverflow_ = true;
      }
      break;
    case TELNET_EV_COMPRESS:
      if (event.compress.state) failure_ = "the caller started a compressed stream (never offered)";
      break;
    case TELNET_EV_ERROR:
      if (failure_.empty()) {
        failure_ =
            std::string("telnet protocol error: ") + (event.error.msg ? event.error.msg : "");
      }
      break;
    default:
      break;
  }
}

void TelnetCodec::observe(telnet_event_t& event) {
  unsigned char option = event.neg.telopt;
  switch (event.type) {
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
      if (option == TELNET_TELOPT_ECHO) answered_.echo = true;
      if (option == TELNET_TELOPT_SGA) answered_.sgaOut = true;
      if (option == TELNET_TELOPT_BINARY) answered_.binaryOut = true;
      break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
      if (option == TELNET_TELOPT_SGA) answered_.sgaIn = true;
      if (option == TELNET_TELOPT_BINARY) answered_.binaryIn = true;
      if (option == TELNET_TELOPT_NAWS) answered_.naws = true;
      if (option == TELNET_TELOPT_TTYPE) answered_.ttype = true;
      break;
    default:
      break;  // the observer never sends: SEND events from it are dropped
  }
}

void TelnetCodec::takeData(std::string_view bytes) {
  if (!decoded_ || !failure_.empty()) return;
  bool nvt = mode_ == TelnetMode::Negotiate && !binaryIn_;
  for (char byte : bytes) {
    bool dropped = nvt && crBefore_ && byte == '\0';  // CR NUL is a bare CR
    crBefore_ = byte == '\r';
    if (!dropped) decoded_->push_back(byte);
  }
}

void TelnetCodec::takeTerminalType(const char* name) {
  ttypeSeen_ = true;
  type_.clear();
  for (const char* p = name ? name : ""; *p && type_.size() < kTerminalTypeLimit; ++p) {
    if (*p > ' ' && *p < 0x7f) type_.push_back(*p);
  }
}

}  // namespace quorvex

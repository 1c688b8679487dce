// Inside the web form: the OpenSSL context behind a WebTls. Only src/web includes this.
#pragma once

#include <boost/asio/ssl/context.hpp>

#include "web/web_tls.h"

namespace quorvex {

struct WebTls {
  WebTls() : context(boost::asio::ssl::context::tls_server) {}
  boost::asio::ssl::context context;
};

}  // namespace quorvex

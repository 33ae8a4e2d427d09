// The headers a trading client typically includes beside orvo's.
#pragma once

#include <X11/Xmd.h>  // its own BOOL and BYTE, as unsigned char
#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

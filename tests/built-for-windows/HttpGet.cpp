// http-get URL [PROXY_HOST PROXY_PORT]: one GET with the program's HTTP
// client; prints the body, or the failure's class and message and exits 1.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/http/CurlHttpClient.h"
#include "utils/Exception.h"

int main(int argc, char* argv[]) {
  if (argc != 2 && argc != 4) {
    std::cerr << "usage: http-get URL [PROXY_HOST PROXY_PORT]\n";
    return 2;
  }
  // The bytes as received: no line end turned into CR LF on the way out.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  try {
    tarnwell::CurlHttpClient client;
    if (argc == 4) {
      client.ProxyParams.ProxyServer = argv[2];
      client.ProxyParams.ProxyPort = std::atoi(argv[3]);
    }
    std::cout << client.Get(argv[1]);
    return 0;
  } catch (const tarnwell::Exception& e) {
    std::cout << e.ClassName() << ": " << e.Message();
    return 1;
  }
}

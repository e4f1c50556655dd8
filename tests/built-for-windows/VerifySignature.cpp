// verify-signature KEY SIGNATURE_FILE FILE NAME [ACCEPTED]: the program's
// check of a downloaded file against its minisign signature, on this build's
// cryptography. Prints "accepted TIMESTAMP", or the failure's class and
// message and exits 1.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "dmApplication/FirmwareSignature.h"
#include "utils/Exception.h"

int main(int argc, char* argv[]) {
  if (argc != 5 && argc != 6) {
    std::cerr << "usage: verify-signature KEY SIGNATURE_FILE FILE NAME [ACCEPTED]\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 2;
  }
  const std::string signature{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::optional<std::uint64_t> accepted;
  if (argc == 6) accepted = std::stoull(argv[5]);
  try {
    const std::uint64_t timestamp = tarnwell::VerifyFirmwareSignature(argv[1], signature, argv[3], {argv[4], accepted});
    std::cout << "accepted " << timestamp << std::endl;
    return 0;
  } catch (const tarnwell::Exception& e) {
    std::cout << e.ClassName() << ": " << e.Message() << std::endl;
    return 1;
  }
}

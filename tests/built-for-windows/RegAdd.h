#pragma once

#include <string>
#include <vector>

namespace tarnwell::test {

// Runs the system's reg.exe with arguments ("add", key, "/v", name, ...) and
// waits for it; under wine this is "wine reg". Fails the test when reg fails.
void Reg(const std::vector<std::string>& arguments);

}  // namespace tarnwell::test

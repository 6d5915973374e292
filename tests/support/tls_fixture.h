// The fixture of the tests that talk HTTPS to a fake service: a test certificate authority and a
// server certificate for 127.0.0.1 that it signed, made once for each test suite.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "support/fake_service.h"

namespace fake {

class TlsFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca = std::make_unique<TestCa>("Zuvo Test Root");
    server_cert = std::make_unique<CertifiedKey>(ca->issue_for_localhost());
  }
  static void TearDownTestSuite() {
    server_cert.reset();
    ca.reset();
  }
  inline static std::unique_ptr<TestCa> ca;
  inline static std::unique_ptr<CertifiedKey> server_cert;
};

}  // namespace fake

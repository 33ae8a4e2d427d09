#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "orvo/exceptions.h"
#include "orvo/platform/win32_names.h"
#include "orvo/platform/wincrypt.h"
#include "security/test_pki.h"

namespace {

using Owned = std::unique_ptr<GenericException>;

struct Made {
  const char* what;
  std::function<GenericException*()> make;
  const char* message;
  int code;  // through the root's virtual getErrorCode
  const std::type_info& cloneType;
};

const Made kMade[] = {
    {"generic", [] { return new GenericException("abc", 7); }, "abc", 7, typeid(GenericException)},
    {"generic null text", [] { return new GenericException(nullptr, 5); }, "", 5,
     typeid(GenericException)},
    {"generic empty text", [] { return new GenericException("", 5); }, "", 5,
     typeid(GenericException)},
    {"authentication", [] { return new AuthenticationException("auth", 3); }, "auth", 3,
     typeid(AuthenticationException)},
    {"certificate authentication",
     [] { return new CCertificateAuthenticationException("cert", 9); }, "cert", -1,
     typeid(CCertificateAuthenticationException)},
    {"communication", [] { return new CommunicationException("comm", 4); }, "comm", 4,
     typeid(GenericException)},
    {"ssl communication", [] { return new SSLCommunicationException("ssl", 8, nullptr); }, "ssl",
     -1, typeid(SSLCommunicationException)},
    {"illegal request", [] { return new IllegalRequestException("bad"); }, "bad", -1,
     typeid(GenericException)},
    {"session inactive", [] { return new SessionInactiveException("gone"); }, "ORA-499: gone", -1,
     typeid(GenericException)},
    {"session inactive empty", [] { return new SessionInactiveException(""); }, "ORA-499: ", -1,
     typeid(GenericException)},
    {"session inactive null", [] { return new SessionInactiveException(nullptr); }, "ORA-499: ", -1,
     typeid(GenericException)},
    {"session inactive 2", [] { return new SessionInactiveException2(42, "x"); }, "x", -1,
     typeid(SessionInactiveException2)},
    {"session timeout", [] { return new SessionTimeoutException("late"); }, "late", -1,
     typeid(GenericException)},
    {"ssl host", [] { return new SSLHostException(SSLHostException::SECURE_FLAG_EXPIRED, "host"); },
     "host", -1, typeid(SSLHostException)},
};

TEST(Exceptions, ConstructorsSetMessageAndCode) {
  for (const Made& m : kMade) {
    SCOPED_TRACE(m.what);
    const Owned e(m.make());
    ASSERT_NE(e->getMessage(), nullptr);
    EXPECT_STREQ(e->getMessage(), m.message);
    EXPECT_EQ(e->getErrorCode(), m.code);
  }
}

TEST(Exceptions, OwnFieldsAreKeptApartFromTheErrorCode) {
  CCertificateAuthenticationException cert("m", 9);
  EXPECT_EQ(cert.getCode(), 9);

  SessionInactiveException2 inactive(42, "x");
  const GenericException& asRoot = inactive;
  EXPECT_EQ(inactive.getErrorCode(), 42);  // its own, hiding the root's
  EXPECT_EQ(asRoot.getErrorCode(), -1);

  const auto flags = static_cast<SSLHostException::SecureFlags>(
      SSLHostException::SECURE_FLAG_UNKNOWN_CA | SSLHostException::SECURE_FLAG_WRONG_NAME);
  SSLHostException host(flags, "h");
  EXPECT_EQ(host.GetErrorFlags(), flags);

  SSLCommunicationException ssl("s", 8, nullptr);
  EXPECT_EQ(ssl.getCodeError(), 8);
  EXPECT_EQ(ssl.getServerCertContext(), nullptr);
}

TEST(Exceptions, SetMessageIgnoresEmptyTextAndSurvivesItsOwnText) {
  struct Case {
    const char* what;
    std::function<void(GenericException&)> set;
    const char* expected;
  };
  const Case cases[] = {
      {"null", [](GenericException& e) { e.setMessage(nullptr); }, "abc"},
      {"empty", [](GenericException& e) { e.setMessage(""); }, "abc"},
      {"new text", [](GenericException& e) { e.setMessage("xyz"); }, "xyz"},
      // issue 3: the old message was released before it was copied
      {"own message", [](GenericException& e) { e.setMessage(e.getMessage()); }, "abc"},
      {"tail of own message", [](GenericException& e) { e.setMessage(e.getMessage() + 1); }, "bc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GenericException e("abc", 1);
    c.set(e);
    EXPECT_STREQ(e.getMessage(), c.expected);
  }
  GenericException none(nullptr, 1);
  none.setMessage("now");
  EXPECT_STREQ(none.getMessage(), "now");
}

TEST(Exceptions, CloneKeepsTheClassWhereItOverridesCloneAndOtherwiseGivesTheRoot) {
  for (const Made& m : kMade) {
    SCOPED_TRACE(m.what);
    const Owned e(m.make());
    const Owned copy(e->clone());
    const GenericException& copied = *copy;
    EXPECT_EQ(typeid(copied), m.cloneType);
    if (*m.message != '\0') {
      EXPECT_NE(copy->getMessage(), e->getMessage());  // a copy of its own
    }
    EXPECT_STREQ(copy->getMessage(), m.message);
    EXPECT_EQ(copy->getErrorCode(), m.code);
  }

  CCertificateAuthenticationException cert("m", 9);
  EXPECT_EQ(std::unique_ptr<CCertificateAuthenticationException>(
                dynamic_cast<CCertificateAuthenticationException*>(cert.clone()))
                ->getCode(),
            9);
  SessionInactiveException2 inactive(42, "x");
  std::unique_ptr<SessionInactiveException2> inactiveCopy(
      dynamic_cast<SessionInactiveException2*>(inactive.clone()));
  EXPECT_EQ(inactiveCopy->getErrorCode(), 42);
  EXPECT_STREQ(inactiveCopy->getMessage(), "x");
  SSLHostException host(SSLHostException::SECURE_FLAG_REVOKED, "h");
  const std::unique_ptr<SSLHostException> hostCopy(host.clone());  // covariant
  EXPECT_EQ(hostCopy->GetErrorFlags(), SSLHostException::SECURE_FLAG_REVOKED);
}

TEST(Exceptions, AssignmentKeepsTheTargetMessageWhenTheSourceHasNone) {
  GenericException target("old", 1);
  target = GenericException(nullptr, 2);
  EXPECT_STREQ(target.getMessage(), "old");
  EXPECT_EQ(target.getErrorCode(), 2);
  target = GenericException("new", 3);
  EXPECT_STREQ(target.getMessage(), "new");

  const GenericException& self = target;
  target = self;
  EXPECT_STREQ(target.getMessage(), "new");
  EXPECT_EQ(target.getErrorCode(), 3);

  // The one class that takes exactly the source's message, absence included.
  CCertificateAuthenticationException cert("old", 1);
  cert = CCertificateAuthenticationException(nullptr, 2);
  EXPECT_STREQ(cert.getMessage(), "");
  EXPECT_EQ(cert.getCode(), 2);
  cert = CCertificateAuthenticationException("new", 3);
  const CCertificateAuthenticationException& certSelf = cert;
  cert = certSelf;
  EXPECT_STREQ(cert.getMessage(), "new");
  EXPECT_EQ(cert.getCode(), 3);
}

TEST(Exceptions, AssignmentAndCopyCarryEachClassOwnFields) {
  SessionInactiveException2 inactive(1, "a");
  inactive = SessionInactiveException2(2, nullptr);
  EXPECT_EQ(inactive.getErrorCode(), 2);
  EXPECT_STREQ(inactive.getMessage(), "a");

  SSLHostException host(SSLHostException::SECURE_FLAG_EXPIRED, "a");
  host = SSLHostException(SSLHostException::SECURE_FLAG_OTHER, "b");
  EXPECT_EQ(host.GetErrorFlags(), SSLHostException::SECURE_FLAG_OTHER);
  EXPECT_STREQ(host.getMessage(), "b");

  // Copies and moves do not prefix the message a second time; a move leaves the source intact.
  SessionInactiveException gone("x");
  SessionInactiveException copied(gone);
  SessionInactiveException moved(std::move(gone));
  EXPECT_STREQ(copied.getMessage(), "ORA-499: x");
  EXPECT_STREQ(moved.getMessage(), "ORA-499: x");
  // Reading the source after the move is the point here.
  // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
  EXPECT_STREQ(gone.getMessage(), "ORA-499: x");
  SessionInactiveException target("y");
  target = std::move(moved);
  EXPECT_STREQ(target.getMessage(), "ORA-499: x");

  SessionInactiveException2 second(std::move(inactive));
  EXPECT_EQ(second.getErrorCode(), 2);
}

TEST(Exceptions, ThrownByPointerAndCaughtThroughTheRoot) {
  try {
    throw new SessionTimeoutException("no heartbeat");
  } catch (GenericException* e) {
    const Owned owned(e);
    EXPECT_NE(dynamic_cast<SessionTimeoutException*>(e), nullptr);
    EXPECT_STREQ(e->getMessage(), "no heartbeat");
  }
}

// Every exception and every caller of getServerCertContext gives back exactly one reference;
// LeakSanitizer and AddressSanitizer report any imbalance.
TEST(Exceptions, SslCommunicationCertificateReferencesBalance) {
  const orvo_test::Bytes& der = orvo_test::identity({orvo_test::KeyKind::kEcP256}).certificate;
  PCCERT_CONTEXT cert =
      CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  ASSERT_NE(cert, nullptr);
  auto* original = new SSLCommunicationException("ssl", 8, const_cast<CERT_CONTEXT*>(cert));

  const auto heldBy = [](SSLCommunicationException& e) {
    auto* held = static_cast<PCCERT_CONTEXT>(e.getServerCertContext());
    const DWORD size = held != nullptr ? held->cbCertEncoded : 0;
    CertFreeCertificateContext(held);
    return size;
  };
  const auto derSize = static_cast<DWORD>(der.size());

  SSLCommunicationException copied(*original);
  SSLCommunicationException assigned("other", 1, nullptr);
  assigned = *original;
  const SSLCommunicationException& self = assigned;
  assigned = self;
  std::unique_ptr<GenericException> cloned(original->clone());
  EXPECT_EQ(heldBy(*original), derSize);
  delete original;  // the others hold references of their own

  EXPECT_EQ(heldBy(copied), derSize);
  EXPECT_EQ(heldBy(assigned), derSize);
  EXPECT_EQ(assigned.getCodeError(), 8);
  EXPECT_STREQ(assigned.getMessage(), "ssl");
  auto& clonedSsl = dynamic_cast<SSLCommunicationException&>(*cloned);
  EXPECT_EQ(heldBy(clonedSsl), derSize);
  EXPECT_EQ(clonedSsl.getCodeError(), 8);

  // Assigning a holder without a certificate gives back the old reference.
  copied = SSLCommunicationException("none", 2, nullptr);
  EXPECT_EQ(copied.getServerCertContext(), nullptr);
}

}  // namespace

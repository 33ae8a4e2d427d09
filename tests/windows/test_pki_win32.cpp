// The test PKI of tests/security/test_pki.h for the Windows build under Wine. There is no
// OpenSSL library for the cross compiler, so the host's openssl command does the work, each job
// a shell script (host_shell.h).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

#include "security/test_pki.h"
#include "windows/host_shell.h"

namespace orvo_test {
namespace {

// The file is opened in binary, as text mode on Windows turns CR LF into LF and stops at a 0x1A
// byte, which DER may well hold. A file that cannot be opened throws; an empty one gives empty
// Bytes.
Bytes readFile(const std::string& unixName) {
  std::ifstream in(windowsName(unixName), std::ios::binary);
  if (!in) throw std::runtime_error("test PKI: cannot read " + unixName);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& unixName, const std::string& text) {
  writeTextFile(unixName, text);
}

// The string is built from the whole range, not from a pointer, so zero bytes in a signature do
// not cut it short.
void writeFile(const std::string& unixName, const Bytes& bytes) {
  writeTextFile(unixName, std::string(bytes.begin(), bytes.end()));
}

// Changes ASCII letters alone, whatever the locale: "SHA256" becomes "sha256", the form openssl
// takes as its option -sha256.
std::string lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Shell lines making key file and self-signed certificate file for one request.
std::string makeKeyAndCertificate(KeyKind kind, const std::string& digest, bool pss,
                                  const std::string& name, const std::string& stem) {
  std::string keyOptions;
  switch (kind) {
    case KeyKind::kRsa2048:
      keyOptions = "-algorithm RSA -pkeyopt rsa_keygen_bits:2048";
      break;
    case KeyKind::kEcP256:
      keyOptions = "-algorithm EC -pkeyopt ec_paramgen_curve:P-256";
      break;
    case KeyKind::kEcP384:
      keyOptions = "-algorithm EC -pkeyopt ec_paramgen_curve:P-384";
      break;
    case KeyKind::kEd25519:
      keyOptions = "-algorithm ED25519";
      break;
  }
  // Ed25519 has its hash built in, so it gets no digest option; for an RSA or EC key "SHA256"
  // becomes " -sha256". The leading space separates it from the argument before.
  std::string signing = kind == KeyKind::kEd25519 ? "" : " -" + lowered(digest);
  if (pss) signing += " -sigopt rsa_padding_mode:pss";
  // Ends in "&& " so that pieces can be joined and the first failing command stops the rest; the
  // caller must therefore put a last command behind it. The name is quoted and may hold spaces,
  // while stem is not and must be a plain word.
  return "openssl genpkey " + keyOptions + " -out " + stem +
         ".key && openssl req -new -x509 -key " + stem + ".key -subj '/CN=" + name +
         "' -days 1 -set_serial 0x0102A3B4C5" + signing + " -out " + stem + ".pem && ";
}

}  // namespace

// Collects one "&&" chain of openssl commands, runs it in a folder of its own and reads back the
// DER certificate and the PKCS #12 file. Any failing command leaves a status other than "0", which
// throws with the path of the log.
Identity makeIdentity(const IdentityRequest& request) {
  const std::string folder = jobFolder(ORVO_TEST_PKI_DIR);
  // The password reaches openssl through a file, so its characters need no shell quoting; openssl
  // takes the first line of that file, which the newline ends.
  writeFile(folder + "/password", std::string(request.password) + "\n");
  std::string body =
      makeKeyAndCertificate(request.key, request.certDigest, request.pss, "orvo signer", "own");
  // Must follow the self-signed step, which makes own.key. The last command here writes over
  // own.pem, so the export below picks up the certificate the CA issued. The CA's own certificate
  // does not go into the PKCS #12 file.
  if (request.ecIssuer) {
    // The same key, certified by a P-256 CA instead of itself.
    body += makeKeyAndCertificate(KeyKind::kEcP256, request.certDigest, false, "orvo CA", "ca") +
            "openssl req -new -key own.key -subj '/CN=orvo signer' -out own.csr && "
            "openssl x509 -req -in own.csr -CA ca.pem -CAkey ca.key -days 1 "
            "-set_serial 0x0102A3B4C5 -" +
            lowered(request.certDigest) + " -out own.pem && ";
  }
  std::string others;
  if (request.withOtherCertificate) {
    body += makeKeyAndCertificate(KeyKind::kEcP256, "SHA256", false, "orvo other", "other");
    others = " -certfile other.pem";
  }
  // The last commands carry no trailing "&&": the export's exit status is the body's when all
  // before it went well.
  body +=
      "openssl x509 -in own.pem -outform DER -out own.der && "
      "openssl pkcs12 -export" +
      std::string(request.legacy ? " -legacy" : "") + " -inkey own.key -in own.pem" + others +
      " -name orvo -passout file:password -out own.p12";
  const std::string status = runHostScript(folder, body);
  if (status != "0") throw std::runtime_error("test PKI: openssl failed, see " + folder + "/log");
  Identity identity;
  identity.certificate = readFile(folder + "/own.der");
  identity.pkcs12 = readFile(folder + "/own.p12");
  return identity;
}

namespace {

// Just enough DER to read a SignedData's shape: one element is its tag and its contents.
struct Element {
  // The two pointers reach into the buffer that was parsed and own nothing, so an Element is good
  // only as long as those bytes are.
  unsigned char tag = 0;
  const unsigned char* begin = nullptr;
  const unsigned char* end = nullptr;
};

// On success cursor stands behind the element, ready for its next sibling. On failure cursor and
// out.tag may already have changed, but with fewer than two bytes left both stay as they were.
bool readElement(const unsigned char*& cursor, const unsigned char* end, Element& out) {
  if (end - cursor < 2) return false;
  out.tag = *cursor++;
  std::size_t length = *cursor++;
  // In the long form the low seven bits count the length bytes that follow, highest first: 82 01
  // 0A gives (1 << 8) | 10 = 266. A bare 0x80, the indefinite length, is refused, and so are more
  // than four bytes, which a 32-bit size_t could not hold.
  if (length & 0x80) {
    const std::size_t bytes = length & 0x7F;
    if (bytes == 0 || bytes > 4 || static_cast<std::size_t>(end - cursor) < bytes) return false;
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | *cursor++;
  }
  // The length is compared with what is left before it is added to cursor, so a huge one cannot
  // carry the pointer past the buffer.
  if (static_cast<std::size_t>(end - cursor) < length) return false;
  out.begin = cursor;
  out.end = cursor + length;
  cursor = out.end;
  return true;
}

// Counts direct children only, without going into them. Empty contents give 0, and one malformed
// child makes the whole count -1.
int countElements(const Element& outer) {
  int count = 0;
  Element inner;
  for (const unsigned char* cursor = outer.begin; cursor < outer.end; ++count)
    if (!readElement(cursor, outer.end, inner)) return -1;
  return count;
}

// The keys are an OID's content bytes, without tag and length. They are made from C string
// literals, which works because none of them holds a zero byte; an OID that did would need its
// length given.
std::string digestName(const Element& oid) {
  static const std::map<std::string, std::string> names = {
      {"\x2B\x0E\x03\x02\x1A", "SHA1"},
      {"\x60\x86\x48\x01\x65\x03\x04\x02\x01", "SHA256"},
      {"\x60\x86\x48\x01\x65\x03\x04\x02\x02", "SHA384"},
      {"\x60\x86\x48\x01\x65\x03\x04\x02\x03", "SHA512"},
      {"\x60\x86\x48\x01\x65\x03\x04\x02\x04", "SHA224"},
      {"\x2A\x86\x48\x86\xF7\x0D\x02\x05", "MD5"},
      // Signature algorithms, which Windows would record if it were given one as the digest.
      {"\x2A\x86\x48\x86\xF7\x0D\x01\x01\x05", "RSA-SHA1"},
      {"\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B", "RSA-SHA256"},
      {"\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0C", "RSA-SHA384"},
      {"\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0D", "RSA-SHA512"},
      {"\x2A\x86\x48\xCE\x3D\x04\x01", "ecdsa-with-SHA1"},
      {"\x2A\x86\x48\xCE\x3D\x04\x03\x02", "ecdsa-with-SHA256"},
      {"\x2A\x86\x48\xCE\x3D\x04\x03\x03", "ecdsa-with-SHA384"},
      {"\x2A\x86\x48\xCE\x3D\x04\x03\x04", "ecdsa-with-SHA512"}};
  const auto found = names.find(std::string(oid.begin, oid.end));
  return found != names.end() ? found->second : "UNDEF";
}

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kSet = 0x31;
constexpr unsigned char kOid = 0x06;
// The constructed context tag [0], which stands for three things below depending on where it is
// met: the wrapper round the SignedData, the certificates, and the signer's signed attributes.
constexpr unsigned char kContext0 = 0xA0;

// Fills in everything but the two verdicts; false when signature is not a SignedData.
bool readShape(const Bytes& signature, Verification& result) {
  // Goes down from the outer SEQUENCE through its type OID and [0] wrapper to the SignedData. Up
  // to the encapsulated content a mismatch returns false; after it the function returns true and
  // leaves what it could not read at its default.
  const unsigned char* cursor = signature.data();
  const unsigned char* const end = cursor + signature.size();
  Element info, type, explicitContent, signedData;
  if (!readElement(cursor, end, info) || info.tag != kSequence) return false;
  cursor = info.begin;
  if (!readElement(cursor, info.end, type) || type.tag != kOid ||
      !readElement(cursor, info.end, explicitContent) || explicitContent.tag != kContext0)
    return false;
  cursor = explicitContent.begin;
  if (!readElement(cursor, explicitContent.end, signedData) || signedData.tag != kSequence)
    return false;

  cursor = signedData.begin;
  Element version, digests, encapsulated, next;
  if (!readElement(cursor, signedData.end, version) ||
      !readElement(cursor, signedData.end, digests) ||
      !readElement(cursor, signedData.end, encapsulated) || encapsulated.tag != kSequence)
    return false;
  result.detached = countElements(encapsulated) == 1;  // the content type alone
  result.certificates = 0;
  // Certificates and revocation lists are optional and come before the signers. The SET of digest
  // algorithms has been read already, so the next SET is that of the signers.
  while (readElement(cursor, signedData.end, next) && next.tag != kSet)
    if (next.tag == kContext0) result.certificates = countElements(next);
  // If the input ran out, next still holds the last element read, whose tag is not a SET's. With
  // no signer or several, digest and signedAttributes stay unset.
  if (next.tag != kSet || countElements(next) != 1) return true;

  Element signer, signerVersion, signerId, digest, oid, field;
  const unsigned char* inSet = next.begin;
  if (!readElement(inSet, next.end, signer)) return true;
  cursor = signer.begin;
  if (!readElement(cursor, signer.end, signerVersion) ||
      !readElement(cursor, signer.end, signerId) || !readElement(cursor, signer.end, digest))
    return true;
  const unsigned char* inDigest = digest.begin;
  if (readElement(inDigest, digest.end, oid) && oid.tag == kOid) result.digest = digestName(oid);
  // Signed attributes are optional: without them the field here is the signature algorithm, whose
  // tag differs, and the count is 0.
  result.signedAttributes =
      readElement(cursor, signer.end, field) && field.tag == kContext0 ? countElements(field) : 0;
  return true;
}

}  // namespace

// A signature that is refused is a result, not an exception: the script writes each verify
// command's exit status to a file and goes on. Bytes that are no SignedData return early, without
// running openssl.
Verification verify(const Bytes& signature, const Bytes& content, const Bytes& certificate) {
  Verification result;
  if (!readShape(signature, result)) return result;
  const std::string folder = jobFolder(ORVO_TEST_PKI_DIR);
  writeFile(folder + "/signature.der", signature);
  writeFile(folder + "/content", content);
  writeFile(folder + "/signer.der", certificate);
  // A detached signature lacks the content, so openssl is given the file; otherwise it checks what
  // the signature carries. -noverify leaves out the certificate chain, which a self-signed signer
  // would fail, and -binary keeps line endings as they are.
  const std::string data = result.detached ? " -content content" : "";
  const std::string status =
      runHostScript(folder,
                    "openssl x509 -inform DER -in signer.der -out signer.pem || exit 1\n"
                    "openssl cms -verify -inform DER -in signature.der" +
                        data +
                        " -certfile signer.pem -noverify -binary -out /dev/null\n"
                        "echo $? >cms\n"
                        "openssl smime -verify -inform DER -in signature.der" +
                        data +
                        " -certfile signer.pem -noverify -binary -out /dev/null\n"
                        "echo $? >pkcs7\n");
  if (status != "0") throw std::runtime_error("test PKI: openssl failed, see " + folder + "/log");
  // echo ends its line, so success is exactly "0" and a newline.
  result.cms = readFile(folder + "/cms") == Bytes{'0', '\n'};
  result.pkcs7 = readFile(folder + "/pkcs7") == Bytes{'0', '\n'};
  return result;
}

}  // namespace orvo_test

// orvo_sign: signs a file with the certificate and private key of a PKCS #12 file and writes a
// detached PKCS #7 signature in DER, and on request the signer's certificate as PEM (the
// signature carries no certificate, so a verifier needs it from elsewhere).
//
//   orvo_sign --pkcs12 ID.p12 (--pass-env VAR | --pass-file FILE) --in DATA --out SIG.der
//             [--cert-out CERT.pem]
//
// The password is never taken from the command line, where other users could read it. Inputs
// must be regular files, the PKCS #12 file at most 1 MiB and the data at most 1 GiB. Exit status:
// 0 signed, 1 the file or the signing failed (the message says why), 2 bad arguments or inputs.
#include <orvo/cxx/result.h>
#include <orvo/orvo.h>
#include <orvo/platform/win32_names.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Options {
  std::string pkcs12, passEnv, passFile, in, out, certOut;
};

int usage(const char* message) {
  std::fprintf(stderr,
               "orvo_sign: %s\n"
               "usage: orvo_sign --pkcs12 ID.p12 (--pass-env VAR | --pass-file FILE)\n"
               "                 --in DATA --out SIG.der [--cert-out CERT.pem]\n",
               message);
  return 2;
}

constexpr std::uintmax_t kMaxPkcs12 = std::uintmax_t{1} << 20;  // identities are a few KiB
constexpr std::uintmax_t kMaxData = std::uintmax_t{1} << 30;

// Reads a regular file of at most limit bytes; a device, a directory or a pipe is refused, so
// that nothing grows without bound. The reason for a refusal goes to *problem.
bool readFile(const std::string& path, std::uintmax_t limit, Bytes& out, const char** problem) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    *problem = "is not a regular file";
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > limit) {
    *problem = error ? "cannot be read" : "is too large";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  out.resize(static_cast<std::size_t>(size));
  if (!file ||
      !file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size))) {
    *problem = "cannot be read";
    return false;
  }
  return true;
}

bool writeFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(file.flush());
}

// Overwrites a secret before its memory is given back.
void wipe(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}
void wipe(std::wstring& secret) {
  std::fill(secret.begin(), secret.end(), L'\0');
  secret.clear();
}

// The wide form PFXImportCertStore takes: UTF-32 where wchar_t is 32 bits, UTF-16 elsewhere.
std::wstring widen(const std::string& utf8) {
  std::wstring out;
  out.reserve(utf8.size() + 1);
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    std::uint32_t c = extra <= 0 ? lead : lead & (0x3F >> extra);
    bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < utf8.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) c = 0xFFFD;
    i += valid ? static_cast<std::size_t>(extra) + 1 : 1;
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

bool readPassword(const Options& options, std::string& password) {
  if (!options.passEnv.empty()) {
    const char* value = std::getenv(options.passEnv.c_str());
    if (value == nullptr) return false;
    password = value;
    return true;
  }
  // Unbuffered, into room reserved up front: no stream buffer or grown copy of the secret is
  // left behind in freed memory.
  constexpr std::size_t kMaxPassword = 1024;
  std::FILE* file = std::fopen(options.passFile.c_str(), "rb");
  if (file == nullptr) return false;
  std::setvbuf(file, nullptr, _IONBF, 0);
  password.reserve(kMaxPassword);
  int c = 0;
  while ((c = std::getc(file)) != EOF && c != '\n' && c != '\r' && password.size() < kMaxPassword) {
    password.push_back(static_cast<char>(c));
  }
  const bool ok = std::ferror(file) == 0 && password.size() < kMaxPassword;
  std::fclose(file);
  if (!ok) wipe(password);
  return ok;
}

// The first certificate of the store that has a private key, as a reference of its own.
PCCERT_CONTEXT signerOf(HCERTSTORE store) {
  for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr); cert != nullptr;
       cert = CertEnumCertificatesInStore(store, cert)) {
    DWORD size = 0;
    if (CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
      return cert;  // not passed back to the enumeration, so the caller owns this reference
    }
  }
  return nullptr;
}

std::string pem(const unsigned char* der, std::size_t size) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  for (std::size_t i = 0; i < size; i += 3) {
    const std::uint32_t chunk = (std::uint32_t{der[i]} << 16) |
                                (i + 1 < size ? std::uint32_t{der[i + 1]} << 8 : 0) |
                                (i + 2 < size ? std::uint32_t{der[i + 2]} : 0);
    base64 += alphabet[(chunk >> 18) & 63];
    base64 += alphabet[(chunk >> 12) & 63];
    base64 += i + 1 < size ? alphabet[(chunk >> 6) & 63] : '=';
    base64 += i + 2 < size ? alphabet[chunk & 63] : '=';
  }
  std::string out = "-----BEGIN CERTIFICATE-----\n";
  for (std::size_t i = 0; i < base64.size(); i += 64) out += base64.substr(i, 64) + "\n";
  return out + "-----END CERTIFICATE-----\n";
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    std::string* target = name == "--pkcs12"      ? &options.pkcs12
                          : name == "--pass-env"  ? &options.passEnv
                          : name == "--pass-file" ? &options.passFile
                          : name == "--in"        ? &options.in
                          : name == "--out"       ? &options.out
                          : name == "--cert-out"  ? &options.certOut
                                                  : nullptr;
    if (target == nullptr || i + 1 >= argc) return false;
    *target = argv[++i];
  }
  return !options.pkcs12.empty() && !options.in.empty() && !options.out.empty() &&
         (options.passEnv.empty() != options.passFile.empty());
}

// What PFXImportCertStore's last error says about a file that did not open.
const char* importProblem(DWORD error) {
  switch (error) {
    case ERROR_INVALID_PASSWORD:
      return "wrong password or damaged PKCS #12 file";
    case static_cast<DWORD>(CRYPT_E_BAD_ENCODE):
      return "the PKCS #12 file is truncated or damaged, or is no PKCS #12 file";
    case static_cast<DWORD>(NTE_BAD_ALGID):
      return "the PKCS #12 file uses older algorithms (RC2, 3DES) that this system cannot read "
             "(OpenSSL's legacy provider is missing)";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "out of memory while reading the PKCS #12 file";
    default:
      return "cannot open the PKCS #12 file with that password";
  }
}

int run(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) return usage("missing or unknown arguments");

  Bytes pkcs12;
  const char* problem = nullptr;
  if (!readFile(options.pkcs12, kMaxPkcs12, pkcs12, &problem)) {
    return usage(("the PKCS #12 file " + std::string(problem)).c_str());
  }
  if (pkcs12.empty()) {
    std::fprintf(stderr, "orvo_sign: the PKCS #12 file is empty\n");
    return 1;
  }
  Bytes data;
  if (!readFile(options.in, kMaxData, data, &problem)) {
    return usage(("the input file " + std::string(problem)).c_str());
  }
  std::string password;
  if (!readPassword(options, password)) return usage("no password in the variable or file");

  std::wstring wide = widen(password);
  wipe(password);
  CRYPT_DATA_BLOB blob{static_cast<DWORD>(pkcs12.size()), pkcs12.data()};
  SetLastError(0);
  HCERTSTORE store = PFXImportCertStore(&blob, wide.c_str(), 0);
  const DWORD importError = GetLastError();
  wipe(wide);
  if (store == nullptr) {
    std::fprintf(stderr, "orvo_sign: %s\n", importProblem(importError));
    return 1;
  }
  PCCERT_CONTEXT cert = signerOf(store);
  CertCloseStore(store, 0);
  if (cert == nullptr) {
    std::fprintf(stderr, "orvo_sign: the PKCS #12 file holds no certificate with its key\n");
    return 1;
  }

  IDataCertEnveloper* signer = getCryptoFactory()->createEnveloper(cert);  // takes cert over
  int status = 0;
  unsigned char* signature = nullptr;
  unsigned long size = 0;
  // Signing throws the integer 1 when the certificate cannot sign; attempt() hands it back as a
  // value.
  const orvo::Result<void> signing =
      orvo::attempt([&] { signer->signData(data.data(), data.size(), &signature, &size); });
  if (!signing) {
    std::fprintf(stderr,
                 "orvo_sign: the certificate cannot sign (no key, or an algorithm "
                 "without a digest of its own)\n");
    status = 1;
  } else if (!writeFile(options.out, signature, size)) {
    std::fprintf(stderr, "orvo_sign: cannot write %s\n", options.out.c_str());
    status = 1;
  }
  if (status == 0 && !options.certOut.empty()) {
    unsigned long length = 0;
    const unsigned char* der = signer->getEncodedCertificate(&length);
    const std::string text = pem(der, length);
    if (!writeFile(options.certOut, text.data(), text.size())) {
      std::fprintf(stderr, "orvo_sign: cannot write %s\n", options.certOut.c_str());
      status = 1;
    }
  }
  signer->release();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "orvo_sign: out of memory\n");
    return 1;
  }
}

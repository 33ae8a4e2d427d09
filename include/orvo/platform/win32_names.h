/// @file
/// The global Win32 spellings of the platform stand-ins, for code ported from Windows.
///
/// <orvo/orvo.h> declares the stand-ins in namespace orvo::win32 only, so that a client's own
/// BOOL, DWORD, TRUE or Sleep stay its own. A program written against the Windows names includes
/// this header to use them unqualified on every platform: on Windows it adds nothing to
/// <windows.h> and <wincrypt.h>; elsewhere it brings every name of orvo::win32 into the global
/// namespace. Constants are typed values there, not macros, so `#ifdef TRUE` finds nothing.
///
/// Example:
/// @code
///   #include <orvo/orvo.h>
///   #include <orvo/platform/win32_names.h>
///
///   HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
///   Sleep(10);
///   CloseHandle(stop);
/// @endcode
#pragma once

#include "orvo/platform/win32.h"

#ifndef _WIN32
#include "orvo/platform/detail/hide_client_macros.h"

using orvo::win32::BOOL;
using orvo::win32::BYTE;
using orvo::win32::CERT_CLOSE_STORE_CHECK_FLAG;
using orvo::win32::CERT_CLOSE_STORE_FORCE_FLAG;
using orvo::win32::CERT_CONTEXT;
using orvo::win32::CERT_INFO;
using orvo::win32::CERT_KEY_PROV_INFO_PROP_ID;
using orvo::win32::CERT_NAME_BLOB;
using orvo::win32::CERT_SET_KEY_CONTEXT_PROP_ID;
using orvo::win32::CERT_SET_KEY_PROV_HANDLE_PROP_ID;
using orvo::win32::CertCloseStore;
using orvo::win32::CertCreateCertificateContext;
using orvo::win32::CertDuplicateCertificateContext;
using orvo::win32::CertEnumCertificatesInStore;
using orvo::win32::CertFreeCertificateContext;
using orvo::win32::CertGetCertificateContextProperty;
using orvo::win32::CertSetCertificateContextProperty;
using orvo::win32::CloseHandle;
using orvo::win32::CreateEventA;
using orvo::win32::CRYPT_ALGORITHM_IDENTIFIER;
using orvo::win32::CRYPT_ATTR_BLOB;
using orvo::win32::CRYPT_ATTRIBUTE;
using orvo::win32::CRYPT_DATA_BLOB;
using orvo::win32::CRYPT_E_BAD_ENCODE;
using orvo::win32::CRYPT_EXPORTABLE;
using orvo::win32::CRYPT_INTEGER_BLOB;
using orvo::win32::CRYPT_KEY_PROV_INFO;
using orvo::win32::CRYPT_KEY_PROV_PARAM;
using orvo::win32::CRYPT_MACHINE_KEYSET;
using orvo::win32::CRYPT_OBJID_BLOB;
using orvo::win32::CRYPT_SIGN_MESSAGE_PARA;
using orvo::win32::CRYPT_USER_KEYSET;
using orvo::win32::CRYPT_USER_PROTECTED;
using orvo::win32::CryptSignMessage;
using orvo::win32::DWORD;
using orvo::win32::ERROR_INVALID_PASSWORD;
using orvo::win32::ERROR_NOT_ENOUGH_MEMORY;
using orvo::win32::FALSE;
using orvo::win32::FARPROC;
using orvo::win32::GetLastError;
using orvo::win32::GetProcAddress;
using orvo::win32::GetProcessHeap;
using orvo::win32::GetSystemTime;
using orvo::win32::HANDLE;
using orvo::win32::HCERTSTORE;
using orvo::win32::HEAP_ZERO_MEMORY;
using orvo::win32::HeapAlloc;
using orvo::win32::HeapFree;
using orvo::win32::HMODULE;
using orvo::win32::INFINITE;
using orvo::win32::LoadLibraryA;
using orvo::win32::LPCSTR;
using orvo::win32::LPCWSTR;
using orvo::win32::LPSECURITY_ATTRIBUTES;
using orvo::win32::LPSTR;
using orvo::win32::LPSYSTEMTIME;
using orvo::win32::LPVOID;
using orvo::win32::LPWSTR;
using orvo::win32::MAXIMUM_WAIT_OBJECTS;
using orvo::win32::NTE_BAD_ALGID;
using orvo::win32::PCCERT_CONTEXT;
using orvo::win32::PCCRL_CONTEXT;
using orvo::win32::PCERT_CONTEXT;
using orvo::win32::PCERT_INFO;
using orvo::win32::PCERT_NAME_BLOB;
using orvo::win32::PCRYPT_ALGORITHM_IDENTIFIER;
using orvo::win32::PCRYPT_ATTR_BLOB;
using orvo::win32::PCRYPT_ATTRIBUTE;
using orvo::win32::PCRYPT_DATA_BLOB;
using orvo::win32::PCRYPT_INTEGER_BLOB;
using orvo::win32::PCRYPT_KEY_PROV_INFO;
using orvo::win32::PCRYPT_KEY_PROV_PARAM;
using orvo::win32::PCRYPT_OBJID_BLOB;
using orvo::win32::PCRYPT_SIGN_MESSAGE_PARA;
using orvo::win32::PFXImportCertStore;
using orvo::win32::PKCS12_NO_PERSIST_KEY;
using orvo::win32::PKCS_7_ASN_ENCODING;
using orvo::win32::PSECURITY_ATTRIBUTES;
using orvo::win32::PSYSTEMTIME;
using orvo::win32::ResetEvent;
using orvo::win32::SECURITY_ATTRIBUTES;
using orvo::win32::SEM_FAILCRITICALERRORS;
using orvo::win32::SEM_NOOPENFILEERRORBOX;
using orvo::win32::SetErrorMode;
using orvo::win32::SetEvent;
using orvo::win32::SetLastError;
using orvo::win32::SIZE_T;
using orvo::win32::Sleep;
using orvo::win32::SYSTEMTIME;
using orvo::win32::szOID_ECDSA_SHA1;
using orvo::win32::szOID_ECDSA_SHA256;
using orvo::win32::szOID_ECDSA_SHA384;
using orvo::win32::szOID_ECDSA_SHA512;
using orvo::win32::szOID_NIST_sha256;
using orvo::win32::szOID_NIST_sha384;
using orvo::win32::szOID_NIST_sha512;
using orvo::win32::szOID_OIWSEC_sha1;
using orvo::win32::szOID_RSA_SHA1RSA;
using orvo::win32::szOID_RSA_SHA256RSA;
using orvo::win32::szOID_RSA_SHA384RSA;
using orvo::win32::szOID_RSA_SHA512RSA;
using orvo::win32::szOID_RSA_SSA_PSS;
using orvo::win32::TRUE;
using orvo::win32::UINT;
using orvo::win32::WAIT_FAILED;
using orvo::win32::WAIT_OBJECT_0;
using orvo::win32::WAIT_TIMEOUT;
using orvo::win32::WaitForMultipleObjects;
using orvo::win32::WaitForSingleObject;
using orvo::win32::WORD;
using orvo::win32::X509_ASN_ENCODING;

#include "orvo/platform/detail/restore_client_macros.h"
#endif

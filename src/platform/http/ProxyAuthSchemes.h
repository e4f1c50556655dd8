#pragma once

namespace tarnwell {

// The authentication schemes libcurl may answer a proxy's challenge with,
// as a CURLAUTH_* mask, for a libcurl with the given CURL_VERSION_* features.
//
// Without credentials: only those that sign on as the signed-in user, which
// libcurl does for Negotiate through GSS-API (a Kerberos ticket) or SSPI, and
// for NTLM through SSPI alone; 0 when the build has none. With credentials:
// Basic, Digest, NTLM, and Negotiate only through SSPI. Through GSS-API
// Negotiate cannot use a typed password, yet libcurl would pick it first
// whenever the proxy offers it and never try the others. NTLM through the
// winbind helper is never used: it runs a program of the system's.
unsigned long ProxyAuthSchemes(bool haveCredentials, long curlFeatures);

}  // namespace tarnwell

/*
 * Turns the validity dates of a PEM certificate into one sentence for the operator, or an empty
 * string; the checks run in order and the first that fails gives the answer.
 */
#include "gameserver/http/Certificate.h"

#include <openssl/asn1.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

namespace gs {

namespace {

std::string asText(const ASN1_TIME* t) {
    std::tm tm{};
    if (ASN1_TIME_to_tm(t, &tm) != 1) return "an unreadable date";
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M UTC", &tm);
    return buffer;
}

} // namespace

std::string certificateWarning(const std::string& certFile, std::time_t now) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(certFile.c_str(), "rb"), std::fclose);
    if (!file) return "the certificate " + certFile + " cannot be read";
    // Reads the first certificate in the file alone, so the dates of later ones in a chain are not
    // checked.
    std::unique_ptr<X509, void (*)(X509*)> cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr), X509_free);
    if (!cert) return "the certificate " + certFile + " is not a PEM certificate";
    if (X509_cmp_time(X509_get0_notBefore(cert.get()), &now) > 0)
        return "the certificate " + certFile + " is not valid before " + asText(X509_get0_notBefore(cert.get()));
    if (X509_cmp_time(X509_get0_notAfter(cert.get()), &now) < 0)
        return "the certificate " + certFile + " expired on " + asText(X509_get0_notAfter(cert.get())) +
               "; clients that verify it refuse the connection";
    // Must follow the expiry check, since an expired date lies before this limit too. With now at
    // 1 March the limit is 15 March, so an end on 10 March warns.
    std::time_t soon = now + 14 * 24 * 3600;
    if (X509_cmp_time(X509_get0_notAfter(cert.get()), &soon) < 0)
        return "the certificate " + certFile + " expires on " + asText(X509_get0_notAfter(cert.get()));
    return {};
}

} // namespace gs

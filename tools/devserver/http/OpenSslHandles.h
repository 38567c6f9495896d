/*
 * Gives OpenSSL objects unique_ptr ownership, so each handle calls the matching OpenSSL free
 * function when it leaves scope or is reset, including on every early return.
 */
#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace quillon::devserver {

// OpenSSL objects owned by unique_ptr, each freed by its own function.
template <auto Free>
struct OpenSslDeleter {
    // Templated on the pointee so one deleter works for whatever pointer type the chosen free
    // function takes.
    template <typename T>
    void operator()(T* p) const {
        // unique_ptr never invokes its deleter for a null pointer, so Free only ever sees live
        // objects.
        Free(p);
    }
};
using Key = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, OpenSslDeleter<X509_free>>;
using Bio = std::unique_ptr<BIO, OpenSslDeleter<BIO_free>>;
using Bignum = std::unique_ptr<BIGNUM, OpenSslDeleter<BN_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, OpenSslDeleter<X509_EXTENSION_free>>;

}  // namespace quillon::devserver

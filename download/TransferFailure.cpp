/*
 * Sorts libcurl error codes and HTTP status numbers into those a retry cannot change (true) and
 * the rest (false); any code outside the switch counts as retryable.
 */
#include "download/TransferFailure.h"

namespace nimbrel {

bool IsPermanentTransferError(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:  // also a redirect our protocol policy refuses
        case CURLE_URL_MALFORMAT:
        case CURLE_NOT_BUILT_IN:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return true;
        default:
            return false;
    }
}

bool IsPermanentStatus(long status) {
    // 404 gives true; 408, 429 and 503 give false.
    return status >= 400 && status <= 499 && status != 408 && status != 429;
}

}  // namespace nimbrel

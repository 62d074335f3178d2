/*
 * Forwards each call to its libintl counterpart and returns that result unchanged; none of these
 * functions keeps state of its own.
 */
#include "core/Translate.h"

#include <libintl.h>

const char* Translate(const char* english) {
    return gettext(english);
}

const char* TextDomain(const char* domain) {
    return textdomain(domain);
}

const char* BindTextDomain(const char* domain, const char* directory) {
    return bindtextdomain(domain, directory);
}

const char* BindTextDomainCodeset(const char* domain, const char* codeset) {
    return bind_textdomain_codeset(domain, codeset);
}

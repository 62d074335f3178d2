// Touches each library once: htmlcxx parses, libcurl reports its build, libintl answers, FOX makes
// its application object (without opening a display) and std::thread runs on winpthread.
#include <curl/curl.h>
#include <fx.h>
#include <htmlcxx/html/ParserDom.h>
#include <libintl.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <thread>

int main() {
    int failures = 0;

    htmlcxx::HTML::ParserDom parser;
    tree<htmlcxx::HTML::Node> dom = parser.parseTree(R"(<html><body><a href="x.iso">ISO</a></body></html>)");
    int links = 0;
    for (auto node = dom.begin(); node != dom.end(); ++node) {
        if (node->tagName() == "a") {
            node->parseAttributes();
            links += node->attribute("href").second == "x.iso";
        }
    }
    std::printf("htmlcxx: %d link\n", links);
    failures += links != 1;

    curl_global_init(CURL_GLOBAL_DEFAULT);
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    std::printf("curl: %s\n", curl_version());
    failures += info->ssl_version == nullptr || std::strncmp(info->ssl_version, "OpenSSL/3.", 10) != 0;
    CURL* easy = curl_easy_init();
    // The Windows certificate store through OpenSSL, as the programs will use it.
    CURLcode native = curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    std::printf("curl: CURLSSLOPT_NATIVE_CA %s\n", curl_easy_strerror(native));
    failures += native != CURLE_OK;
    curl_easy_cleanup(easy);
    curl_global_cleanup();

    std::setlocale(LC_ALL, "");
    std::printf("gettext: %s\n", gettext("x"));
    failures += std::strcmp(gettext("x"), "x") != 0;

    {
        FX::FXApp app("probe", "Nimbrel");
        std::printf("fox: %s, FOX %d.%d.%d\n", app.getAppName().text(), FX::fxversion[0], FX::fxversion[1],
                    FX::fxversion[2]);
        failures += app.getAppName() != "probe";
    }

    int ran = 0;
    std::thread worker([&ran] { ran = 1; });
    worker.join();
    std::printf("thread: %d\n", ran);
    failures += ran != 1;

    std::printf("%s\n", failures == 0 ? "probe: ok" : "probe: FAILED");
    return failures == 0 ? 0 : 1;
}

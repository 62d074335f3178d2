// The desktop session on X11: the X server that the display names. A server is one desktop,
// whichever way its name is spelt; its screens belong to it.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/DesktopSession.h"

namespace platform {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

std::string WindowDisplay(std::span<char* const> args) {
    // The toolkit reads its own "-display" from the command line before it opens the display.
    for (size_t i = 1; i + 1 < args.size(); ++i)
        if (args[i] != nullptr && std::string_view(args[i]) == "-display" && args[i + 1] != nullptr)
            return args[i + 1];
    const char* display = std::getenv("DISPLAY");
    return display == nullptr ? std::string() : display;
}

std::string DesktopSessionName(std::string_view display) {
    // "/tmp/.../org.xquartz:0" and the like name a socket by its path.
    if (display.empty() || display.front() == '/') return std::string(display);
    const auto colon = display.rfind(':');
    if (colon == std::string_view::npos) return std::string(display);
    std::string_view host = display.substr(0, colon);
    std::string_view number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (!AllDigits(number)) return std::string(display);

    bool local = host.empty() || host == "unix";
    if (const auto slash = host.find('/'); slash != std::string_view::npos) {
        const std::string protocol = Lower(host.substr(0, slash));
        host = host.substr(slash + 1);
        local = protocol == "unix" || protocol == "local" || host.empty();
    }
    return (local ? std::string() : Lower(host)) + ":" + std::string(number);
}

}  // namespace platform
